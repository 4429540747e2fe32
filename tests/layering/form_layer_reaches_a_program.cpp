// The form layer knows neither program.
#include "board_test/main_panel.h"
#include "formkit/controls.h"
