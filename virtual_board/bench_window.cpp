/*
 * Draws a card with an LED, two seven-segment digits, a push-button and eight slide switches, and
 * sets cable and fault controls below it. Input runs in a loop: a click or key calls a setter on
 * the BoardModel or the SerialCable, their changed signals run BenchWindow::refresh(), and
 * refresh() copies the state back into the widgets. BoardView and BoardShade read those two
 * objects while painting, so both must outlive the window. While refresh() sets a control it
 * blocks that control's signals, so that the copy does not come back as a new command.
 */
#include "bench_window.h"

#include "board_model.h"
#include "formkit/units.h"
#include "serial_cable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace virtualboard {

namespace {

const QColor kPcbGreen(0x1F, 0x5E, 0x33);
const QColor kPcbEdge(0x14, 0x42, 0x23);
const QColor kSilkscreen(0xF2, 0xF2, 0xE8);
const QColor kGold(0xD4, 0xAF, 0x37);
const QColor kChip(0x1C, 0x1C, 0x1E);

// The parts' places on the card, in the board view's pixels.
const QPoint kLedAt(64, 86);
const QPoint kDigitsAt(136, 70);
// From the left edge of one digit to the left edge of the next: the second digit starts at x = 136
// + 50 = 186.
const int kDigitPitch = 50;
const QPoint kButtonAt(286, 82);
const QPoint kSwitchesAt(350, 72);
const int kSwitchPitch = 20;
const QRect kPcb(10, 10, 520, 262);
// Flush with the card's right edge: 500 + 30 and 10 + 520 both give 530. Moving or widening kPcb
// means moving this too.
const QRect kConnector(500, 168, 30, 64);

// Segments a..g for 0..F, bit 0 = a.
constexpr std::array<int, 16> kGlyphs{0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                                      0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};

// Leaves the painter's pen in the silkscreen colour, so a shape drawn after a label has to set its
// own pen first, or it gets a pale outline.
void drawSilk(QPainter& p, const QRect& r, const QString& text, int flags = Qt::AlignCenter)
{
    p.setPen(kSilkscreen);
    p.drawText(r, flags, text);
}

void drawChip(QPainter& p, const QRect& body, const QString& marking)
{
    p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
    // Pins stand every 8 pixels, starting 6 in from the left and stopping short of the right
    // corner. A body 80 wide with its left edge at 186 has right() = 265, so x runs 192, 200, ...
    // 256: nine pins on each long side.
    for (int x = body.left() + 6; x < body.right() - 2; x += 8) {
        p.drawLine(x, body.top() - 4, x, body.top());
        p.drawLine(x, body.bottom(), x, body.bottom() + 4);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kChip);
    p.drawRect(body);
    p.setPen(QColor(0xC8, 0xC8, 0xC8));
    p.drawText(body, Qt::AlignCenter, marking);
}

} // namespace

// Gives the segment mask for one hexadecimal digit. A value outside 0 to 15, such as -1 or 16,
// gives 0, which leaves the digit dark and also keeps the table lookup within its bounds.
int segmentsFor(std::int32_t value)
{
    if (value < 0 || value > 15)
        return 0;
    return kGlyphs[std::size_t(value)];
}

// --- LedView

LedView::LedView(QWidget* parent) : QWidget(parent)
{
    // Mouse events go through to the board view below, as the LED is only an indicator.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

// refresh() calls this on every change of the board or cable, whatever changed, so an unchanged
// state returns early and costs no repaint.
void LedView::setLit(bool lit)
{
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

void LedView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2 pixel margin keeps the outline and its smoothed edge inside the widget, where they
    // would otherwise be clipped.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (m_lit) {
        QRadialGradient glow(r.center(), r.width() / 2);
        glow.setColorAt(0, QColor(255, 240, 200));
        glow.setColorAt(0.45, QColor(255, 40, 30));
        glow.setColorAt(1, QColor(170, 0, 0));
        p.setBrush(glow);
    } else {
        p.setBrush(QColor(90, 20, 20));
    }
    p.setPen(QPen(QColor(40, 0, 0), 1));
    p.drawEllipse(r);
}

