/*
 * Builds one board model, its serial cable and the bench window around a single clock, and tells
 * which device stands behind each serial port. The driver, the cable and the window all work on
 * the same model, so a change made through one is seen by the others. A timed pull is armed twice,
 * in the model and on a timer; whichever comes first carries it out and the other then finds
 * nothing to do.
 */
#include "components/virtual_board/bench/virtual_bench.h"

#include "kits/programkit/placement.h"
#include "kits/programkit_core/timing.h"

#include "components/virtual_board/bench/bench_window.h"
#include "components/virtual_board/bench/fault_table.h"
#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/serial_cable.h"
#include "components/virtual_board/model/virtual_board_driver.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

using virtualboard::BenchWindow;
using virtualboard::BoardModel;
using virtualboard::SerialCable;

VirtualBench::VirtualBench(formkit::TimeSource& time)
    : m_model(std::make_unique<BoardModel>()), m_time(time)
{
    m_model->uart().useClock([&time] { return time.monotonicSeconds(); });
    m_cable = std::make_unique<SerialCable>(*m_model, time);
}

VirtualBench::~VirtualBench()
{
    // The waiting object's callback captures this, so it must not outlive the bench. The QPointer
    // reads null if the object is already gone, and deleting null does nothing.
    delete m_pendingWindow;
}

std::unique_ptr<BoardDriver> VirtualBench::createDriver()
{
    return std::make_unique<VirtualBoardDriver>(*m_model);
}

void VirtualBench::startWith(const virtualboard::StartingFaults& faults)
{
    m_model->setFaults(faults.faults);
    // An empty clock cancels a pull armed by an earlier call; the timer of that call goes with it.
    m_model->pullAt({}, 0);
    m_pullTimer.reset();
    if (!faults.pullAfterSeconds)
        return;
    // Absent is not pulled: the pulled flag stays as it is, so pulledOut is not emitted.
    if (*faults.pullAfterSeconds <= 0) {
        m_model->setPresent(false);
        return;
    }
    // The model pulls itself at the next driver call once the time has come, even when no
    // event has run since (a test that never waits); the timer shows it on the bench when
    // nothing calls the driver.
    const double at = m_time.monotonicSeconds() + *faults.pullAfterSeconds;
    m_model->pullAt([this] { return m_time.monotonicSeconds(); }, at);
    m_pullTimer = m_time.createRepeatingTimer([this, at] {
        // A coarse timer may tick a little early: the rest is waited for.
        if (const double left = at - m_time.monotonicSeconds(); left > 0) {
            // Rounded up so the next tick does not come early again: 0.0123 s left gives 13 ms.
            m_pullTimer->setInterval(std::max(1, int(std::ceil(left * 1000.0))));
            return;
        }
        // The timer repeats, so it is stopped after its one useful tick. If a driver call has
        // already pulled the board, the model's clock is empty and pullIfDue() returns at once.
        m_pullTimer->setEnabled(false);
        m_model->pullIfDue();
    });
    m_pullTimer->setInterval(int(std::lround(*faults.pullAfterSeconds * 1000.0)));
    m_pullTimer->setEnabled(true);
}

void VirtualBench::useRealDevice(int port, const QString& device)
{
    if (port != 1 && port != 2)
        return;
    m_realDevice[port - 1] = device;
    // serialPortRoute() asks for the cable first, so a named device is reached only once the cable
    // is out. An empty name just forgets the device and leaves the cable plugged in.
    if (!device.isEmpty() && m_cable->port() == port)
        m_cable->plug(0);
}

SerialPortRoute VirtualBench::serialPortRoute(int port) const
{
    SerialPortRoute route;
    const QString name = QStringLiteral("COM%1").arg(port);
    if (port != 1 && port != 2) {
        route.absentReason = QStringLiteral("%1: there is no such port").arg(name);
        return route;
    }
    // A plugged cable without a line gives its error and does not fall back to the real device
    // named for the port.
    if (port == m_cable->port()) {
        if (m_cable->isValid())
            route.device = m_cable->pcEndPath();
        else
            route.absentReason = QStringLiteral("%1: the virtual board's cable has no line: %2")
                                     .arg(name, m_cable->errorString());
        return route;
    }
    if (const QString& device = m_realDevice[port - 1]; !device.isEmpty()) {
        route.device = device;
        route.named = true;
        return route;
    }
    route.absentReason =
        QStringLiteral("%1: the virtual board's cable is not plugged into %1").arg(name);
    return route;
}

QString VirtualBench::serialPortPath(int port) const
{
    return serialPortRoute(port).device;
}

void VirtualBench::showBeside(QWidget* panel)
{
    // A second call replaces a wait still pending, so only one callback can build the window.
    delete m_pendingWindow;
    m_pendingWindow = formkit::showBesideOnceShown(panel, [this]() -> QWidget* {
        if (!m_window)
            m_window = std::make_unique<BenchWindow>(*m_model, *m_cable);
        return m_window.get();
    });
}

BoardModel& VirtualBench::model()
{
    return *m_model;
}

SerialCable& VirtualBench::cable()
{
    return *m_cable;
}

BenchWindow* VirtualBench::window() const
{
    return m_window.get();
}
