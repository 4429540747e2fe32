// Includes only what its one link, the panel's window library, lets it see.
#include "board_test/main_panel.h"
#include "contracts/board_driver.h"
#include "formkit/controls.h"