// --- SevenSegmentView

SevenSegmentView::SevenSegmentView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

// Takes any number; the range is not checked here, and one that is no hexadecimal digit is kept as
// it is. Only a real change asks for a repaint.
void SevenSegmentView::setValue(std::int32_t value)
{
    if (m_value == value)
        return;
    m_value = value;
    update();
}

void SevenSegmentView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0x10, 0x10, 0x10));
    // The order is the bit order of the mask: top, upper right, lower right, bottom, lower left,
    // upper left, middle. Bar k is lit by bit k, so reordering the bars would scramble the digits.
    const std::array<QRectF, 7> bars{
        QRectF(11, 6, 22, 5), QRectF(33, 10, 5, 25), QRectF(33, 38, 5, 25), QRectF(11, 62, 22, 5),
        QRectF(6, 38, 5, 25), QRectF(6, 10, 5, 25),  QRectF(11, 34, 22, 5)};
    const int lit = litSegments();
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 7; ++k) {
        // An unlit segment is painted in dark red instead of being left out, so the shape of the
        // digit stays visible on the black ground.
        p.setBrush((lit >> k) & 1 ? QColor(255, 36, 24) : QColor(0x3A, 0x0E, 0x0C));
        p.drawRoundedRect(bars[std::size_t(k)], 2, 2);
    }
}

// --- PushButtonCap

PushButtonCap::PushButtonCap(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    resize(sizeHint());
    // Both signals lead to the same slot, which reads isDown() itself. Dragging the mouse off the
    // cap while holding it also emits released, so the board's button is let go then too.
    connect(this, &QAbstractButton::pressed, this, &PushButtonCap::follow);
    connect(this, &QAbstractButton::released, this, &PushButtonCap::follow);
}

// Sets how the cap is drawn, from the board's state and not from isDown(). The cap therefore moves
// when refresh() reports the press back, and it also shows a press that did not come from this
// widget.
void PushButtonCap::setShownPressed(bool pressed)
{
    if (m_shownPressed == pressed)
        return;
    m_shownPressed = pressed;
    update();
}

// Announces a change of the held state once. m_held is the last state sent out, so several events
// that report the same release lead to a single heldChanged(false).
void PushButtonCap::follow()
{
    if (m_held == isDown())
        return;
    m_held = isDown();
    emit heldChanged(m_held);
}

void PushButtonCap::focusOutEvent(QFocusEvent* event)
{
    // QAbstractButton lets go of a button held by Space without saying so.
    QAbstractButton::focusOutEvent(event);
    // Has to come after the base class call, which clears the down state that follow() reads. If
    // the base class has already emitted released, m_held is up to date and this does nothing.
    follow();
}

void PushButtonCap::hideEvent(QHideEvent* event)
{
    // setDown() emits neither pressed nor released, so follow() has to pass the release on.
    // Without the two calls, hiding the window during a press would leave the board's button held.
    setDown(false);
    follow();
    QAbstractButton::hideEvent(event);
}

void PushButtonCap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(QColor(0x2A, 0x2A, 0x2A));
    p.drawRoundedRect(body, 4, 4);
    // Pressed, the cap is 3 pixels smaller on every side and darker, so that it looks pushed in.
    const qreal inset = m_shownPressed ? 10 : 7;
    const QRectF cap = body.adjusted(inset, inset, -inset, -inset);
    p.setBrush(m_shownPressed ? QColor(0x80, 0x10, 0x10) : QColor(0xD0, 0x28, 0x20));
    p.setPen(QPen(QColor(0x50, 0x00, 0x00), 1));
    p.drawEllipse(cap);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kSilkscreen, 1, Qt::DotLine));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
}

// --- DipSwitchView

