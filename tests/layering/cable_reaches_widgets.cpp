// The virtual board's model and cable stand on Qt Core alone.
#include "components/virtual_board/model/serial_cable.h"
#include <QWidget>
