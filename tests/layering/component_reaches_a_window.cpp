// A component knows nothing of the window that uses it.
#include "sdram_demo/panel1.h"
#include "virtual_board/sdram/virtual_sdram.h"
