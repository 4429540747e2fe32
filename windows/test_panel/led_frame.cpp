/*
 * Builds the user LED frame and runs the LED test behind its button. A click reads the LED, drives
 * it to the opposite state and reads it back; if the read-back changed and visual checks are on,
 * the operator is asked what the LED really shows. The observer is told of each stage, and the
 * verdict ends up in the two check boxes.
 */
#include "windows/test_panel/main_panel.h"

#include "kits/formkit/message_presenter.h"

#include <QCheckBox>
#include <QPushButton>

void MainPanel::buildLedFrame()
{
    frmUserLED = new formkit::Frame(QStringLiteral("User LED Test"), this);
    formkit::nameControl(frmUserLED, QStringLiteral("frmUserLED"));
    formkit::placeTwips(frmUserLED, 240, 240, 2412, 1932);

    btnLED = new QPushButton(frmUserLED);
    formkit::nameControl(btnLED, QStringLiteral("btnLED"));
    formkit::placeTwips(btnLED, 480, 480, 1572, 372);
    connect(btnLED, &QPushButton::clicked, this, [this] {
        guarded([this] { observed(TestObserver::Test::Led, [this] { btnLED_Click(); }); });
    });

    shpLED = new formkit::Shape(formkit::Shape::Kind::Circle, frmUserLED);
    formkit::nameControl(shpLED, QStringLiteral("shpLED"));
    formkit::placeTwips(shpLED, 960, 1200, 612, 492);
    shpLED->setFillColor(formkit::rgb(0, 255, 0));
    shpLED->setFillStyle(formkit::FillStyle::Solid);
    shpLED->setBorderColor(formkit::SystemColor::WindowText);
    shpLED->setAccessibleName(QStringLiteral("User LED"));
    shpLED->setDescriber([](const formkit::Shape& led) {
        return led.isSolid() ? QStringLiteral("lit") : QStringLiteral("dark");
    });
}

// Compares the operator's answer with what the board was told to show. For the LED, told must be
// lower case, "lit" or "dark"; for the display it must be upper case, since the answer is folded
// that way before comparing.
bool MainPanel::OperatorSees(TestObserver::Stage stage, const QString& told)
{
    const bool led = stage == TestObserver::Stage::Led;
    const std::optional<QString> answer =
        led ? m_messages->ask(this, QStringLiteral("VelmoraTestApp"),
                              QStringLiteral("Is the board's LED lit or dark?"),
                              {QStringLiteral("Lit"), QStringLiteral("Dark")})
            : m_messages->ask(this, QStringLiteral("VelmoraTestApp"),
                              QStringLiteral("Type the two digits the board's display shows, "
                                             "left first:"),
                              {});
    // A box closed without an answer gives an empty string, which matches neither "lit" nor "dark"
    // and so counts as a mismatch.
    QString saw = answer.value_or(QString()).trimmed();
    saw = led ? saw.toLower() : saw.toUpper();
    // The window may have gone while the box was open.
    m_life.stillThereOrUnwind();
    m_observer->operatorChecked(stage, told, saw);
    return saw == told;
}

// Returns true when the LED reads as lit, which the board reports as 0. The button's caption names
// the next action, the opposite of the present state.
bool MainPanel::RefreshLed()
{
    std::int32_t v = 0;
    formkit::checkOrUnwind(boardOrUnwind().GetLed(&v));
    if (v == 0) {
        btnLED->setText(QStringLiteral("Turn LED Off"));
        shpLED->setFillStyle(formkit::FillStyle::Solid);
        return true;
    }
    btnLED->setText(QStringLiteral("Turn LED On"));
    shpLED->setFillStyle(formkit::FillStyle::Transparent);
    return false;
}

void MainPanel::DriveLed(bool on)
{
    formkit::checkOrUnwind(boardOrUnwind().SetLed(on ? 0 : 1));
    RefreshLed();
}

void MainPanel::btnLED_Click()
{
    // Both boxes are cleared before the board is touched, so an unwind partway leaves no earlier
    // verdict showing.
    chkLED[0]->setChecked(false);
    chkLED[1]->setChecked(false);
    const bool before = RefreshLed();
    DriveLed(!before);
    // The verdict rests on a fresh read, not on the value written. From dark, before is false and
    // 0 is written; after must then be true. If it is still false, the test fails without asking
    // the operator.
    const bool after = RefreshLed();
    m_observer->ledToggled(before, !before, after);
    // The read-back passing, a person confirms what the LED really does.
    const bool seen = after == before || !m_visualChecks ||
                      OperatorSees(TestObserver::Stage::Led,
                                   !before ? QStringLiteral("lit") : QStringLiteral("dark"));
    const bool failed = after == before || !seen;
    m_observer->verdictFound(TestObserver::Stage::Led,
                             failed ? TestObserver::Verdict::Fail : TestObserver::Verdict::Pass);
    if (failed) {
        chkLED[1]->setChecked(true);
        chkLED[0]->setChecked(false);
    } else {
        chkLED[0]->setChecked(true);
        chkLED[1]->setChecked(false);
    }
}
