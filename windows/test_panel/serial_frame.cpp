/*
 * Builds the serial port group of the panel and runs its loopback test: 256 bytes go out on the
 * port while the board's loopback runs, and the bytes read back must equal them. A click locks the
 * frame, then sends, reads, judges and closes, with a SerialRun noting what has been started so
 * that a failure undoes just that. Port failures travel as SerialPortError to btnSerial_Click and
 * end as a Fail, while board failures leave through checkOrUnwind, past that handler. Nested runs
 * share the count of runs under way and the count of recorded Fails.
 */
#include "windows/test_panel/main_panel.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

namespace {

// A failed call on the serial port, carried to the test's own error path: unlike a
// component error it does not end the program. Caught in this file; it never leaves it.
struct SerialPortError
{
    CallResult result;
};

// Turns a failed result into a throw, so the first failing port call skips the remaining steps of
// the run.
void checkPort(const CallResult& result)
{
    if (result.failed())
        throw SerialPortError{result};
}

QByteArray loopbackMessage()
{
    QByteArray message;
    // The counter is an int because an 8-bit one could not pass 255 to end the loop. The message
    // holds each byte value once, in rising order, so a lost, altered or reordered byte shows in
    // the comparison.
    for (int code = 0; code <= 255; ++code)
        message.append(static_cast<char>(code));
    return message;
}

} // namespace

void MainPanel::buildSerialFrame()
{
    frmSerialPort = new formkit::Frame(QStringLiteral("Serial Port Test"), this);
    formkit::nameControl(frmSerialPort, QStringLiteral("frmSerialPort"));
    formkit::placeTwips(frmSerialPort, 3480, 2520, 3252, 1932);

    for (int index = 0; index < 2; ++index) {
        auto* box = new QCheckBox(index == 0 ? QStringLiteral("COM1") : QStringLiteral("COM2"),
                                  frmSerialPort);
        formkit::nameControl(box, QStringLiteral("chkCom"), index);
        formkit::placeTwips(box, index == 0 ? 240 : 1080, 240, 852, 252);
        box->setChecked(index == 0);
        chkCom.add(box);
    }
    // Connected only now, so the starting value set above runs no handler.
    for (int index = 0; index < 2; ++index) {
        // toggled also fires when code calls setChecked, so a change that chkCom_Click makes to
        // the other box leads back into that handler.
        connect(chkCom[index], &QCheckBox::toggled, this,
                [this, index] { guarded([this, index] { chkCom_Click(index); }); });
    }

    // The options share one parent, which makes Qt keep them mutually exclusive; no code here
    // clears the others.
    const auto makeOption = [this](const QString& name, const QString& caption, int top) {
        auto* radio = new QRadioButton(caption, frmSerialPort);
        formkit::nameControl(radio, name);
        radio->setAccessibleName(caption + QStringLiteral(" baud"));
        formkit::placeTwips(radio, 480, top, 852, 252);
        return radio;
    };
    rad9600 = makeOption(QStringLiteral("rad9600"), QStringLiteral("9600"), 600);
    rad28800 = makeOption(QStringLiteral("rad28800"), QStringLiteral("28800"), 840);
    rad115200 = makeOption(QStringLiteral("rad115200"), QStringLiteral("115200"), 1080);
    // Checked before the connections below, so building the frame sends no settings to the port.
    rad9600->setChecked(true);
    // Choosing an option runs its handler; clearing one runs nothing.
    connect(rad9600, &QRadioButton::toggled, this, [this](bool chosen) {
        if (chosen)
            guarded([this] { rad9600_Click(); });
    });
    connect(rad28800, &QRadioButton::toggled, this, [this](bool chosen) {
        if (chosen)
            guarded([this] { rad28800_Click(); });
    });
    connect(rad115200, &QRadioButton::toggled, this, [this](bool chosen) {
        if (chosen)
            guarded([this] { rad115200_Click(); });
    });

    btnSerial = new QPushButton(QStringLiteral("Start Loopback Test"), frmSerialPort);
    formkit::nameControl(btnSerial, QStringLiteral("btnSerial"));
    formkit::placeTwips(btnSerial, 720, 1440, 1692, 372);
    connect(btnSerial, &QPushButton::clicked, this, [this] {
        guarded([this] { observed(TestObserver::Test::Serial, [this] { btnSerial_Click(); }); });
    });

    lblSerialStatus = new formkit::Label(QStringLiteral("label Serial Status"), frmSerialPort);
    formkit::nameControl(lblSerialStatus, QStringLiteral("lblSerialStatus"));
    formkit::placeTwips(lblSerialStatus, 2160, 480, 972, 372);
    // Empty until a test runs: named for what it reports, its caption is its value.
    lblSerialStatus->setAccessibleName(QStringLiteral("Serial test status"));

    shpSerialStatus = new formkit::Shape(formkit::Shape::Kind::Circle, frmSerialPort);
    formkit::nameControl(shpSerialStatus, QStringLiteral("shpSerialStatus"));
    formkit::placeTwips(shpSerialStatus, 1680, 600, 372, 372);
    shpSerialStatus->setFillColor(formkit::rgb(0, 255, 0));
    shpSerialStatus->setFillStyle(formkit::FillStyle::Solid);
    shpSerialStatus->setAccessibleName(QStringLiteral("Serial test lamp"));
    // Hollow is tested before the colour because lockSerialFrame changes only the fill style:
    // during a run the lamp still holds the colour of the last verdict.
    shpSerialStatus->setDescriber([](const formkit::Shape& lamp) {
        if (!lamp.isSolid())
            return QStringLiteral("hollow");
        switch (lamp.fillColor()) {
        case formkit::rgb(0, 255, 0):
            return QStringLiteral("green");
        case formkit::rgb(255, 0, 0):
            return QStringLiteral("red");
        default:
            return QStringLiteral("filled");
        }
    });
}

