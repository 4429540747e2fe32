/*
 * Builds the user button and DIP switch frames of the main panel, then keeps both pictures in step
 * with the board on a timer tick. The build methods create the shapes and labels that the poll
 * methods show, hide and relabel, so both frames must exist before the first tick. Each poll reads
 * the board, redraws from that one reading and, while its test is active, may move the test's
 * state number forward by one step. The poll methods never move a state back or reset it.
 */
#include "windows/test_panel/main_panel.h"

namespace {

QFont promptFont()
{
    QFont font = formkit::makeFont(QStringLiteral("MS Sans Serif"), 12, true);
    // The stand-in face runs wider than the narrow bitmap face the prompts were sized for;
    // narrowed a little, the longest prompt fits its label at the given size.
    font.setStretch(90);
    return font;
}

} // namespace

void MainPanel::buildButtonFrame()
{
    frmUserButton = new formkit::Frame(QStringLiteral("User Button Test"), this);
    formkit::nameControl(frmUserButton, QStringLiteral("frmUserButton"));
    formkit::placeTwips(frmUserButton, 2880, 240, 2412, 1932);

    lblBtnTest = new formkit::Label(QStringLiteral("Press User Button"), frmUserButton);
    formkit::nameControl(lblBtnTest, QStringLiteral("lblBtnTest"));
    formkit::placeTwips(lblBtnTest, 0, 240, 2412, 372);
    lblBtnTest->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblBtnTest->setFont(promptFont());
    lblBtnTest->setBackColor(formkit::SystemColor::InfoBackground);
    lblBtnTest->hide();

    Label1 = new formkit::Label(QStringLiteral("Button State on Board"), frmUserButton);
    formkit::nameControl(Label1, QStringLiteral("Label1"));
    formkit::placeTwips(Label1, 360, 1560, 1812, 252);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    shpBtnUp = new formkit::Shape(formkit::Shape::Kind::Rectangle, frmUserButton);
    formkit::nameControl(shpBtnUp, QStringLiteral("shpBtnUp"));
    formkit::placeTwips(shpBtnUp, 840, 720, 732, 492);
    shpBtnUp->setFillColor(formkit::rgb(0, 0, 0));
    shpBtnUp->setFillStyle(formkit::FillStyle::Solid);
    shpBtnUp->setAccessibleName(QStringLiteral("User button cap, raised"));

    // The lower cap has the raised cap's left edge, width and bottom (720 + 492 = 960 + 252 =
    // 1212). PollUserButton leaves it visible, so hiding shpBtnUp alone makes the button look
    // pressed.
    shpBtnDown = new formkit::Shape(formkit::Shape::Kind::Rectangle, frmUserButton);
    formkit::nameControl(shpBtnDown, QStringLiteral("shpBtnDown"));
    formkit::placeTwips(shpBtnDown, 840, 960, 732, 252);
    shpBtnDown->setFillColor(formkit::rgb(0, 0, 0));
    shpBtnDown->setFillStyle(formkit::FillStyle::Solid);
    shpBtnDown->setAccessibleName(QStringLiteral("User button"));

    lnBase = new formkit::Line(600, 1200, 1800, 1200, frmUserButton);
    formkit::nameControl(lnBase, QStringLiteral("lnBase"));
    lnBase->setBorderWidth(2);
    lnBase->setAccessibleName(QStringLiteral("Board surface under the user button"));
}

void MainPanel::buildDipFrame()
{
    frmDIPSwitch = new formkit::Frame(QStringLiteral("DIP Switch Test"), this);
    formkit::nameControl(frmDIPSwitch, QStringLiteral("frmDIPSwitch"));
    formkit::placeTwips(frmDIPSwitch, 5520, 240, 2892, 1932);

    lblDIPTest = new formkit::Label(QStringLiteral("Set all switches ON"), frmDIPSwitch);
    formkit::nameControl(lblDIPTest, QStringLiteral("lblDIPTest"));
    formkit::placeTwips(lblDIPTest, 120, 240, 2652, 372);
    lblDIPTest->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblDIPTest->setFont(promptFont());
    lblDIPTest->setBackColor(formkit::SystemColor::InfoBackground);
    lblDIPTest->hide();

    // Laid out back to front: the body, then the slots and knobs drawn over it.
    shpDIP = new formkit::Shape(formkit::Shape::Kind::Rectangle, frmDIPSwitch);
    formkit::nameControl(shpDIP, QStringLiteral("shpDIP"));
    formkit::placeTwips(shpDIP, 480, 600, 2052, 852);
    shpDIP->setFillColor(formkit::rgb(224, 224, 224));
    shpDIP->setFillStyle(formkit::FillStyle::Solid);
    shpDIP->setAccessibleName(QStringLiteral("DIP switch body"));

    for (int i = 0; i < 8; ++i) {
        auto* slot = new formkit::Line(670 + 240 * i, 720, 670 + 240 * i, 1320, frmDIPSwitch);
        formkit::nameControl(slot, QStringLiteral("Line1"), i);
        slot->setBorderWidth(2);
        // The slot stands for its switch; its value is ON or OFF once the switches are read.
        slot->setAccessibleName(QStringLiteral("DIP switch %1").arg(i + 1));
        Line1.add(slot);
    }

    for (int j = 0; j < 8; ++j) {
        for (const int top : {720, 1200}) {
            auto* knob = new formkit::Shape(formkit::Shape::Kind::Rectangle, frmDIPSwitch);
            formkit::nameControl(knob, QStringLiteral("shpDIPSwitch"), shpDIPSwitch.count());
            // Knobs are laid from the right: j = 0 stands at 2280 for switch 8, j = 7 at 2280 -
            // 1680 = 600 for switch 1. At 132 wide, that last knob has its centre at 666, over the
            // slot drawn at 670.
            formkit::placeTwips(knob, 2280 - 240 * j, top, 132, 132);
            knob->setFillColor(formkit::rgb(0, 0, 0));
            knob->setFillStyle(formkit::FillStyle::Solid);
            knob->setAccessibleName(
                QStringLiteral("DIP switch %1 knob in the %2 position")
                    .arg(8 - j)
                    .arg(top == 720 ? QStringLiteral("ON") : QStringLiteral("OFF")));
            // The order of adding is relied on: PollDipSwitches takes index 2 * j as the ON knob
            // and 2 * j + 1 as the OFF knob.
            shpDIPSwitch.add(knob);
        }
    }

    Label3 = new formkit::Label(QStringLiteral("On"), frmDIPSwitch);
    formkit::nameControl(Label3, QStringLiteral("Label3"));
    formkit::placeTwips(Label3, 120, 720, 252, 252);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignTop);

    Label2 = new formkit::Label(QStringLiteral("Off"), frmDIPSwitch);
    formkit::nameControl(Label2, QStringLiteral("Label2"));
    formkit::placeTwips(Label2, 120, 1200, 252, 252);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignTop);

    for (int j = 0; j < 8; ++j) {
        auto* number = new formkit::Label(QString::number(8 - j), frmDIPSwitch);
        formkit::nameControl(number, QStringLiteral("Label13"), j);
        formkit::placeTwips(number, 2280 - 240 * j, 1560, 132, 252);
        number->setFont(formkit::makeFont(QStringLiteral("MS Sans Serif"), 7.8, true));
        Label13.add(number);
    }
}

