#pragma once

namespace virtualboard {

// The line speed the terminal behind fd is set to, in baud, custom rates included; -1 when
// it cannot be read. On a pseudo-terminal master this is what the program at the slave end
// asked for, since both ends share one set of terminal settings.
int terminalSpeed(int fd);

} // namespace virtualboard
