/*
 * Sets the real panel up against a virtual bench and plays the person in front of both. The driver
 * handed to the panel is wrapped, so its calls land in a log the rig keeps, while simulated mouse
 * and key events go to the bench window's controls and change the board that the driver reads.
 * QuickPerson closes the loop from a repeating timer, reading the panel's prompts and answering
 * them at the bench. runAllWithFault() puts these together for one run: first the fault, then the
 * person, then the click, and last the checks.
 */
#include "bench_rig.h"

#include "apps/velmora_test_app/composition.h"
#include "components/virtual_board/model/serial_cable.h"
#include "kits/programkit_core/timing.h"

#include "test_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

// Passes every call on to the bench's own driver and notes it.
class WatchedDriver final : public BoardDriver
{
public:
    WatchedDriver(std::unique_ptr<BoardDriver> driver, std::shared_ptr<DriverLog> log)
        : m_driver(std::move(driver)), m_log(std::move(log))
    {}

    void setMessageHandler(MessageHandler handler) override
    {
        // Handed straight on and not logged, so callCount() finds no entry for it.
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
    // The driver call has already run when this is entered, because its result is an argument. The
    // stamp is therefore the time the call ended: if virtual time moves on by 2 s during a call,
    // the entry carries the later time. Without a clock the stamp is 0.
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

BenchRig::BenchRig(formkit::TimeSource& time, std::function<double()> clock, QScreen* screen,
                   bool visualChecks)
    : bench(time)
{
    // Set before the panel exists, so that a call made while it loads is stamped too.
    driverLog->clock = std::move(clock);
    // An exit the panel asks for is only recorded, and the test goes on to inspect it. This lambda
    // and the one below hold this, so the rig must stay where it was built.
    MainPanelDeps deps =
        panelOnBench(bench, messages, time, [this](int code) { exitCodes << code; });
    deps.visualChecks = visualChecks;
    deps.createDriver = [this]() -> std::unique_ptr<BoardDriver> {
        // A further driver would append to the same log, so the record runs on across drivers.
        return std::make_unique<WatchedDriver>(bench.createDriver(), driverLog);
    };
    panel = std::make_unique<MainPanel>(std::move(deps));
    if (screen)
        panel->setScreen(screen);
    panel->load();
    bench.showBeside(panel.get());
    // The bench window is built once the panel is on the screen.
    if (!QTest::qWaitFor([this] { return bench.window() != nullptr; }) ||
        !QTest::qWaitForWindowExposed(bench.window()))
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
    // qFatal() does not return, so callers can use the result without a null check.
    if (!found)
        qFatal("the bench window has no control %s", qPrintable(name));
    return found;
}

void BenchRig::pressButton()
{
    // Press and release are separate events, so that the panel's poll ticks can fall between them.
    QTest::mousePress(benchControl(QStringLiteral("btnUser")), Qt::LeftButton);
}

void BenchRig::releaseButton()
{
    QTest::mouseRelease(benchControl(QStringLiteral("btnUser")), Qt::LeftButton);
}

void BenchRig::pressSpace()
{
    // Addressed to the button itself, whereas typeSwitch() follows the keyboard focus.
    QTest::keyPress(benchControl(QStringLiteral("btnUser")), Qt::Key_Space);
}

void BenchRig::releaseSpace()
{
    QTest::keyRelease(benchControl(QStringLiteral("btnUser")), Qt::Key_Space);
}

void BenchRig::clickSwitch(int number)
{
    // Switches count from 1: number 3 clicks the control named dipSwitch[3].
    QTest::mouseClick(benchControl(QStringLiteral("dipSwitch[%1]").arg(number)), Qt::LeftButton);
}

void BenchRig::typeSwitch(int number)
{
    // With no focused control, the window itself gets the key.
    QWidget* target = window()->focusWidget() ? window()->focusWidget() : window();
    // The digit keys have consecutive codes, so 1 gives Key_1 and 8 gives Key_8.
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

QString BenchRig::verdict(const QList<QCheckBox*>& pair)
{
    // The first box of a pair is Pass and the second Fail. Both ticked is reported as its own
    // result, so a contradiction cannot look like a verdict.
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
    // runAllWithFault() compares this list by position and takes its last entry as the serial
    // verdict, so the order must stay.
    return {verdict(controlGroup<QCheckBox>(*panel, "chkLED")),
            verdict(controlGroup<QCheckBox>(*panel, "chkButton")),
            verdict(controlGroup<QCheckBox>(*panel, "chkDIP")),
            verdict(controlGroup<QCheckBox>(*panel, "chk7Seg")),
            verdict(controlGroup<QCheckBox>(*panel, "chkSerial"))};
}

int BenchRig::callCount(const QString& name) const
{
    // Failed calls count as well.
    return int(std::count_if(calls().begin(), calls().end(),
                             [&](const DriverCall& call) { return call.name == name; }));
}

QuickPerson::QuickPerson(BenchRig& rig, formkit::TimeSource& time)
    : m_rig(rig), m_eyes(time.createRepeatingTimer([this] { look(); }))
{
    // Ten looks fit into one 0.5 s poll period of the panel, so a prompt is answered before the
    // next tick.
    m_eyes->setInterval(50);
    m_eyes->setEnabled(true);
}

// Defined here because the header only declares RepeatingTimer, and the unique_ptr needs the
// complete type to delete it.
QuickPerson::~QuickPerson() = default;

void QuickPerson::look()
{
    const MainPanel* panel = m_rig.panel.get();
    // The timer can still tick after the panel has ended or been released.
    if (!panel || panel->isGone())
        return;
    answerButtonPrompt(*panel);
    answerDipPrompt(*panel);
}

void QuickPerson::answerButtonPrompt(const MainPanel& panel)
{
    if (named<formkit::Label>(panel, "lblBtnTest")->isHidden()) {
        // A hidden prompt rearms the person, so a later run is answered afresh.
        m_pressedAndReleased = false;
        return;
    }
    const QString says = named<formkit::Label>(panel, "lblBtnTest")->text();
    // Read from the board, not from the prompt: after a press the prompt stays the same until the
    // panel polls, and the looks in between must not press again.
    const bool down = m_rig.board().isButtonPressed();
    if (says == QLatin1String("Press User Button") && !down && !m_pressedAndReleased) {
        m_rig.pressButton();
    } else if (says == QLatin1String("Release Button") && down) {
        m_rig.releaseButton();
        m_pressedAndReleased = true;
    }
}

void QuickPerson::answerDipPrompt(const MainPanel& panel)
{
    if (named<formkit::Label>(panel, "lblDIPTest")->isHidden()) {
        m_dipStep = 0;
        return;
    }
    // Any other text counts as a request for OFF.
    const bool askedOn =
        named<formkit::Label>(panel, "lblDIPTest")->text() == QLatin1String("Set all switches ON");
    // ON, then OFF once the prompt asks for it, then ON again.
    if ((m_dipStep == 0 || m_dipStep == 2) == askedOn && m_dipStep < 3) {
        for (int n = 1; n <= 8; ++n) {
            // A click or key flips a switch whichever way it stands, so one already in place must
            // be left alone.
            if (m_rig.board().isSwitchOn(n) == askedOn)
                continue;
            askedOn ? m_rig.clickSwitch(n) : m_rig.typeSwitch(n);
        }
        // One batch per prompt. After the first ON batch the step is 1, which waits for OFF, so
        // further looks at the same ON prompt do nothing. At step 3 the person is finished until
        // the prompt is hidden.
        ++m_dipStep;
    }
}

double runAllWithFault(BenchRig& rig, formkit::TimeSource& time, const QString& fault,
                       const QStringList& verdicts)
{
    // QVERIFY returns without a value when it fails, which this function's double result does not
    // allow, hence the void lambda.
    [&] {
        QVERIFY(rig.panel->state().boardOpen != 0);
        if (fault.startsWith(QLatin1String("chk")))
            rig.clickBenchBox(fault);
        else if (!fault.isEmpty())
            rig.clickBench(fault);
    }();
    // A failed check above leaves only the lambda, so the run has to be stopped here.
    if (QTest::currentTestFailed())
        return 0;
    // Must live through the click below, since its timer does the answering during the run.
    QuickPerson person(rig, time);
    const double started = time.monotonicSeconds();
    // The click returns once the whole sequence has ended, so the two clock readings enclose it.
    QTest::mouseClick(named<QPushButton>(*rig.panel, "btnRunAll"), Qt::LeftButton);
    const double length = time.monotonicSeconds() - started;

    [&] {
        QCOMPARE(rig.verdicts(), verdicts);
        // Any serial verdict but Pass, even none, expects the red lamp.
        const bool serialPassed = verdicts.last() == QLatin1String("Pass");
        QCOMPARE(named<formkit::Shape>(*rig.panel, "shpSerialStatus")->fillColor(),
                 serialPassed ? formkit::rgb(0, 255, 0) : formkit::rgb(255, 0, 0));
        QVERIFY(named<formkit::Shape>(*rig.panel, "shpSerialStatus")->isSolid());
        QCOMPARE(named<formkit::Label>(*rig.panel, "lblSerialStatus")->text(),
                 QStringLiteral("Test Complete"));
        QVERIFY(named<QPushButton>(*rig.panel, "btnRunAll")->isEnabled());
        QVERIFY(!rig.panel->state().portOpen);
        // A fault has to end as a verdict on the status board, with no message box and no exit.
        QVERIFY(rig.messages.messages.empty());
        QVERIFY(rig.exitCodes.isEmpty());
        // The three serial runs each sent the whole message down the cable.
        QCOMPARE(rig.bench.cable().bytesFromPc(), qint64(3 * 256));
    }();
    // Returned even when a check above failed; the failure itself is recorded with the test.
    return length;
}
