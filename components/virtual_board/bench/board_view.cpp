/*
 * Draws the card and turns clicks on its parts into changes of the board model. BoardView paints
 * the fixed artwork, and child widgets on top of it stand for the LED, the digits, the push-button
 * and the switches. The button and the switches write to the model, but what they show is set by
 * refresh(), which the owner must call after a change because the view does not listen to the
 * model itself. BoardShade lies over everything and greys the card out while the board cannot be
 * reached.
 */
#include "components/virtual_board/bench/board_view.h"

#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/serial_cable.h"
#include "kits/formkit/units.h"

#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

namespace virtualboard {

namespace {

const QColor kPcbGreen(0x1F, 0x5E, 0x33);
const QColor kPcbEdge(0x14, 0x42, 0x23);
const QColor kSilkscreen(0xF2, 0xF2, 0xE8);
const QColor kGold(0xD4, 0xAF, 0x37);
const QColor kChip(0x1C, 0x1C, 0x1E);

// The parts' places on the card, in the board view's pixels.
const QPoint kLedAt(64, 86);
// These anchors serve twice: the BoardView constructor places the child widgets by them, and
// paintEvent the labels and housings around those widgets. Changing one moves both together.
const QPoint kDigitsAt(136, 70);
const int kDigitPitch = 50;
const QPoint kButtonAt(286, 82);
const QPoint kSwitchesAt(350, 72);
const int kSwitchPitch = 20;
const QRect kPcb(10, 10, 520, 262);
const QRect kConnector(500, 168, 30, 64);

// Segments a..g for 0..F, bit 0 = a.
constexpr std::array<int, 16> kGlyphs{0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                                      0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};

// What a digit shows, in words a screen reader can say.
QString shownDigit(std::int32_t value)
{
    // The range is the one segmentsFor() accepts, so -1 and 16 are both "blank", while 11 is "B".
    if (value < 0 || value > 15)
        return QStringLiteral("blank");
    return QString::number(value, 16).toUpper();
}

// Leaves the pen in the silkscreen colour, so a caller that draws a shape next has to set its own
// pen. The font is whatever the painter has at the time.
void drawSilk(QPainter& p, const QRect& r, const QString& text, int flags = Qt::AlignCenter)
{
    p.setPen(kSilkscreen);
    p.drawText(r, flags, text);
}

void drawChip(QPainter& p, const QRect& body, const QString& marking)
{
    p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
    // The pins start 6 pixels in and repeat every 8: a body 80 wide gets nine along each long
    // side. They are drawn before the body, which then covers their inner ends.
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

// The range check also guards the table index. Zero means no segment lit, which is how a value
// outside 0 to 15 becomes a blank digit.
int segmentsFor(std::int32_t value)
{
    if (value < 0 || value > 15)
        return 0;
    return kGlyphs[std::size_t(value)];
}

// --- LedView

LedView::LedView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("User LED"));
    // Has to agree with the initial m_lit, because setLit() returns early when the state is
    // unchanged and would never correct it.
    setAccessibleDescription(QStringLiteral("dark"));
    resize(sizeHint());
}

void LedView::setLit(bool lit)
{
    // Each refresh of the board calls this, changed or not; stopping here spares a repaint and a
    // needless accessibility notice.
    if (m_lit == lit)
        return;
    m_lit = lit;
    setAccessibleDescription(lit ? QStringLiteral("lit") : QStringLiteral("dark"));
    update();
}

void LedView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the outline, which would otherwise be cut off at the widget's
    // edge.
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
    setAccessibleDescription(shownDigit(m_value));
    resize(sizeHint());
}

void SevenSegmentView::setValue(std::int32_t value)
{
    if (m_value == value)
        return;
    m_value = value;
    setAccessibleDescription(shownDigit(value));
    update();
}

// Takes a mask, not a segment number: segment 2 arrives as 4. The accessible description is left
// alone and keeps giving the digit's value.
void SevenSegmentView::setDarkSegments(int segments)
{
    if (m_dark == segments)
        return;
    m_dark = segments;
    update();
}

void SevenSegmentView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0x10, 0x10, 0x10));
    // The order has to match the bits of the mask: top, upper right, lower right, bottom, lower
    // left, upper left, middle. A mask of 6, bits 1 and 2, lights the two bars on the right.
    const std::array<QRectF, 7> bars{
        QRectF(11, 6, 22, 5), QRectF(33, 10, 5, 25), QRectF(33, 38, 5, 25), QRectF(11, 62, 22, 5),
        QRectF(6, 38, 5, 25), QRectF(6, 10, 5, 25),  QRectF(11, 34, 22, 5)};
    const int lit = litSegments();
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 7; ++k) {
        // Unlit segments are painted in a dim red rather than skipped, so the figure's outline
        // stays visible on a blank digit.
        p.setBrush((lit >> k) & 1 ? QColor(255, 36, 24) : QColor(0x3A, 0x0E, 0x0C));
        p.drawRoundedRect(bars[std::size_t(k)], 2, 2);
    }
}

// --- PushButtonCap

