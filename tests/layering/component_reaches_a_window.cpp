// A component knows nothing of the window that uses it.
#include "components/virtual_sdram/model/virtual_sdram.h"
#include "windows/memprobe_panel/panel1.h"
