#pragma once

#include "contracts/board_driver.h"
#include "contracts/serial_port.h"
#include "contracts/test_observer.h"
#include "kits/formkit/controls.h"
#include "kits/formkit/handler_guard.h"
#include "kits/formkit/units.h"
#include "kits/formkit/window_lifecycle.h"

#include <QByteArray>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QCloseEvent;
class QPushButton;
class QRadioButton;

namespace formkit {
class MessagePresenter;
class RepeatingTimer;
class TimeSource;
} // namespace formkit

// What the composition root (or a test) hands the panel.
struct MainPanelDeps
{
    // Called once, at load. May throw formkit::ComponentError when the component cannot
    // be created.
    std::function<std::unique_ptr<BoardDriver>()> createDriver;
    formkit::MessagePresenter* messages = nullptr;
    formkit::TimeSource* time = nullptr;
    // Required; becomes MSComm1.
    std::unique_ptr<SerialPort> serialPort;
    // Production: QCoreApplication::exit.
    std::function<void(int exitCode)> endProgram;
    // Optional: told how each test runs and ends (test records).
    TestObserver* observer = nullptr;
    // --visual-checks: the LED and display tests also ask, through messages, what the
    // operator sees, and fail on a wrong answer.
    bool visualChecks = false;
    // --ask-serial: Run All first asks, through messages, for the board's serial (a line a
    // barcode scanner types, and Enter); one that does not match serialPattern (anchored;
    // empty: any text) is refused and asked again.
    bool askSerial = false;
    QString serialPattern;
    // How the composition shows a window of the panel's (the panel itself, the Korvel
    // window) and so where it goes; empty: QWidget::show, where the window system puts it.
    std::function<void(QWidget* window)> showWindow;
    // Where the Korvel window's module is looked for, in order; empty: where the program's
    // installation puts it (korvel::modulePlaces).
    QStringList korvelModulePlaces;
};

// The panel state record as it stands, with where its components are: what tests (or a
// status line) read. A copy: nothing is set through it.
struct PanelState
{
    // Booleans are 16-bit: True = -1, False = 0.
    qint16 boardOpen = 0;
    qint16 buttonTestState = 0;
    qint16 buttonTestActive = 0;
    qint16 dipTestActive = 0;
    qint16 dipTestState = 0;
    // Index j is True when the last poll found switch 8 - j ON; index 8 is never used.
    std::array<qint16, 9> dipOn{};
    formkit::OleColor savedBackColor = 0;
    // driverMgr has been created and not yet released.
    bool driverMade = false;
    bool buttonPollOn = false;
    int buttonPollIntervalMs = 0;
    // MSComm1.
    bool portOpen = false;
    int portNumber = 0;
    QString portSettings;
};

// Where the guided button and DIP tests stand (the state record's part that Run All sets as
// each of those stages begins). Booleans are 16-bit: True = -1, False = 0.
struct GuidedTests
{
    qint16 buttonTestActive = 0;
    qint16 buttonTestState = 0;
    qint16 dipTestActive = 0;
    qint16 dipTestState = 0;
};

// The board test window. Its procedures are public, so the tests can run each one nested as
// the run-all sequence does; its state record, controls and components are its own. Any
// procedure may unwind its handler (a failed component call, a window that went while it
// waited): the helpers where that starts say so in their names (...OrUnwind). The code is
// split by frame, one source file each, beside the window's lifecycle and messages in
// main_panel.cpp.
class MainPanel : public QWidget
{
    Q_OBJECT

public:
    explicit MainPanel(MainPanelDeps deps, QWidget* parent = nullptr);
    ~MainPanel() override;

    // The window is loaded: it shows itself, creates driverMgr, opens the board and
    // settles in board mode or no-board mode.
    void load();
    // Closed, or ended by a fatal error: every wait still running unwinds quietly.
    bool isGone() const { return m_life.gone(); }
    // Closes the window as its close button does (from outside: a signal, say), the program
    // then ending with exitCode.
    void requestClose(int exitCode) { m_life.requestClose(exitCode); }