// Keeps one of the two boxes ticked and the port number in step. Ticking COM2 clears COM1; the
// signal from that, handled with index 0, finds COM1 clear and COM2 already ticked, so it too
// arrives at port 2. Unticking the only ticked box ticks the other one instead.
void MainPanel::chkCom_Click(int index)
{
    int port = 1;
    if (index == 0) {
        if (chkCom[0]->isChecked()) {
            chkCom[1]->setChecked(false);
            port = 1;
        } else {
            chkCom[1]->setChecked(true);
            port = 2;
        }
    } else {
        if (chkCom[1]->isChecked()) {
            chkCom[0]->setChecked(false);
            port = 2;
        } else {
            chkCom[0]->setChecked(true);
            port = 1;
        }
    }
    MSComm1->setPortNumber(port);
}

// The settings string reads baud rate, no parity, 8 data bits, 1 stop bit. A failure is reported
// directly, not through checkPort, since SerialPortError is caught only in btnSerial_Click.
void MainPanel::rad9600_Click()
{
    if (const auto result = MSComm1->setSettings(QStringLiteral("9600,n,8,1")); result.failed())
        reportSerialErrorOrUnwind(result);
}

void MainPanel::rad28800_Click()
{
    if (const auto result = MSComm1->setSettings(QStringLiteral("28800,n,8,1")); result.failed())
        reportSerialErrorOrUnwind(result);
}

void MainPanel::rad115200_Click()
{
    if (const auto result = MSComm1->setSettings(QStringLiteral("115200,n,8,1")); result.failed())
        reportSerialErrorOrUnwind(result);
}

// Index 0 is the Pass box, index 1 the Fail box. The Fail count only grows here, so a run detects
// Fails recorded since its start by comparing the count with its own earlier copy.
void MainPanel::recordSerialVerdict(bool pass)
{
    m_observer->verdictFound(TestObserver::Stage::Serial,
                             pass ? TestObserver::Verdict::Pass : TestObserver::Verdict::Fail);
    chkSerial[pass ? 0 : 1]->setChecked(true);
    chkSerial[pass ? 1 : 0]->setChecked(false);
    if (!pass)
        ++m_serialFailsRecorded;
}

void MainPanel::btnSerial_Click()
{
    // A run nests inside another only from code (Run All started inside a run's wait). The
    // outer run keeps its port, its loopback and its lock-out of the frame, which the outermost
    // run gives back; and a Fail that a nested run recorded stands when the outer run ends.
    ++m_serialRunsUnderWay;
    // Lowers the count on every way out, including an exception that the catch below does not
    // take.
    const auto leaving = qScopeGuard([this] { --m_serialRunsUnderWay; });

    lockSerialFrame();
    const QByteArray message = loopbackMessage();
    SerialRun run;
    // Both values are taken before the first wait lets other handlers run: the Fail count as the
    // mark to compare with, the speed so that the label, the loopback and the reports name the
    // same one.
    run.failsBefore = m_serialFailsRecorded;
    run.speed = chosenSpeed();
    lblSerialStatus->setText(QStringLiteral("Testing @ %1").arg(run.speed));
    try {
        sendThroughLoopback(run, message);
        // takeEcho finishes before judgeEcho is entered, so a failed read goes straight to the
        // catch and nothing is judged.
        judgeEcho(run, message, takeEcho());
        closeAfterRun(run);
    } catch (const SerialPortError& error) {
        endRunOnPortError(run, error.result);
    }
    // The guard has not yet counted this run out: 1 means the outermost run, 2 or more a nested
    // one, which leaves the frame locked.
    if (m_serialRunsUnderWay > 1)
        return;
    unlockSerialFrame();
}

