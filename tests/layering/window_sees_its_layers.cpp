// The panel's window library sees the contracts, the form layer and the Core services.
#include "contracts/board_driver.h"
#include "kits/formkit/controls.h"
#include "kits/programkit_core/timing.h"
#include "windows/test_panel/main_panel.h"