PushButtonCap::PushButtonCap(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("User push-button SW2"));
    setAccessibleDescription(QStringLiteral("released"));
    resize(sizeHint());
    // Both signals lead to follow(), which asks isDown() for the state instead of trusting which
    // signal came.
    connect(this, &QAbstractButton::pressed, this, &PushButtonCap::follow);
    connect(this, &QAbstractButton::released, this, &PushButtonCap::follow);
}

// The look follows the board's state, which refresh() passes in, and is kept apart from m_held,
// the user's own hold on the button.
void PushButtonCap::setShownPressed(bool pressed)
{
    if (m_shownPressed == pressed)
        return;
    m_shownPressed = pressed;
    setAccessibleDescription(pressed ? QStringLiteral("pressed") : QStringLiteral("released"));
    update();
}

// Reports a hold only when it differs from the last one reported, so the signals, a loss of focus
// and hiding may all call it without sending a release twice. m_held is updated before the signal
// goes out, so a call that comes back here during it finds the new state.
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
    // Has to come after the base class, which is what lets the button up.
    follow();
}

void PushButtonCap::hideEvent(QHideEvent* event)
{
    // setDown() emits no released signal, so follow() has to report the change. Without this pair,
    // a button hidden while held would stay pressed in the board model.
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
    // A pressed cap is drawn 3 pixels smaller on each side, and darker, to look pushed in.
    const qreal inset = m_shownPressed ? 10 : 7;
    const QRectF cap = body.adjusted(inset, inset, -inset, -inset);
    p.setBrush(m_shownPressed ? QColor(0x80, 0x10, 0x10) : QColor(0xD0, 0x28, 0x20));
    p.setPen(QPen(QColor(0x50, 0x00, 0x00), 1));
    p.drawEllipse(cap);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kSilkscreen, 1, Qt::DotLine));
        // The half-pixel inset centres the one-pixel line on whole pixels, which keeps the focus
        // ring sharp under antialiasing.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
}

// --- DipSwitchView

DipSwitchView::DipSwitchView(int number, QWidget* parent)
    : QAbstractButton(parent), m_number(number)
{
    setCheckable(true);
    // Clicking a switch leaves the focus on the push-button, so Space still presses it.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("DIP switch %1").arg(number));
    setAccessibleDescription(QStringLiteral("OFF"));
    // Covers changes made by clicking. BoardView::refresh() blocks this signal and therefore sets
    // the description itself.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        setAccessibleDescription(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    });
    resize(sizeHint());
}

void DipSwitchView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect slot = rect().adjusted(3, 2, -3, -2);
    p.fillRect(slot, QColor(0x30, 0x30, 0x30));
    // On is up. In a slot 44 high the slider is 20 high and fills rows 1 to 20 when on, 23 to 42
    // when off, so one row of the slot shows at the outer edge either way.
    const int h = slot.height() / 2 - 2;
    const QRect slider = isChecked()
                             ? QRect(slot.left() + 1, slot.top() + 1, slot.width() - 2, h)
                             : QRect(slot.left() + 1, slot.bottom() - h, slot.width() - 2, h);
    p.fillRect(slider, QColor(0xF4, 0xF4, 0xF0));
}

// --- BoardView

BoardView::BoardView(BoardModel& board, const SerialCable& cable, QWidget* parent)
    : QWidget(parent), m_board(board), m_cable(cable)
{
    // The parts sit at absolute pixel positions, so the view must not stretch. The size also has
    // to be set before the shade copies rect() below.
    setFixedSize(sizeHint());
    formkit::nameControl(this, QStringLiteral("picBoard"));
    setAccessibleName(QStringLiteral("Velmora board"));

    m_led = new LedView(this);
    m_led->move(kLedAt);
    formkit::nameControl(m_led, QStringLiteral("shpLed"));

    for (int d = 0; d < 2; ++d) {
        auto* digit = new SevenSegmentView(this);
        digit->move(kDigitsAt + QPoint(d * kDigitPitch, 0));
        formkit::nameControl(digit, QStringLiteral("digit"), d);
        digit->setAccessibleName(d == 0 ? QStringLiteral("Left digit")
                                        : QStringLiteral("Right digit"));
        m_digits[std::size_t(d)] = digit;
    }

    m_button = new PushButtonCap(this);
    m_button->move(kButtonAt);
    m_button->setToolTip(QStringLiteral("Hold down with the mouse, or with Space"));
    formkit::nameControl(m_button, QStringLiteral("btnUser"));
    // Only the model is told here; the cap's pressed look changes when refresh() reads the state
    // back.
    connect(m_button, &PushButtonCap::heldChanged, this,
            [this](bool held) { m_board.setButtonPressed(held); });

    for (int n = 1; n <= 8; ++n) {
        auto* slide = new DipSwitchView(n, this);
        slide->move(kSwitchesAt + QPoint((n - 1) * kSwitchPitch, 0));
        slide->setToolTip(QStringLiteral("Switch %1: click, or press %1").arg(n));
        formkit::nameControl(slide, QStringLiteral("dipSwitch"), n);
        // Switches are numbered from 1 as on the card, while m_switches counts from 0.
        connect(slide, &QAbstractButton::toggled, this,
                [this, n](bool on) { m_board.setSwitchOn(n, on); });
        m_switches[std::size_t(n - 1)] = slide;
    }

    // Raised above the other children so that it covers them all. One setGeometry is enough
    // because the view's size is fixed.
    m_shade = new BoardShade(board, this);
    m_shade->setGeometry(rect());
    m_shade->raise();
    formkit::nameControl(m_shade, QStringLiteral("shpShade"));
    m_shade->setAccessibleName(QStringLiteral("Board reach"));
}

