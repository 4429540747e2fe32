/*
 * Lists the faults set on a virtual board as short names, in a fixed order; the list is empty when
 * there are none. Several can stand together, but the line adds one at most. Digit 2 dropping bit
 * 5 gives digit_2_drops_bit_5.
 */
#include "bench_faults.h"

#include "virtual_board/board_model.h"

namespace records {

QStringList benchFaults(const virtualboard::BoardModel& board)
{
    using LineFault = virtualboard::BoardModel::LineFault;
    QStringList faults;
    if (board.isLedStuck())
        faults << QStringLiteral("led_stuck");
    if (board.digitDropsBit())
        faults
            << QStringLiteral("digit_%1_drops_bit_%2").arg(board.dropDigit()).arg(board.dropBit());
    switch (board.lineFault()) {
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
    if (board.loopbackNeverStarts())
        faults << QStringLiteral("loopback_never_starts");
    if (board.isPulled())
        faults << QStringLiteral("board_pulled");
    return faults;
}

} // namespace records
