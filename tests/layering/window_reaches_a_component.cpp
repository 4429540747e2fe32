// A window knows its component by the contract only.
#include "components/virtual_board/model/virtual_board_driver.h"
#include "windows/test_panel/main_panel.h"
