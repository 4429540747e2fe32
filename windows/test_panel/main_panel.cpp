/*
 * Carries the test window from construction to its end: the constructor builds the controls, the
 * poll timer and the port settings, and load opens the board and draws its first state or switches
 * the board controls off. Handlers run through guarded, so errors and a window that went are dealt
 * with in one place, m_life. Ending goes through m_life too, which holds closeBoard and
 * releaseDriver as callbacks. closeBoard has to come before releaseDriver, because it calls the
 * driver whenever boardOpen is not 0.
 */
#include "windows/test_panel/main_panel.h"

#include "windows/test_panel/korvel_module.h"
#include "windows/test_panel/wrapping_button.h"

#include "kits/formkit/message_presenter.h"
#include "kits/programkit_core/timing.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <stdexcept>

namespace {

const QString kProgramName = QStringLiteral("VelmoraTestApp");

// Stands in when no observer is given, so the panel can call m_observer without a null check. The
// static is made on first use and shared by every panel without an observer.
TestObserver& unobserved()
{
    static TestObserver nobody;
    return nobody;
}

} // namespace

// m_life is declared last in the class, so it is initialised after the members its lambda reads,
// and destroyed before them. Moving a member below it in the header would let the checks and
// callbacks see something not yet built.
MainPanel::MainPanel(MainPanelDeps deps, QWidget* parent)
    : QWidget(parent), MSComm1(std::move(deps.serialPort)),
      m_createDriver(std::move(deps.createDriver)), m_messages(deps.messages), m_time(deps.time),
      m_endProgram(std::move(deps.endProgram)),
      m_observer(deps.observer ? deps.observer : &unobserved()), m_visualChecks(deps.visualChecks),
      m_askSerial(deps.askSerial), m_serialPattern(std::move(deps.serialPattern)),
      m_korvelModulePlaces(std::move(deps.korvelModulePlaces)),
      m_showWindow(std::move(deps.showWindow)), m_life([this] {
          // The members are tested rather than deps, some of whose fields have been moved out by
          // now. The observer, the serial pattern, the module places and showWindow may be left
          // empty.
          if (!MSComm1 || !m_messages || !m_time || !m_createDriver || !m_endProgram)
              throw std::invalid_argument("MainPanel needs every one of its dependencies");
          formkit::WindowLifecycle::Setup setup;
          setup.window = this;
          setup.messages = m_messages;
          setup.programName = kProgramName;
          setup.endProgram = m_endProgram;
          setup.closeComponent = [this](bool report) { closeBoard(report); };
          setup.dropComponent = [this] { releaseDriver(); };
          setup.afterFatalEnd = [this] { hide(); };
          setup.onFatal = [this](const formkit::ComponentError& error) {
              m_observer->fatalError(error.code, error.description);
          };
          setup.closeExitCode = 0;
          return setup;
      }())
{

    setWindowTitle(QStringLiteral("Velmora PCI Test Panel - Version " VELMORATESTAPP_VERSION));
    // The controls were sized for a narrow bitmap dialog face; at this size the stand-in
    // sans-serif face fits their captions the same way.
    setFont(formkit::makeFont(QStringLiteral("MS Sans Serif"), 7.5));
    formkit::useClassicColours(this);
    formkit::setBackColor(this, formkit::SystemColor::InactiveBorder);
    formkit::sizeClientTwips(this, 9168, 6240);

    buildLedFrame();
    buildButtonFrame();
    buildDipFrame();
    buildSevenSegmentFrame();
    buildSerialFrame();

    btnKorvel = new WrappingButton(QStringLiteral("Proceed to Korvel Analog Board Test"), this);
    formkit::nameControl(btnKorvel, QStringLiteral("btnKorvel"));
    formkit::placeTwips(btnKorvel, 7320, 3000, 1332, 972);
    connect(btnKorvel, &QPushButton::clicked, this,
            [this] { guarded([this] { btnKorvel_Click(); }); });

    buildStatusFrame();
    arrangeTabOrder();

    timerButtonPoll = m_time->createRepeatingTimer([this] {
        guarded([this] { timerButtonPoll_Timer(); }, formkit::HandlerGuard::Source::Timer);
    });
    timerButtonPoll->setInterval(500);
    timerButtonPoll->setEnabled(false);

    MSComm1->setPortNumber(1);
    // The port is closed here, so the text is only stored; a bad text would fail at open.
    MSComm1->setSettings(QStringLiteral("9600,n,8,1"));
    MSComm1->setBufferSizes(1024, 512);
}

