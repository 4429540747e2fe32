// The panel's window library does not link the virtual board, so its users cannot reach it.
#include "board_test/main_panel.h"
#include "virtual_board/virtual_board_driver.h"
