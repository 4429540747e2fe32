#include "apps/velmora_test_app/bench_faults.h"

#include "components/virtual_board/model/board_model.h"

namespace records {

QStringList benchFaults(const virtualboard::BoardModel& board)
{
    using LineFault = virtualboard::BoardModel::LineFault;
    const virtualboard::BoardFaults& f = board.faults();
    QStringList faults;
    if (f.ledStuck)
        faults << QStringLiteral("led_stuck");
    if (f.digitDropsBit)
        faults << QStringLiteral("digit_%1_drops_bit_%2").arg(f.dropDigit).arg(f.dropBit);
    if (f.segmentDark)
        faults << QStringLiteral("digit_%1_segment_%2_dark")
                      .arg(f.darkDigit)
                      .arg(QChar(char16_t(u'a' + f.darkSegment)));
    switch (f.line) {
    case LineFault::LoseByte:
        faults << QStringLiteral("line_loses_byte");
        break;
    case LineFault::AlterByte:
        faults << QStringLiteral("line_alters_byte");
        break;
    case LineFault::AddByte:
        faults << QStringLiteral("line_adds_byte");
        break;
    case LineFault::None:
        break;
    }
    if (f.loopbackNeverStarts)
        faults << QStringLiteral("loopback_never_starts");
    if (f.pulled)
        faults << QStringLiteral("board_pulled");
    return faults;
}

} // namespace records
