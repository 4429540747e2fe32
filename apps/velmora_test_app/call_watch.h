#pragma once

#include "contracts/board_driver.h"

#include <memory>

// What the GUI thread is inside that might not return (a board call, a write to standard
// output), for the program's end when it does not: the watchdog after a signal, and a library
// that ends the program (exit) inside its operation.
namespace callwatch {

// Held for the length of such a call; what is a string literal ("SetLed").
class Scope
{
public:
    explicit Scope(const char* what);
    // The call has returned: where the program's end has been taken over meanwhile, the
    // thread stops here for good, so that it touches nothing the ending is writing.
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const char* m_before;
};

// The call the GUI thread is inside now, or null.
const char* inProgress();

// From another thread: the call the GUI thread is stuck in, which from now on never comes
// back out of its Scope; null when it is in none (and so may still be running anything).
const char* takeOver();

// Every call of driver within a Scope named after its operation.
std::unique_ptr<BoardDriver> watched(std::unique_ptr<BoardDriver> driver);

} // namespace callwatch