DipSwitchView::DipSwitchView(int number, QWidget* parent)
    : QAbstractButton(parent), m_number(number)
{
    // Being checkable, the switch flips its own state on a click and emits toggled, which
    // BenchWindow passes to the board. Checked means on.
    setCheckable(true);
    // Clicking a switch leaves the focus on the push-button, so Space still presses it.
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

void DipSwitchView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect slot = rect().adjusted(3, 2, -3, -2);
    p.fillRect(slot, QColor(0x30, 0x30, 0x30));
    // Just under half the slot, so the two positions do not overlap. For a slot 20 high, h is 8:
    // on fills the rows top + 1 to top + 8, off the rows bottom - 8 to bottom - 1. On is the upper
    // position, towards the ON print on the housing.
    const int h = slot.height() / 2 - 2;
    const QRect slider = isChecked()
                             ? QRect(slot.left() + 1, slot.top() + 1, slot.width() - 2, h)
                             : QRect(slot.left() + 1, slot.bottom() - h, slot.width() - 2, h);
    p.fillRect(slider, QColor(0xF4, 0xF4, 0xF0));
}

// --- BoardView

BoardView::BoardView(const BoardModel& board, const SerialCable& cable, QWidget* parent)
    : QWidget(parent), m_board(board), m_cable(cable)
{
    // The parts are placed at fixed pixel positions, so the view must not be stretched or shrunk
    // by the layout. BoardShade also relies on this, as its geometry is set only once.
    setFixedSize(sizeHint());
}

// Paints from back to front, and the order matters: the card covers the upper ends of the gold
// contacts, and the labels and chips go on top of the card. The LED, digits, button and switches
// are child widgets that paint themselves over this picture.
void BoardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());

    // The card and its PCI edge.
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    for (int x = 130; x < 420; x += 7)
        p.drawRect(x, kPcb.bottom() - 2, 4, 20);
    p.setBrush(kPcbGreen);
    p.setPen(QPen(kPcbEdge, 2));
    p.drawRoundedRect(kPcb, 6, 6);
    p.setBrush(QColor(0xC0, 0xC0, 0xB0));
    p.setPen(Qt::NoPen);
    for (const QPoint& hole : {QPoint(24, 24), QPoint(516, 24), QPoint(24, 258)})
        p.drawEllipse(hole, 5, 5);

    QFont silk = font();
    silk.setPointSizeF(7.5);
    silk.setBold(true);
    p.setFont(silk);
    drawSilk(p, QRect(40, 16, 440, 18), QStringLiteral("VELMORA PCI DEVELOPMENT BOARD"));

    drawSilk(p, QRect(kLedAt.x() - 20, kLedAt.y() + 26, 62, 14), QStringLiteral("LED1 USER"));

    // Frames both digits with a margin of 8 pixels: one pitch of 50, one digit width of 44 and two
    // margins make 110 across. A changed digit size has to be carried over here by hand.
    const QRect bezel(kDigitsAt.x() - 8, kDigitsAt.y() - 8, kDigitPitch + 44 + 16, 72 + 16);
    p.setBrush(QColor(0x08, 0x08, 0x08));
    p.setPen(Qt::NoPen);
    p.drawRect(bezel);
    drawSilk(p, QRect(bezel.left(), bezel.bottom() + 4, bezel.width(), 14),
             QStringLiteral("DISP1"));

    drawSilk(p, QRect(kButtonAt.x() - 10, kButtonAt.y() + 50, 66, 14), QStringLiteral("SW2 USER"));

    // Starts 16 pixels above the switches to leave a line for the ON print, and is as wide as
    // eight pitches plus 14, which is 174.
    const QRect housing(kSwitchesAt.x() - 8, kSwitchesAt.y() - 16, 8 * kSwitchPitch + 14, 64);
    p.setBrush(QColor(0xB0, 0x1E, 0x1E));
    p.setPen(Qt::NoPen);
    p.drawRect(housing);
    p.setPen(Qt::white);
    p.drawText(QRect(housing.left() + 4, housing.top() + 1, 30, 14), Qt::AlignLeft,
               QStringLiteral("ON"));
    for (int n = 1; n <= 8; ++n)
        drawSilk(p, QRect(kSwitchesAt.x() + (n - 1) * kSwitchPitch, housing.bottom() + 2, 18, 14),
                 QString::number(n));
    drawSilk(p, QRect(housing.left(), housing.bottom() + 16, housing.width(), 14),
             QStringLiteral("SW1 DIP"));

    drawChip(p, QRect(60, 170, 96, 80), QStringLiteral("FPGA"));
    drawChip(p, QRect(186, 180, 80, 44), QStringLiteral("SDRAM"));
    drawChip(p, QRect(290, 180, 80, 44), QStringLiteral("SDRAM"));

    // The serial connector on the card's edge, and the cable when it is plugged.
    p.setBrush(QColor(0xA8, 0xA8, 0xB0));
    p.setPen(QPen(QColor(0x60, 0x60, 0x68), 1));
    p.drawRect(kConnector);
    drawSilk(p, QRect(kConnector.left() - 60, kConnector.bottom() + 4, 90, 14),
             QStringLiteral("J1 SERIAL"), Qt::AlignRight);
    // Port 0 means unplugged, and then only the bare connector is drawn. Otherwise the plug sits
    // on the connector's right edge, the cable runs on to the edge of the view, and the port's
    // name stands above it.
    if (m_cable.port() != 0) {
        p.setBrush(QColor(0x40, 0x40, 0x48));
        p.drawRect(kConnector.right(), kConnector.top() + 8, 14, kConnector.height() - 16);
        p.setPen(QPen(QColor(0x40, 0x40, 0x48), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(kConnector.right() + 14, kConnector.center().y(), width(),
                   kConnector.center().y());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(kConnector.right() + 14, kConnector.top() + 2,
                         width() - kConnector.right() - 14, 14),
                   Qt::AlignCenter, QStringLiteral("COM%1").arg(m_cable.port()));
    }
}