    // Window and wait
    void DisableBoardControls();
    void DisplayMessage(const QString& msg, const QString& src);
    void btnKorvel_Click();
    void KorvelPanel_Unload();
    // The Korvel window (a KorvelPanel from its module) once it has been opened; else null.
    QWidget* korvelPanel() const { return m_korvel.get(); }
    void WaitSeconds(float& duration);
    void HighlightStage(QObject* frame, qint16 on);
    // Scrolls the frame into sight where the window's controls scroll (a small screen).
    void ScrollIntoView(QObject* frame);

    // User LED
    bool RefreshLed();
    void DriveLed(bool on);
    void btnLED_Click();

    // User button and DIP switches
    bool PollUserButton();
    void PollDipSwitches();
    void timerButtonPoll_Timer();

    // Seven-segment display
    void LightSegment(formkit::Line* line);
    std::int32_t ShowSevenSegDigit(std::int32_t digit);
    void WriteSevenSegDigit(std::int32_t digit, std::int32_t value);
    void btn7Seg_Click();
    // --visual-checks: asks the operator what the LED or the display shows; true when the
    // answer is what the board was told (told: "lit" or "dark", or the two digits).
    bool OperatorSees(TestObserver::Stage stage, const QString& told);
    // --ask-serial: the board's serial, asked until it matches the pattern; false when the
    // box was closed without one (Run All does not start).
    bool AskBoardSerial();

    // Serial loopback
    void chkCom_Click(int index);
    void rad9600_Click();
    void rad28800_Click();
    void rad115200_Click();
    void btnSerial_Click();

    // Status board
    void ClearTestStatus();
    void btnRunAll_Click();

    // Runs one handler the way every event of this window runs: through the one guard,
    // and not at all once the window is ending.
    void guarded(const std::function<void()>& handler,
                 formkit::HandlerGuard::Source source = formkit::HandlerGuard::Source::User);

    PanelState state() const;
    // Sets where the guided tests stand, as Run All does, so that each procedure that reads
    // it (the poll timer's monitors, WaitSeconds) can be run from any state, even one Run All
    // never makes.
    void setGuidedTests(const GuidedTests& guided);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Panel state record. Booleans are 16-bit: True = -1, False = 0.
    qint16 boardOpen = 0;
    qint16 buttonTestState = 0;
    qint16 buttonTestActive = 0;
    qint16 dipTestActive = 0;
    qint16 dipTestState = 0;
    // Index j is True when the last poll found switch 8 - j ON; index 8 is never used.
    std::array<qint16, 9> dipOn{};
    formkit::OleColor savedBackColor = 0;

    std::unique_ptr<BoardDriver> driverMgr;
    std::unique_ptr<formkit::RepeatingTimer> timerButtonPoll;
    std::unique_ptr<SerialPort> MSComm1;

    formkit::Frame* frmUserLED = nullptr;
    QPushButton* btnLED = nullptr;
    formkit::Shape* shpLED = nullptr;

    formkit::Frame* frmUserButton = nullptr;
    formkit::Label* lblBtnTest = nullptr;
    formkit::Label* Label1 = nullptr;
    formkit::Shape* shpBtnUp = nullptr;
    formkit::Shape* shpBtnDown = nullptr;
    formkit::Line* lnBase = nullptr;

    formkit::Frame* frmDIPSwitch = nullptr;
    formkit::Label* lblDIPTest = nullptr;
    formkit::Shape* shpDIP = nullptr;
    formkit::ControlGroup<formkit::Line> Line1;
    formkit::ControlGroup<formkit::Shape> shpDIPSwitch;
    formkit::Label* Label3 = nullptr;
    formkit::Label* Label2 = nullptr;
    formkit::ControlGroup<formkit::Label> Label13;

    formkit::Frame* frm7Segment = nullptr;
    QPushButton* btn7Seg = nullptr;
    formkit::ControlGroup<formkit::Shape> shp7Seg;
    formkit::ControlGroup<formkit::Line> segment;

    formkit::Frame* frmSerialPort = nullptr;
    formkit::ControlGroup<QCheckBox> chkCom;
    QRadioButton* rad9600 = nullptr;
    QRadioButton* rad28800 = nullptr;
    QRadioButton* rad115200 = nullptr;
    QPushButton* btnSerial = nullptr;
    formkit::Label* lblSerialStatus = nullptr;
    formkit::Shape* shpSerialStatus = nullptr;