// Returns whether this reading found the button down, whatever the state of the test. The board
// reports 0 for pressed; any other value is drawn as released.
bool MainPanel::PollUserButton()
{
    std::int32_t v = 0;
    formkit::checkOrUnwind(boardOrUnwind().GetUserButton(&v));
    bool pressed = false;
    if (v == 0) {
        shpBtnUp->hide();
        lblBtnTest->setText(QStringLiteral("Release Button"));
        pressed = true;
    } else {
        shpBtnUp->show();
        lblBtnTest->setText(QStringLiteral("Press User Button"));
    }
    // The state is described on the lower cap because the raised one is hidden while the button is
    // pressed.
    shpBtnDown->setAccessibleDescription(pressed ? QStringLiteral("pressed")
                                                 : QStringLiteral("released"));
    if (buttonTestActive != 0) {
        // The test needs a press and then a release, seen in separate polls: 0 goes to 1 on a
        // pressed reading, and 1 goes to 2 on a later reading of exactly 1. A button that is up
        // when the test starts leaves the state at 0.
        if (buttonTestState == 0 && v == 0)
            buttonTestState = 1;
        else if (buttonTestState == 1 && v == 1)
            buttonTestState = 2;
    }
    return pressed;
}

// Redraws the switches on every call, but touches the prompt and the test state only while the DIP
// test is active.
void MainPanel::PollDipSwitches()
{
    int onCount = 0;
    int offCount = 0;
    std::int32_t v = 0;
    formkit::checkOrUnwind(boardOrUnwind().GetDipSwitches(&v));
    // The lowest bit belongs to switch 1 and goes to dipOn[7], matching the right-to-left order of
    // the knobs. A clear bit means ON, stored as -1. With the low byte 0xFE, only bit 0 is clear:
    // dipOn[7] becomes -1, onCount is 1 and offCount is 7.
    for (int j = 7; j >= 0; --j) {
        if ((v & 1) == 0) {
            dipOn[static_cast<std::size_t>(j)] = -1;
            ++onCount;
        } else {
            dipOn[static_cast<std::size_t>(j)] = 0;
            ++offCount;
        }
        v >>= 1; // arithmetic: a negative value keeps its two's-complement bits
    }
    for (int j = 0; j < 8; ++j) {
        const bool on = dipOn[static_cast<std::size_t>(j)] != 0;
        if (on) {
            shpDIPSwitch[2 * j]->show();
            shpDIPSwitch[2 * j + 1]->hide();
        } else {
            shpDIPSwitch[2 * j]->hide();
            shpDIPSwitch[2 * j + 1]->show();
        }
        // Slots were added left to right and knobs right to left, hence the mirrored index: j = 7
        // is switch 1, whose slot is Line1[0].
        Line1[7 - j]->setAccessibleDescription(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    }
    if (dipTestActive == 0)
        return;
    // The prompt names the goal of the state this call began in; the next goal shows one
    // tick after this one is reached.
    switch (dipTestState) {
    case 0:
        lblDIPTest->setText(QStringLiteral("Set all switches ON"));
        // All eight must agree in a single reading. The states ask for ON, OFF, then ON again, so
        // switches already ON at the start pass the first step at once but must still be moved
        // both ways to reach 3.
        if (onCount == 8)
            dipTestState = 1;
        break;
    case 1:
        lblDIPTest->setText(QStringLiteral("Set all switches OFF"));
        if (offCount == 8)
            dipTestState = 2;
        break;
    case 2:
        lblDIPTest->setText(QStringLiteral("Set all switches ON"));
        if (onCount == 8)
            dipTestState = 3;
        break;
    // At 3 the sequence is complete, and further polls leave the prompt and the state alone.
    default:
        break;
    }
}

void MainPanel::timerButtonPoll_Timer()
{
    // The button is read first; should that read unwind, the switches keep their last picture for
    // this tick.
    PollUserButton();
    PollDipSwitches();
}