// --- BoardShade

BoardShade::BoardShade(const BoardModel& board, QWidget* parent) : QWidget(parent), m_board(board)
{
    // A card out of its slot can still be handled.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Paints nothing while the board is reachable, which leaves the card in full view. Otherwise a
// translucent sheet dims the whole card and names the reason; being pulled is named first, and any
// other cause reads as not in the PC.
void BoardShade::paintEvent(QPaintEvent*)
{
    if (m_board.isReachable())
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0, 0xB8));
    QFont big = font();
    big.setPointSize(14);
    big.setBold(true);
    p.setFont(big);
    p.setPen(QColor(0x30, 0x30, 0x30));
    p.drawText(rect(), Qt::AlignCenter,
               m_board.isPulled() ? QStringLiteral("Pulled from its slot")
                                  : QStringLiteral("Not in the PC"));
}

// --- BenchWindow

BenchWindow::BenchWindow(BoardModel& board, SerialCable& cable, QWidget* parent)
    : QWidget(parent, Qt::Window), m_board(board), m_cable(cable)
{
    setObjectName(QStringLiteral("BenchWindow"));
    setWindowTitle(QStringLiteral("Virtual Velmora Board"));
    // Showing the bench does not take the keyboard focus away from the window the user is working
    // in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The program ends with its own window, whether or not the bench is still open.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_view = new BoardView(board, cable, this);
    formkit::nameControl(m_view, QStringLiteral("picBoard"));

    m_led = new LedView(m_view);
    m_led->move(kLedAt);
    formkit::nameControl(m_led, QStringLiteral("shpLed"));

    for (int d = 0; d < 2; ++d) {
        auto* digit = new SevenSegmentView(m_view);
        digit->move(kDigitsAt + QPoint(d * kDigitPitch, 0));
        formkit::nameControl(digit, QStringLiteral("digit"), d);
        m_digits[std::size_t(d)] = digit;
    }

    m_button = new PushButtonCap(m_view);
    m_button->move(kButtonAt);
    m_button->setToolTip(QStringLiteral("Hold down with the mouse, or with Space"));
    formkit::nameControl(m_button, QStringLiteral("btnUser"));
    // Only the board is told here. The cap's look follows later through refresh(), so the picture
    // shows what the board holds.
    connect(m_button, &PushButtonCap::heldChanged, this,
            [this](bool held) { m_board.setButtonPressed(held); });

    // Switches are numbered 1 to 8 towards the board and in their tooltips, but stored from index
    // 0: switch 8 is m_switches[7].
    for (int n = 1; n <= 8; ++n) {
        auto* slide = new DipSwitchView(n, m_view);
        slide->move(kSwitchesAt + QPoint((n - 1) * kSwitchPitch, 0));
        slide->setToolTip(QStringLiteral("Switch %1: click, or press %1").arg(n));
        formkit::nameControl(slide, QStringLiteral("dipSwitch"), n);
        connect(slide, &QAbstractButton::toggled, this,
                [this, n](bool on) { m_board.setSwitchOn(n, on); });
        m_switches[std::size_t(n - 1)] = slide;
    }

    m_shade = new BoardShade(board, m_view);
    // Covers the whole card. The view already has its final, fixed size here, so no later resize
    // has to be followed.
    m_shade->setGeometry(m_view->rect());
    m_shade->raise();
    formkit::nameControl(m_shade, QStringLiteral("shpShade"));

    auto* controls = new QHBoxLayout;
    controls->addWidget(buildCablePanel(), 1);
    controls->addWidget(buildFaultPanel(), 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 0, Qt::AlignHCenter);
    layout->addLayout(controls);
    // Holds the window at the size its content asks for: the user cannot resize it, and it adapts
    // when a label's text needs more room.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected only now because refresh() uses every widget made above, the two panels included.
    // The direct call after it loads the state that the board and cable already have.
    connect(&board, &BoardModel::changed, this, &BenchWindow::refresh);
    connect(&cable, &SerialCable::changed, this, &BenchWindow::refresh);
    refresh();
    // Space works the push-button as soon as the window is active, and the switches refuse the
    // focus so that clicking them does not take it away.
    m_button->setFocus();
}