// Hiding the port boxes keeps the operator from switching ports during a run. A nested run clears
// the verdict boxes again, so a Fail that must outlast it is held in m_serialFailsRecorded.
void MainPanel::lockSerialFrame()
{
    btnSerial->setEnabled(false);
    chkCom[0]->hide();
    chkCom[1]->hide();
    chkSerial[0]->setChecked(false);
    chkSerial[1]->setChecked(false);
    shpSerialStatus->setFillStyle(formkit::FillStyle::Transparent);
}

std::int32_t MainPanel::chosenSpeed() const
{
    if (rad9600->isChecked())
        return 9600;
    if (rad28800->isChecked())
        return 28800;
    return 115200;
}

void MainPanel::sendThroughLoopback(SerialRun& run, const QByteArray& message)
{
    if (MSComm1->isOpen()) {
        // The port of the run this one interrupted: the open fails, in the port's own
        // words, before the board's loopback is touched.
        const CallResult reopened = MSComm1->open();
        // Throws even if the open reports success, so a nested run never goes on with a port it
        // did not open. Both of its flags are still false here, so the error path leaves the outer
        // run's loopback and port alone.
        throw SerialPortError{
            reopened.failed()
                ? reopened
                : CallResult::failure(-1, "The port is held by the test already running.")};
    }
    formkit::checkOrUnwind(boardOrUnwind().StartSerialLoopback(run.speed, 255));
    // Each flag is set right after its step succeeds. If the open below fails, the loopback is
    // marked as running and gets stopped, while the port is not marked as opened and is not
    // closed.
    run.loopbackRunning = true;
    checkPort(MSComm1->open());
    run.openedHere = true;
    // Read before the write, so that the later reading can be set against it for this run's
    // traffic.
    run.countersBefore = MSComm1->lineCounters();
    checkPort(MSComm1->write(message));
    float wait = 1.0f;
    WaitSeconds(wait);
    std::int32_t echoed = 0;
    formkit::checkOrUnwind(boardOrUnwind().StopSerialLoopback(&echoed));
    run.loopbackRunning = false;
    // WaitSeconds takes its argument by reference and may lower it, so the duration is set afresh
    // for the second pause.
    wait = 1.0f;
    WaitSeconds(wait);
}

QByteArray MainPanel::takeEcho()
{
    lblSerialStatus->setText(QStringLiteral("Test Complete"));
    QByteArray received;
    checkPort(MSComm1->readAll(&received));
    return received;
}

void MainPanel::judgeEcho(const SerialRun& run, const QByteArray& message,
                          const QByteArray& received)
{
    // Line counts are reported only if there was a starting reading; if the closing one is
    // missing, a reading with a stated reason takes its place.
    if (run.countersBefore)
        m_observer->serialLineCounted(*run.countersBefore,
                                      MSComm1->lineCounters().value_or(LineCounterReading{
                                          std::nullopt, QStringLiteral("the port had closed")}),
                                      MSComm1->secondsToLastByte());
    m_observer->serialChecked(MSComm1->portNumber(), run.speed, message, received);
    // A correct echo is not enough: with failsBefore at 2, a nested run that fails raises the
    // count to 3, and this run is then recorded as a Fail too. The comparison is made before the
    // call, so it does not see this run's own Fail.
    recordSerialVerdict(received == message && m_serialFailsRecorded == run.failsBefore);
    // The colour is taken from the Pass box, so the verdict must be recorded first.
    shpSerialStatus->setFillColor(chkSerial[0]->isChecked() ? formkit::rgb(0, 255, 0)
                                                            : formkit::rgb(255, 0, 0));
    shpSerialStatus->setFillStyle(formkit::FillStyle::Solid);
}

void MainPanel::closeAfterRun(SerialRun& run)
{
    MSComm1->close();
    // Cleared before the wait, during which other handlers can run, so the record already matches
    // the closed port.
    run.openedHere = false;
    float wait = 1.0f;
    WaitSeconds(wait);
}

// Reports the error first, then undoes only what the run's flags claim, loopback before port, and
// records a Fail. If the port was found already open, neither flag is set and nothing is stopped
// or closed.
void MainPanel::endRunOnPortError(const SerialRun& run, const CallResult& error)
{
    m_observer->serialPortFailed(MSComm1->portNumber(), run.speed, error.code(),
                                 QString::fromStdString(error.description()));
    reportSerialErrorOrUnwind(error);
    if (run.loopbackRunning) {
        std::int32_t echoed = 0;
        formkit::checkOrUnwind(boardOrUnwind().StopSerialLoopback(&echoed));
    }
    if (run.openedHere)
        MSComm1->close();
    recordSerialVerdict(false);
    shpSerialStatus->setFillColor(formkit::rgb(255, 0, 0));
    shpSerialStatus->setFillStyle(formkit::FillStyle::Solid);
    lblSerialStatus->setText(QStringLiteral("Test Complete"));
}

void MainPanel::unlockSerialFrame()
{
    chkCom[0]->show();
    chkCom[1]->show();
    btnSerial->setEnabled(true);
}