// Copies the models' state into the widgets and never writes to the board. It may run at any time
// after construction, and repeating it changes nothing.
void BoardView::refresh()
{
    m_led->setLit(m_board.isLedLit());
    for (int d = 0; d < 2; ++d) {
        m_digits[std::size_t(d)]->setValue(m_board.digit(d));
        const virtualboard::BoardFaults& f = m_board.faults();
        // The fault darkens one segment of one digit: with darkDigit 1 and darkSegment 6 the right
        // digit gets 64 and the left 0. Passing 0 also clears a fault that has been lifted.
        m_digits[std::size_t(d)]->setDarkSegments(
            f.segmentDark && f.darkDigit == d ? 1 << f.darkSegment : 0);
    }
    m_button->setShownPressed(m_board.isButtonPressed());
    for (DipSwitchView* slide : m_switches) {
        // Without the blocker, setChecked() would send the state just read back to the model
        // through setSwitchOn(). It silences the description's update as well, hence the explicit
        // one below.
        const QSignalBlocker quiet(slide);
        slide->setChecked(m_board.isSwitchOn(slide->number()));
        slide->setAccessibleDescription(slide->isChecked() ? QStringLiteral("ON")
                                                           : QStringLiteral("OFF"));
        slide->update();
    }
    const QString reach = m_shade->caption();
    m_shade->setAccessibleDescription(reach.isEmpty() ? QStringLiteral("in the PC") : reach);
    setAccessibleDescription(m_cable.port() == 0
                                 ? QStringLiteral("serial cable unplugged")
                                 : QStringLiteral("serial cable in COM%1").arg(m_cable.port()));
    // The cable and the shade are read from the models while painting, with no copy to compare
    // against, so both are repainted on each refresh.
    update();
    m_shade->update();
}

void BoardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());

    // The card and its PCI edge.
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    // Forty-two contacts, 7 pixels apart. They are drawn before the card, which covers their upper
    // ends and leaves the rest sticking out below its edge.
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

    // Counts a digit as 44 by 72 and leaves 8 pixels around the pair: one pitch of 50, one digit
    // and two margins make 110 wide. A change to the digits' size has to be repeated here.
    const QRect bezel(kDigitsAt.x() - 8, kDigitsAt.y() - 8, kDigitPitch + 44 + 16, 72 + 16);
    p.setBrush(QColor(0x08, 0x08, 0x08));
    p.setPen(Qt::NoPen);
    p.drawRect(bezel);
    drawSilk(p, QRect(bezel.left(), bezel.bottom() + 4, bezel.width(), 14),
             QStringLiteral("DISP1"));

    drawSilk(p, QRect(kButtonAt.x() - 10, kButtonAt.y() + 50, 66, 14), QStringLiteral("SW2 USER"));

    // Spans eight pitches, with 16 pixels above the switches for the ON label, the side towards
    // which a slider moves when switched on.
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
    // Port 0 means unplugged, and the connector then stays empty. Otherwise the cable runs from
    // the plug to the view's right edge, past the card.
    if (m_cable.port() != 0) {
        p.setBrush(QColor(0x40, 0x40, 0x48));
        p.drawRect(kConnector.right(), kConnector.top() + 8, 14, kConnector.height() - 16);
        p.setPen(QPen(QColor(0x40, 0x40, 0x48), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(kConnector.right() + 14, kConnector.center().y(), width(),
                   kConnector.center().y());
        // The port label lies beside the card on the window's background, so it takes the
        // palette's text colour instead of the silkscreen's.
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

// An empty caption means that the board can be reached. The painting and the accessible
// description in BoardView::refresh() both rely on that, so a new state needs a text of its own
// here.
QString BoardShade::caption() const
{
    if (m_board.isReachable())
        return {};
    return m_board.isPulled() ? QStringLiteral("Pulled from its slot")
                              : QStringLiteral("Not in the PC");
}

void BoardShade::paintEvent(QPaintEvent*)
{
    const QString shown = caption();
    if (shown.isEmpty())
        return;
    QPainter p(this);
    // Partly transparent, at 184 of 255, so the card and its parts still show through.
    p.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0, 0xB8));
    QFont big = font();
    big.setPointSize(14);
    big.setBold(true);
    p.setFont(big);
    p.setPen(QColor(0x30, 0x30, 0x30));
    p.drawText(rect(), Qt::AlignCenter, shown);
}

} // namespace virtualboard