MainPanel::~MainPanel()
{
    // Destroyed without having been closed (a test, or the program's own end): the board
    // is still closed once, and quietly.
    m_life.releaseQuietly();
}

void MainPanel::arrangeTabOrder()
{
    // Frames hold their tab positions 0 to 4, then btnKorvel (5), then the status frame
    // (6); inside a frame the controls follow in the order they are laid out.
    const QList<QWidget*> chain = {btnLED,    btn7Seg,    chkCom[0],    chkCom[1],    rad9600,
                                   rad28800,  rad115200,  btnSerial,    btnKorvel,    btnRunAll,
                                   chkLED[0], chkLED[1],  chkButton[0], chkButton[1], chkDIP[0],
                                   chkDIP[1], chk7Seg[0], chk7Seg[1],   chkSerial[0], chkSerial[1]};
    // Each call links one neighbouring pair, so 20 controls take 19 calls: i = 1 puts btn7Seg
    // after btnLED.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

PanelState MainPanel::state() const
{
    PanelState state;
    state.boardOpen = boardOpen;
    state.buttonTestState = buttonTestState;
    state.buttonTestActive = buttonTestActive;
    state.dipTestActive = dipTestActive;
    state.dipTestState = dipTestState;
    state.dipOn = dipOn;
    state.savedBackColor = savedBackColor;
    state.driverMade = driverMgr != nullptr;
    if (timerButtonPoll) {
        state.buttonPollOn = timerButtonPoll->isEnabled();
        state.buttonPollIntervalMs = timerButtonPoll->interval();
    }
    state.portOpen = MSComm1->isOpen();
    state.portNumber = MSComm1->portNumber();
    state.portSettings = MSComm1->settings();
    return state;
}

void MainPanel::setGuidedTests(const GuidedTests& guided)
{
    buttonTestActive = guided.buttonTestActive;
    buttonTestState = guided.buttonTestState;
    dipTestActive = guided.dipTestActive;
    dipTestState = guided.dipTestState;
}

void MainPanel::showWindow(QWidget* window)
{
    if (m_showWindow)
        m_showWindow(window);
    else
        window->show();
}

void MainPanel::load()
{
    guarded([this] { startUp(); });
}

void MainPanel::startUp()
{
    showWindow(this);

    driverMgr = m_createDriver();
    if (!driverMgr)
        throw formkit::ComponentError{-1, QStringLiteral("The board driver could not be created.")};
    // Set before OpenBoard, so messages raised while the board opens already have a way to the
    // operator. It captures this, so releaseDriver empties it before the driver goes.
    driverMgr->setMessageHandler([this](const std::string& msg, const std::string& src) {
        m_life.runMessage(
            [&] { DisplayMessage(QString::fromStdString(msg), QString::fromStdString(src)); });
    });

    // Two answers come back: a failed call unwinds, while a call that succeeds with a status other
    // than 1 means no board. Because it starts at 0, a status the driver left unwritten also ends
    // in no-board mode.
    std::int32_t status = 0;
    formkit::checkOrUnwind(boardOrUnwind().OpenBoard(&status));
    if (status == 1) {
        // Set before the first reads: if one of them unwinds, closeBoard still knows there is a
        // board to close.
        boardOpen = -1;
        PollUserButton();
        RefreshLed();
        ShowSevenSegDigit(0);
        ShowSevenSegDigit(1);
        PollDipSwitches();
        timerButtonPoll->setEnabled(true);
        btnKorvel->setEnabled(false);
    } else {
        DisableBoardControls();
    }

    shpSerialStatus->setFillStyle(formkit::FillStyle::Transparent);
    lblSerialStatus->setText(QString());
}

void MainPanel::DisableBoardControls()
{
    btnLED->setEnabled(false);
    btnLED->setText(QStringLiteral("Button Disabled"));
    shpLED->setFillStyle(formkit::FillStyle::Transparent);
    btnRunAll->setEnabled(false);
    btnSerial->setEnabled(false);
    btnKorvel->setEnabled(false);
    btn7Seg->setEnabled(false);
}

void MainPanel::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Asked before close(), so the observer hears of the closing only if the window was still
    // running.
    if (m_life.running())
        m_observer->windowClosed();
    m_life.close();
}

