// The form layer knows neither program.
#include "kits/formkit/controls.h"
#include "windows/test_panel/main_panel.h"