// Returns a frame without a parent. The caller has to put it into the window's layout, which then
// gives it its parent and so its owner.
QWidget* BenchWindow::buildCablePanel()
{
    auto* frame = new QGroupBox(QStringLiteral("Serial cable"));
    formkit::nameControl(frame, QStringLiteral("frmCable"));
    auto* layout = new QVBoxLayout(frame);
    const std::array<QString, 3> captions{QStringLiteral("Unplugged"), QStringLiteral("In COM1"),
                                          QStringLiteral("In COM2")};
    const std::array<QString, 3> names{QStringLiteral("radUnplugged"), QStringLiteral("radCom1"),
                                       QStringLiteral("radCom2")};
    // The order on screen, with unplugged last. The port itself is the index into captions, names
    // and m_plug, so refresh() can find a button by its port.
    for (int port : {1, 2, 0}) {
        auto* choice = new QRadioButton(captions[std::size_t(port)]);
        formkit::nameControl(choice, names[std::size_t(port)]);
        connect(choice, &QRadioButton::toggled, this, [this, port](bool chosen) {
            // Choosing one button also unchecks another, which emits toggled(false). Only the
            // newly chosen one may act, or a single click would plug the cable twice.
            if (chosen)
                m_cable.plug(port);
        });
        layout->addWidget(choice);
        m_plug[std::size_t(port)] = choice;
    }
    m_cableState = new QLabel;
    m_cableState->setWordWrap(true);
    formkit::nameControl(m_cableState, QStringLiteral("lblCable"));
    m_loopbackState = new QLabel;
    formkit::nameControl(m_loopbackState, QStringLiteral("lblLoopback"));
    layout->addWidget(m_cableState);
    layout->addWidget(m_loopbackState);
    layout->addStretch();
    return frame;
}