void MainPanel::closeBoard(bool report)
{
    timerButtonPoll->setEnabled(false);
    if (boardOpen != 0) {
        const CallResult result = driverMgr->CloseBoard();
        // Cleared before the result is checked, so a close that fails and throws is not tried a
        // second time; a later call only stops the timer.
        boardOpen = 0;
        if (report)
            formkit::checkOrUnwind(result);
    }
}

void MainPanel::releaseDriver()
{
    if (driverMgr) {
        driverMgr->setMessageHandler({});
        driverMgr.reset();
    }
    // A loopback test interrupted in its waits never reaches its own close.
    if (MSComm1->isOpen())
        MSComm1->close();
}

void MainPanel::guarded(const std::function<void()>& handler, formkit::HandlerGuard::Source source)
{
    m_life.run(handler, source);
}

// The window is tested first because a released driver is null too: an ended window then unwinds
// instead of raising the not-loaded error. Fetch the reference anew for each call, since
// releaseDriver may destroy the driver during a wait.
BoardDriver& MainPanel::boardOrUnwind()
{
    m_life.stillThereOrUnwind();
    if (!driverMgr)
        throw formkit::ComponentError{-1, QStringLiteral("The board driver is not loaded.")};
    return *driverMgr;
}

void MainPanel::showMessageBoxOrUnwind(const QString& title, const QString& text)
{
    m_life.showMessageOrUnwind(title, text);
}

// Words the error like a fatal one but only shows it, so the caller carries on after the box
// unless the window went meanwhile.
void MainPanel::reportSerialErrorOrUnwind(const CallResult& result)
{
    showMessageBoxOrUnwind(kProgramName,
                           formkit::fatalErrorText(formkit::ComponentError{
                               result.code(), QString::fromStdString(result.description())}));
}

void MainPanel::DisplayMessage(const QString& msg, const QString& src)
{
    m_life.showComponentMessageOrUnwind(QStringLiteral("Message from ") + src, msg);
}

void MainPanel::btnKorvel_Click()
{
    // Once made, the window is kept, and later clicks only swap which of the two is visible. It
    // goes through plain show() here, so m_showWindow is used the first time only.
    if (m_korvel) {
        hide();
        m_korvel->show();
        return;
    }
    // The window's code is loaded only now: the program starts without the chart library.
    QString error;
    // On failure m_korvel stays null, so the next click tries to create the window again.
    m_korvel = korvel::createPanel(
        m_korvelModulePlaces.isEmpty() ? korvel::modulePlaces() : m_korvelModulePlaces, this,
        [this] { guarded([this] { KorvelPanel_Unload(); }); }, &error);
    if (!m_korvel) {
        // The main window stays: nothing but this window depends on the module.
        showMessageBoxOrUnwind(
            kProgramName,
            QStringLiteral("The Korvel Analog Board Test window cannot be opened: %1").arg(error));
        return;
    }
    hide();
    showWindow(m_korvel.get());
}

void MainPanel::KorvelPanel_Unload()
{
    show();
}
