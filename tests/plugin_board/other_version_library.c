/* A library built against a later interface than this program's. */
#include "contracts/board_driver_plugin.h"

static const velmora_board_operations g_driver = {.interface_version =
                                                      VELMORA_BOARD_DRIVER_INTERFACE_VERSION + 1};

const velmora_board_operations* velmora_board_driver(void)
{
    return &g_driver;
}
