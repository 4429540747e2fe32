// A window knows its component by the contract only.
#include "board_test/main_panel.h"
#include "virtual_board/virtual_board_driver.h"
