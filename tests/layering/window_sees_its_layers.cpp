// The panel's window library sees the contracts, the form layer and the Core services.
#include "board_test/main_panel.h"
#include "contracts/board_driver.h"
#include "formkit/controls.h"
#include "programkit/timing.h"
