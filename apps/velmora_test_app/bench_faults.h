#pragma once

#include <QStringList>

namespace virtualboard {
class BoardModel;
}

namespace records {

// The faults set on the virtual bench just now, in the words the records use, as the board's
// fault table gives them (virtualboard::faultRecordWords): led_stuck, digit_0_drops_bit_2,
// line_loses_byte, line_alters_byte, line_adds_byte, loopback_never_starts, board_pulled.
QStringList benchFaults(const virtualboard::BoardModel& board);

} // namespace records
