// The virtual board's model and cable stand on Qt Core alone.
#include "virtual_board/serial_cable.h"
#include <QWidget>
