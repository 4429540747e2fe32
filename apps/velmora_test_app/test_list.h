#pragma once

#include <QString>

// VelmoraTestApp --list-tests: the tests --run takes, one a line, so that a wrapper (a labgrid
// place, a LAVA job) learns them from the program instead of keeping its own copy. Each says
// its title, whether it needs a person at the board or a serial loopback, the options it
// takes, and the names its result lines carry, in their order. With json, one object a line.
QString scriptedTestList(bool json);
