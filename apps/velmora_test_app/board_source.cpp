/*
 * Holds two implementations of BoardSource, one on the virtual bench and one on a real board, and
 * the functions that make them. Both start from the COM1 and COM2 devices of the options and
 * remember one device name per port, which choosePort changes and route follows. Ports are
 * numbered from 1 outside and from 0 in the arrays.
 */
#include "apps/velmora_test_app/board_source.h"

#include "apps/velmora_test_app/bench_faults.h"
#include "components/virtual_board/bench/bench_window.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "components/virtual_board/model/serial_cable.h"
#include "kits/programkit/placement.h"

namespace {

class VirtualBoardSource final : public BoardSource
{
public:
    VirtualBoardSource(formkit::TimeSource& time, const TestAppOptions& options) : m_bench(time)
    {
        m_bench.useRealDevice(1, options.com1Device);
        m_bench.useRealDevice(2, options.com2Device);
        // The names are kept here as well as given to the bench, so that chosenDevice can answer
        // with them.
        m_named[0] = options.com1Device;
        m_named[1] = options.com2Device;
        if (options.scripted.faultsGiven)
            m_bench.startWith(options.scripted.faults);
    }

    std::function<std::unique_ptr<BoardDriver>()> driverFactory() override
    {
        // The factory captures this, so the source must outlive it.
        return [this] { return m_bench.createDriver(); };
    }
    SerialPortRoute route(int port) const override { return m_bench.serialPortRoute(port); }
    void choosePort(int port, const QString& device) override
    {
        // Guards the array index below; any other port number is ignored.
        if (port != 1 && port != 2)
            return;
        if (device.isEmpty()) {
            // The cable goes where it was chosen; a device named for the port stays behind it.
            m_bench.cable().plug(port);
            return;
        }
        m_named[port - 1] = device;
        m_bench.useRealDevice(port, device);
    }
    QString chosenDevice(int port) const override
    {
        // While the virtual cable is in this port the answer is empty, even if a device was named;
        // once the cable moves to the other port, the name shows again.
        if ((port != 1 && port != 2) || m_bench.cable().port() == port)
            return {};
        return m_named[port - 1];
    }
    QString recordName() const override { return QStringLiteral("virtual"); }
    QStringList faults() const override { return records::benchFaults(m_bench.model()); }
    void showCompanion(QWidget* panel) override { m_bench.showBeside(panel); }
    QWidget* companion() const override;
    VirtualBench* bench() override { return &m_bench; }

private:
    // mutable lets const methods such as route() and faults() use the bench's non-const ones.
    mutable VirtualBench m_bench;
    QString m_named[2];
};

QWidget* VirtualBoardSource::companion() const
{
    return m_bench.window();
}

class RealBoardSource final : public BoardSource
{
public:
    RealBoardSource(RealBoard board, const TestAppOptions& options) : m_board(std::move(board))
    {
        m_device[0] = options.com1Device;
        m_device[1] = options.com2Device;
        // Started from the member, because the parameter has been moved from by now.
        m_session = m_board.startSession();
    }

    std::function<std::unique_ptr<BoardDriver>()> driverFactory() override
    {
        return m_session.createDriver;
    }
    SerialPortRoute route(int port) const override
    {
        SerialPortRoute route;
        const QString device = chosenDevice(port);
        // Port 2 without a device gives "COM2: no serial device is named for it (--com2 DEVICE)",
        // as arg() fills both places. An unknown port also ends here, since chosenDevice returns
        // an empty string for it.
        if (device.isEmpty()) {
            route.absentReason =
                QStringLiteral("COM%1: no serial device is named for it (--com%1 DEVICE)")
                    .arg(port);
            return route;
        }
        route.device = device;
        route.named = true;
        return route;
    }
    void choosePort(int port, const QString& device) override
    {
        if (port == 1 || port == 2)
            m_device[port - 1] = device;
    }
    QString chosenDevice(int port) const override
    {
        return port == 1 || port == 2 ? m_device[port - 1] : QString();
    }
    QString recordName() const override { return m_board.recordName(); }
    QStringList faults() const override { return {}; }
    void showCompanion(QWidget* panel) override
    {
        // A session may come without a view; then nothing is shown.
        if (m_session.view)
            formkit::showBeside(m_session.view.get(), panel);
    }
    QWidget* companion() const override { return m_session.view.get(); }
    void setRegisterHandler(RegisterHandler handler) override
    {
        // Assigns through the pointer, replacing the handler the session refers to; a session
        // without registers drops it.
        if (m_session.registers)
            *m_session.registers = std::move(handler);
    }

private:
    RealBoard m_board;
    QString m_device[2];
    // Declared after m_board, so the session is destroyed before the board it was started from.
    RealBoard::Session m_session;
};

} // namespace

std::unique_ptr<BoardSource> virtualBoardSource(formkit::TimeSource& time,
                                                const TestAppOptions& options)
{
    return std::make_unique<VirtualBoardSource>(time, options);
}

std::unique_ptr<BoardSource> realBoardSource(RealBoard board, const TestAppOptions& options)
{
    return std::make_unique<RealBoardSource>(std::move(board), options);
}
