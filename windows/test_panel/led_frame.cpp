#include "windows/test_panel/main_panel.h"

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
    chkLED[0]->setChecked(false);
    chkLED[1]->setChecked(false);
    const bool before = RefreshLed();
    DriveLed(!before);
    const bool after = RefreshLed();
    m_observer->ledToggled(before, !before, after);
    m_observer->verdictFound(TestObserver::Stage::Led, after == before
                                                           ? TestObserver::Verdict::Fail
                                                           : TestObserver::Verdict::Pass);
    if (after == before) {
        chkLED[1]->setChecked(true);
        chkLED[0]->setChecked(false);
    } else {
        chkLED[0]->setChecked(true);
        chkLED[1]->setChecked(false);
    }
}