// Each control hands its new value straight to the board and keeps no setting of its own. Like the
// cable panel, the frame is returned without a parent.
QWidget* BenchWindow::buildFaultPanel()
{
    auto* frame = new QGroupBox(QStringLiteral("Faults"));
    formkit::nameControl(frame, QStringLiteral("frmFaults"));
    auto* layout = new QVBoxLayout(frame);

    m_ledStuck = new QCheckBox(QStringLiteral("LED stuck"));
    formkit::nameControl(m_ledStuck, QStringLiteral("chkLedStuck"));
    connect(m_ledStuck, &QCheckBox::toggled, this, [this](bool on) { m_board.setLedStuck(on); });
    layout->addWidget(m_ledStuck);

    auto* digitRow = new QHBoxLayout;
    m_digitDropsBit = new QCheckBox(QStringLiteral("Display drops a bit of the"));
    formkit::nameControl(m_digitDropsBit, QStringLiteral("chkDigitDropsBit"));
    connect(m_digitDropsBit, &QCheckBox::toggled, this,
            [this](bool on) { m_board.setDigitDropsBit(on); });
    m_dropDigit = new QComboBox;
    // Filled before the connection is made: the first item moves the current index from -1 to 0,
    // and a connected slot would write that 0 into the board before refresh() has read its
    // setting. Index 0 is the left digit, as in m_digits.
    m_dropDigit->addItems({QStringLiteral("left digit"), QStringLiteral("right digit")});
    formkit::nameControl(m_dropDigit, QStringLiteral("cboDropDigit"));
    connect(m_dropDigit, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_board.setDropDigit(index); });
    auto* bitLabel = new QLabel(QStringLiteral("bit"));
    formkit::nameControl(bitLabel, QStringLiteral("lblDropBit"));
    m_dropBit = new QSpinBox;
    // A hexadecimal digit has four bits, 0 being the lowest.
    m_dropBit->setRange(0, 3);
    formkit::nameControl(m_dropBit, QStringLiteral("spnDropBit"));
    connect(m_dropBit, &QSpinBox::valueChanged, this, [this](int bit) { m_board.setDropBit(bit); });
    digitRow->addWidget(m_digitDropsBit);
    digitRow->addWidget(m_dropDigit);
    digitRow->addWidget(bitLabel);
    digitRow->addWidget(m_dropBit);
    digitRow->addStretch();
    layout->addLayout(digitRow);

    auto* line = new QGroupBox(QStringLiteral("On each echoed message the line"));
    formkit::nameControl(line, QStringLiteral("frmLine"));
    auto* lineLayout = new QHBoxLayout(line);
    using Fault = BoardModel::LineFault;
    // The order must match the numeric values of LineFault, because refresh() compares a button's
    // index with the value of the board's fault.
    const std::array<std::pair<Fault, const char*>, 4> faults{{{Fault::None, "does nothing"},
                                                               {Fault::LoseByte, "loses a byte"},
                                                               {Fault::AlterByte, "alters a byte"},
                                                               {Fault::AddByte, "adds a byte"}}};
    const std::array<QString, 4> names{QStringLiteral("radLineOk"), QStringLiteral("radLineLoses"),
                                       QStringLiteral("radLineAlters"),
                                       QStringLiteral("radLineAdds")};
    for (std::size_t i = 0; i < faults.size(); ++i) {
        auto* choice = new QRadioButton(QString::fromLatin1(faults[i].second));
        formkit::nameControl(choice, names[i]);
        const Fault fault = faults[i].first;
        connect(choice, &QRadioButton::toggled, this, [this, fault](bool chosen) {
            if (chosen)
                m_board.setLineFault(fault);
        });
        lineLayout->addWidget(choice);
        m_lineFault[i] = choice;
    }
    layout->addWidget(line);

    m_neverStarts = new QCheckBox(QStringLiteral("Loopback never starts"));
    formkit::nameControl(m_neverStarts, QStringLiteral("chkLoopbackNeverStarts"));
    connect(m_neverStarts, &QCheckBox::toggled, this,
            [this](bool on) { m_board.setLoopbackNeverStarts(on); });
    layout->addWidget(m_neverStarts);

    m_pulled = new QCheckBox(QStringLiteral("Pull the board from its slot"));
    formkit::nameControl(m_pulled, QStringLiteral("chkBoardPulled"));
    connect(m_pulled, &QCheckBox::toggled, this, [this](bool on) { m_board.setPulled(on); });
    layout->addWidget(m_pulled);
    return frame;
}

