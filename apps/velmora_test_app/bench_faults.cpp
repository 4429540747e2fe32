/*
 * Turns the faults set in the board model into record words through the board's fault table.
 */
#include "apps/velmora_test_app/bench_faults.h"

#include "components/virtual_board/bench/fault_table.h"
#include "components/virtual_board/model/board_model.h"

namespace records {

QStringList benchFaults(const virtualboard::BoardModel& board)
{
    return virtualboard::faultRecordWords(board.faults());
}

} // namespace records
