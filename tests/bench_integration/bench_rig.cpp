#include "bench_rig.h"

#include "board_test/serial/qt_serial_port.h"
#include "virtual_board/serial_cable.h"

#include "test_helpers.h"

#include <QApplication>
#include <QTest>

#include <algorithm>

namespace {

// The machine's own serial ports are no part of these tests: a port the cable is not in
// gets a name that surely does not exist.
const QString kNoPort = QStringLiteral("/dev/velmora-test-no-such-port");

// Passes every call on to the bench's own driver and notes it.
class WatchedDriver final : public BoardDriver
{
public:
    WatchedDriver(std::unique_ptr<BoardDriver> driver, std::shared_ptr<DriverLog> log)
        : m_driver(std::move(driver)), m_log(std::move(log))
    {}

    void setMessageHandler(MessageHandler handler) override
    {
        m_driver->setMessageHandler(std::move(handler));
    }
    CallResult OpenBoard(std::int32_t* status) override
    {
        return note("OpenBoard", m_driver->OpenBoard(status));
    }
    CallResult CloseBoard() override { return note("CloseBoard", m_driver->CloseBoard()); }
    CallResult SetLed(std::int32_t state) override
    {
        return note("SetLed", m_driver->SetLed(state));
    }
    CallResult GetLed(std::int32_t* state) override
    {
        return note("GetLed", m_driver->GetLed(state));
    }
    CallResult SetSevenSegDigit(std::int32_t digit, std::int32_t value) override
    {
        return note("SetSevenSegDigit", m_driver->SetSevenSegDigit(digit, value));
    }
    CallResult GetSevenSegDigit(std::int32_t digit, std::int32_t* value) override
    {
        return note("GetSevenSegDigit", m_driver->GetSevenSegDigit(digit, value));
    }
    CallResult GetDipSwitches(std::int32_t* bits) override
    {
        return note("GetDipSwitches", m_driver->GetDipSwitches(bits));
    }
    CallResult GetUserButton(std::int32_t* state) override
    {
        return note("GetUserButton", m_driver->GetUserButton(state));
    }
    CallResult StartSerialLoopback(std::int32_t baud, std::int32_t mask) override
    {
        return note("StartSerialLoopback", m_driver->StartSerialLoopback(baud, mask));
    }
    CallResult StopSerialLoopback(std::int32_t* echoed) override
    {
        return note("StopSerialLoopback", m_driver->StopSerialLoopback(echoed));
    }

private:
    CallResult note(const char* name, CallResult result)
    {
        m_log->calls.push_back(
            {QString::fromLatin1(name), result.failed(), m_log->clock ? m_log->clock() : 0.0});
        return result;
    }

    std::unique_ptr<BoardDriver> m_driver;
    std::shared_ptr<DriverLog> m_log;
};

} // namespace

BenchRig::BenchRig(formkit::TimeSource& time, std::function<double()> clock, QScreen* screen)
    : bench(time)
{
    driverLog->clock = std::move(clock);
    MainPanelDeps deps;
    deps.createDriver = [this]() -> std::unique_ptr<BoardDriver> {
        return std::make_unique<WatchedDriver>(bench.createDriver(), driverLog);
    };
    deps.messages = &messages;
    deps.time = &time;
    deps.serialPort = std::make_unique<QtSerialPort>([this](int port) {
        const QString path = bench.serialPortPath(port);
        return path == bench.cable().pcEndPath() ? path : kNoPort;
    });
    deps.endProgram = [this](int code) { exitCodes << code; };
    panel = std::make_unique<MainPanel>(std::move(deps));
    if (screen)
        panel->setScreen(screen);
    panel->load();
    bench.showBeside(panel.get());
    if (!QTest::qWaitForWindowExposed(bench.window()))
        qWarning("the bench window was not shown");
}

BenchRig::~BenchRig()
{
    // The panel releases its driver before the bench that the driver works on goes.
    panel.reset();
}

QWidget* BenchRig::benchControl(const QString& name) const
{
    auto* found = window()->findChild<QWidget*>(name);
    if (!found)
        qFatal("the bench window has no control %s", qPrintable(name));
    return found;
}

void BenchRig::pressButton()
{
    QTest::mousePress(benchControl(QStringLiteral("btnUser")), Qt::LeftButton);
}

void BenchRig::releaseButton()
{
    QTest::mouseRelease(benchControl(QStringLiteral("btnUser")), Qt::LeftButton);
}

void BenchRig::pressSpace()
{
    QTest::keyPress(benchControl(QStringLiteral("btnUser")), Qt::Key_Space);
}

void BenchRig::releaseSpace()
{
    QTest::keyRelease(benchControl(QStringLiteral("btnUser")), Qt::Key_Space);
}

void BenchRig::clickSwitch(int number)
{
    QTest::mouseClick(benchControl(QStringLiteral("dipSwitch[%1]").arg(number)), Qt::LeftButton);
}

void BenchRig::typeSwitch(int number)
{
    QWidget* target = window()->focusWidget() ? window()->focusWidget() : window();
    QTest::keyClick(target, Qt::Key(Qt::Key_1 + number - 1));
}

void BenchRig::clickBenchBox(const QString& name)
{
    clickCheckBox(benchControl<QCheckBox>(name));
}

void BenchRig::clickBench(const QString& name)
{
    QTest::mouseClick(benchControl(name), Qt::LeftButton);
}

QString BenchRig::verdict(const formkit::ControlGroup<QCheckBox>& pair)
{
    const bool pass = pair[0]->isChecked();
    const bool fail = pair[1]->isChecked();
    if (pass && fail)
        return QStringLiteral("both");
    if (pass)
        return QStringLiteral("Pass");
    if (fail)
        return QStringLiteral("Fail");
    return QStringLiteral("none");
}

QStringList BenchRig::verdicts() const
{
    return {verdict(panel->chkLED), verdict(panel->chkButton), verdict(panel->chkDIP),
            verdict(panel->chk7Seg), verdict(panel->chkSerial)};
}

int BenchRig::callCount(const QString& name) const
{
    return int(std::count_if(calls().begin(), calls().end(),
                             [&](const DriverCall& call) { return call.name == name; }));
}
