#include "windows/test_panel/main_panel.h"

#include "kits/formkit/message_presenter.h"

#include <QRegularExpression>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

void MainPanel::chooseSpeedOrUnwind(QRadioButton* option)
{
    option->setChecked(true);
    // The option's handler ran nested in its own guard, which swallows the end of the
    // window; the sequence must not go on to touch the serial frame after it.
    m_life.stillThereOrUnwind();
}

bool MainPanel::AskBoardSerial()
{
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(m_serialPattern));
    for (;;) {
        const std::optional<QString> typed =
            m_messages->ask(this, QStringLiteral("VelmoraTestApp"),
                            QStringLiteral("Scan or type the board's serial:"), {});
        m_life.stillThereOrUnwind();
        if (!typed)
            return false;
        const QString serial = typed->trimmed();
        if (!serial.isEmpty() && (m_serialPattern.isEmpty() || pattern.match(serial).hasMatch())) {
            m_observer->boardSerialGiven(serial);
            return true;
        }
        // A mistyped or misread serial is refused; the operator scans again.
        showMessageBoxOrUnwind(QStringLiteral("VelmoraTestApp"),
                               serial.isEmpty()
                                   ? QStringLiteral("No board serial was given. Scan it again.")
                                   : QStringLiteral("\"%1\" is not a board serial of this "
                                                    "station (they match %2). Scan it again.")
                                         .arg(serial, m_serialPattern));
    }
}

void MainPanel::btnRunAll_Click()
{
    btnRunAll->setEnabled(false);
    btnKorvel->setEnabled(false);
    ClearTestStatus();

    // Two toggles leave the LED as it was; the second one's verdict is the one that stands.
    HighlightStage(frmUserLED, -1);
    btnLED_Click();
    chkLED[0]->setChecked(false);
    float ledPause = 1.0f;
    WaitSeconds(ledPause);
    btnLED_Click();
    HighlightStage(frmUserLED, 0);

    // The poll timer's ticks inside the wait move buttonTestState on.
    HighlightStage(frmUserButton, -1);
    buttonTestState = 0;
    buttonTestActive = -1;
    lblBtnTest->setText(QStringLiteral("Press User Button"));
    lblBtnTest->show();
    float buttonWait = 5.0f;
    WaitSeconds(buttonWait);
    m_observer->verdictFound(TestObserver::Stage::Button, buttonTestState == 2
                                                              ? TestObserver::Verdict::Pass
                                                              : TestObserver::Verdict::Fail);
    if (buttonTestState == 2)
        chkButton[0]->setChecked(true);
    else
        chkButton[1]->setChecked(true);
    lblBtnTest->hide();
    buttonTestActive = 0;
    float buttonSettle = 0.2f;
    WaitSeconds(buttonSettle);
    HighlightStage(frmUserButton, 0);

    // The prompt keeps whatever it last said until the monitor's next tick words it.
    HighlightStage(frmDIPSwitch, -1);
    dipTestActive = -1;
    dipTestState = 0;
    lblDIPTest->show();
    float dipWait = 20.0f;
    WaitSeconds(dipWait);
    m_observer->verdictFound(TestObserver::Stage::Dip, dipTestState == 3
                                                           ? TestObserver::Verdict::Pass
                                                           : TestObserver::Verdict::Fail);
    if (dipTestState == 3)
        chkDIP[0]->setChecked(true);
    else
        chkDIP[1]->setChecked(true);
    dipTestActive = 0;
    lblDIPTest->hide();
    float dipSettle = 0.2f;
    WaitSeconds(dipSettle);
    HighlightStage(frmDIPSwitch, 0);

    HighlightStage(frm7Segment, -1);
    btn7Seg_Click();
    HighlightStage(frm7Segment, 0);

    // Each run clears the serial pair, so a failed early run is remembered here: a later
    // passing run must not hide it.
    HighlightStage(frmSerialPort, -1);
    bool serialFailed = false;
    for (QRadioButton* speed : {rad9600, rad28800, rad115200}) {
        chooseSpeedOrUnwind(speed);
        btnSerial_Click();
        if (chkSerial[1]->isChecked())
            serialFailed = true;
    }
    if (serialFailed) {
        shpSerialStatus->setFillColor(formkit::rgb(255, 0, 0));
        recordSerialVerdict(false);
    }
    HighlightStage(frmSerialPort, 0);

    btnRunAll->setEnabled(true);
}
