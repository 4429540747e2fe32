/*
 * Owns one simulated board with its serial cable and bench window, and hands out drivers and port
 * paths. Drivers, cable and window all work on the same model.
 */
#include "virtual_bench.h"

#include "formkit/placement.h"

#include "bench_window.h"
#include "board_model.h"
#include "serial_cable.h"
#include "virtual_board.h"

#include <QWidget>

using virtualboard::BenchWindow;
using virtualboard::BoardModel;
using virtualboard::SerialCable;

// The cable is built from *m_model, so m_model must be declared before m_cable.
VirtualBench::VirtualBench(formkit::TimeSource&)
    : m_model(std::make_unique<BoardModel>()), m_cable(std::make_unique<SerialCable>(*m_model))
{}

VirtualBench::~VirtualBench() = default;

std::unique_ptr<BoardDriver> VirtualBench::createDriver()
{
    return std::make_unique<VirtualBoard>(*m_model);
}

QString VirtualBench::serialPortPath(int port) const
{
    // Port 0 never selects the cable. Other ports map one lower: 3 gives /dev/ttyS2.
    if (port != 0 && port == m_cable->port() && m_cable->isValid())
        return m_cable->pcEndPath();
    if (port >= 1)
        return QStringLiteral("/dev/ttyS%1").arg(port - 1);
    return {};
}

void VirtualBench::showBeside(QWidget* panel)
{
    // Built on first use, so window() is null until then.
    if (!m_window)
        m_window = std::make_unique<BenchWindow>(*m_model, *m_cable);
    formkit::showBeside(m_window.get(), panel);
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
