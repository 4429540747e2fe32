#pragma once

namespace pci {

// Runs access(context) and reports whether it ran to its end: a bus error (SIGBUS) raised
// inside it, as when a device goes away under its mapping or a mapped file shrinks, ends it
// early and yields false instead of ending the program. The handler is installed at the
// first access and stays; a bus error outside an access goes to the handler that was there
// before it, as if ours had never been installed.
//
// A bus error leaves access by a long jump, so nothing in it may need destroying: plain loads
// and stores only. Where the system refuses the handler, access is not run and the result is
// false, as for a bus error.
//
// Accesses run on one thread, the component's: the landing of a jump is the thread's own, but
// the handler put back after a bus error outside an access serves the whole process, and
// nothing orders that against an access starting on another thread.
bool runCatchingBusError(void (*access)(void*), void* context);

template <class F> bool catchingBusError(F& access)
{
    return runCatchingBusError([](void* f) { (*static_cast<F*>(f))(); }, &access);
}

} // namespace pci
