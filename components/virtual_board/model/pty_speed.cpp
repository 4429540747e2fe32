#include "components/virtual_board/model/pty_speed.h"

// termios2 carries the speed as a number, which the classic termios cannot do for rates such
// as 28800; its header clashes with <termios.h>, so it lives in a file of its own.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace virtualboard {

int terminalSpeed(int fd)
{
    struct termios2 settings = {};
    if (::ioctl(fd, TCGETS2, &settings) != 0)
        return -1;
    return static_cast<int>(settings.c_ospeed);
}

} // namespace virtualboard