    QPushButton* btnKorvel = nullptr;

    formkit::Frame* frmTestStatus = nullptr;
    QPushButton* btnRunAll = nullptr;
    formkit::Label* Label4 = nullptr;
    formkit::Label* Label5 = nullptr;
    formkit::Label* Label6 = nullptr;
    formkit::Label* Label7 = nullptr;
    formkit::Label* Label8 = nullptr;
    formkit::Label* Label9 = nullptr;
    formkit::Label* Label10 = nullptr;
    formkit::Label* Label11 = nullptr;
    formkit::Label* Label12 = nullptr;
    formkit::ControlGroup<QCheckBox> chkLED;
    formkit::ControlGroup<QCheckBox> chkButton;
    formkit::ControlGroup<QCheckBox> chkDIP;
    formkit::ControlGroup<QCheckBox> chk7Seg;
    formkit::ControlGroup<QCheckBox> chkSerial;

    void buildLedFrame();
    void buildButtonFrame();
    void buildDipFrame();
    void buildSevenSegmentFrame();
    void buildSerialFrame();
    void buildStatusFrame();
    void arrangeTabOrder();

    void startUp();
    // The composition's way of showing a window, else QWidget::show.
    void showWindow(QWidget* window);
    // The shut-down: the timer stops and the board is closed if it was opened; with report
    // a failed CloseBoard is thrown.
    void closeBoard(bool report);
    void releaseDriver();

    // The driver for a component call; a window that has gone makes no call at all: the
    // handler unwinds instead.
    BoardDriver& boardOrUnwind();
    // A message box that returns into a running handler: if the window went while it was
    // open, the handler unwinds.
    void showMessageBoxOrUnwind(const QString& title, const QString& text);
    void reportSerialErrorOrUnwind(const CallResult& result);
    // Ticks one box of the serial pair and clears the other.
    void recordSerialVerdict(bool pass);
    // The steps of a loopback run (serial_frame.cpp). A failed call on the port leaves
    // sendThroughLoopback or takeEcho for endRunOnPortError; run says how far the run got.
    struct SerialRun
    {
        std::int32_t speed = 0;
        // The Fails recorded before this run began.
        int failsBefore = 0;
        bool loopbackRunning = false;
        bool openedHere = false;
        // The driver's line counters as the message went out, where the port has them.
        std::optional<LineCounterReading> countersBefore;
    };
    void lockSerialFrame();
    std::int32_t chosenSpeed() const;
    void sendThroughLoopback(SerialRun& run, const QByteArray& message);
    QByteArray takeEcho();
    void judgeEcho(const SerialRun& run, const QByteArray& message, const QByteArray& received);
    void closeAfterRun(SerialRun& run);
    void endRunOnPortError(const SerialRun& run, const CallResult& error);
    void unlockSerialFrame();
    // Runs a test started from its own button, telling the observer how it went
    // (observed_runs.cpp).
    void observed(TestObserver::Test test, const std::function<void()>& run);
    // A Run All stage begins or ends with its frame's highlight.
    void noteStage(QObject* frame, bool on);
    // Chooses a speed option from code. Its handler runs nested, in a guard of its own: a
    // window that went meanwhile unwinds the caller too.
    void chooseSpeedOrUnwind(QRadioButton* option);

    std::function<std::unique_ptr<BoardDriver>()> m_createDriver;
    formkit::MessagePresenter* m_messages;
    formkit::TimeSource* m_time;
    std::function<void(int)> m_endProgram;
    TestObserver* m_observer;
    bool m_visualChecks = false;
    bool m_askSerial = false;
    QString m_serialPattern;
    QStringList m_korvelModulePlaces;
    std::function<void(QWidget*)> m_showWindow;
    std::unique_ptr<QWidget> m_korvel;
    // Serial runs under way (nested ones included), and the Fails they have recorded.
    int m_serialRunsUnderWay = 0;
    int m_serialFailsRecorded = 0;
    // Digits that read back other than written, counted so each display run tells what it
    // found, whatever a person clicks in Test Status meanwhile.
    int m_displayMismatches = 0;
    formkit::WindowLifecycle m_life;
};