// Copies the whole state each time instead of tracking what changed, so it may be called at any
// moment and repeatedly. The signals are blocked for each control as it is set; otherwise its slot
// would call the board again from inside the board's own changed signal.
void BenchWindow::refresh()
{
    m_led->setLit(m_board.isLedLit());
    for (int d = 0; d < 2; ++d)
        m_digits[std::size_t(d)]->setValue(m_board.digit(d));
    m_button->setShownPressed(m_board.isButtonPressed());
    for (DipSwitchView* slide : m_switches) {
        const QSignalBlocker quiet(slide);
        slide->setChecked(m_board.isSwitchOn(slide->number()));
        slide->update();
    }

    for (QRadioButton* choice : m_plug) {
        const QSignalBlocker quiet(choice);
        // port() must be 0, 1 or 2 to index m_plug. Qt ignores unchecking the chosen button of an
        // exclusive group, so going from COM1 to COM2 clears COM1 only when COM2 is checked.
        // COM1's signals are no longer blocked by then, but its slot ignores toggled(false).
        choice->setChecked(choice == m_plug[std::size_t(m_cable.port())]);
    }
    if (!m_cable.isValid())
        m_cableState->setText(QStringLiteral("No cable: %1").arg(m_cable.errorString()));
    else
        m_cableState->setText(QStringLiteral("PC end %1").arg(m_cable.pcEndPath()));
    const BoardUart& uart = m_board.uart();
    if (!uart.isLooping())
        m_loopbackState->setText(QStringLiteral("Loopback off"));
    else
        m_loopbackState->setText(QStringLiteral("Loopback at %1 baud, mask 0x%2")
                                     .arg(uart.baud())
                                     .arg(QString::number(uart.mask(), 16)
                                              .toUpper()
                                              .rightJustified(2, QLatin1Char('0'))));

    {
        const QSignalBlocker a(m_ledStuck), b(m_digitDropsBit), c(m_dropDigit), d(m_dropBit),
            e(m_neverStarts), f(m_pulled);
        m_ledStuck->setChecked(m_board.isLedStuck());
        m_digitDropsBit->setChecked(m_board.digitDropsBit());
        m_dropDigit->setCurrentIndex(m_board.dropDigit());
        m_dropBit->setValue(m_board.dropBit());
        m_neverStarts->setChecked(m_board.loopbackNeverStarts());
        m_pulled->setChecked(m_board.isPulled());
    }
    const auto chosenFault = std::size_t(m_board.lineFault());
    for (std::size_t i = 0; i < m_lineFault.size(); ++i) {
        const QSignalBlocker quiet(m_lineFault[i]);
        m_lineFault[i]->setChecked(i == chosenFault);
    }
    // These two paint straight from the board and cable and have no setter that would notice a
    // change, so they are asked to repaint every time.
    m_view->update();
    m_shade->update();
}

// Gets the keys that the focused control has not used itself. A held key flips its switch once,
// since repeats are left out; the number pad counts as well, while a digit with Shift or Ctrl goes
// on to the base class.
void BenchWindow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_1 && key <= Qt::Key_8 && !event->isAutoRepeat() &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Turns the key into a switch number: Key_3 - Key_1 + 1 is 3. The slider is not touched
        // here; it moves when refresh() reads the board's switches.
        m_board.toggleSwitch(key - Qt::Key_1 + 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace virtualboard
