#include "kits/formkit/controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace formkit {

namespace {

// A classic frame's caption starts this far in from its left edge, with this much of the
// frame's background cleared on either side of it.
constexpr int kCaptionIndent = 8;
constexpr int kCaptionGap = 1;

class LabelAccessible final : public QAccessibleWidget
{
public:
    explicit LabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        const QWidget* w = widget();
        const QString caption = static_cast<const QLabel*>(w)->text();
        switch (t) {
        case QAccessible::Name:
            return w->accessibleName().isEmpty() ? caption : w->accessibleName();
        case QAccessible::Value:
        case QAccessible::Description:
            if (!w->accessibleDescription().isEmpty())
                return w->accessibleDescription();
            return w->accessibleName().isEmpty() ? QString() : caption;
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

class GraphicAccessible final : public QAccessibleWidget
{
public:
    explicit GraphicAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->accessibleDescription();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    if (className == QLatin1String("formkit::Label"))
        return new LabelAccessible(static_cast<QLabel*>(object));
    if (className == QLatin1String("formkit::Shape") || className == QLatin1String("formkit::Line"))
        return new GraphicAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    (void)installed;
}

} // namespace

Frame::Frame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent)
{
    setBackColor(m_backColor);
}

void Frame::setBackColor(quint32 colour)
{
    m_backColor = colour;
    formkit::setBackColor(this, colour);
}

QRect Frame::captionRect() const
{
    const QFontMetrics fm(font());
    const QRect text =
        fm.boundingRect(QRect(kCaptionIndent, 0, width(), fm.height()),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, title());
    return QRect(kCaptionIndent, 0, text.width(), std::max(text.height(), fm.height()));
}

int Frame::borderTop() const
{
    return std::max(0, captionRect().height() / 2 - 1);
}

void Frame::paintEvent(QPaintEvent*)
{
    // The background is the frame's BackColor, filled before this runs.
    QPainter p(this);
    const int top = borderTop();
    const int right = width() - 1;
    const int bottom = height() - 1;
    // Etched: a shadow line with a highlight line inside it at the top and left, outside it
    // at the bottom and right.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, top, right - 1, top);
    p.drawLine(0, top, 0, bottom - 1);
    p.drawLine(0, bottom - 1, right - 1, bottom - 1);
    p.drawLine(right - 1, top, right - 1, bottom - 1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(1, top + 1, right - 2, top + 1);
    p.drawLine(1, top + 1, 1, bottom - 2);
    p.drawLine(0, bottom, right, bottom);
    p.drawLine(right, top, right, bottom);
    if (title().isEmpty())
        return;
    const QRect caption = captionRect();
    p.fillRect(caption.adjusted(-kCaptionGap, 0, kCaptionGap, 0), palette().window());
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, title());
}

Label::Label(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    installAccessibleFactory();
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTransparent();
}

void Label::setBackColor(quint32 colour)
{
    m_backColor = colour;
    formkit::setBackColor(this, colour);
}

void Label::setTransparent()
{
    setTransparentBackground(this);
}

Shape::Shape(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    installAccessibleFactory();
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::setFillColor(quint32 colour)
{
    m_fillColor = colour;
    describe();
    update();
}

void Shape::setFillStyle(FillStyle style)
{
    m_fillStyle = style;
    describe();
    update();
}

void Shape::setDescriber(std::function<QString(const Shape&)> describer)
{
    m_describer = std::move(describer);
    describe();
}

void Shape::describe()
{
    if (!m_describer)
        return;
    const QString state = m_describer(*this);
    if (state != accessibleDescription())
        setAccessibleDescription(state);
}

void Shape::setBorderColor(quint32 colour)
{
    m_borderColor = colour;
    update();
}

void Shape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, m_kind == Kind::Circle);
    p.setPen(QPen(toQColor(m_borderColor), 1));
    p.setBrush(m_fillStyle == FillStyle::Solid ? QBrush(toQColor(m_fillColor)) : Qt::NoBrush);
    if (m_kind == Kind::Rectangle) {
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    } else {
        // A circle keeps its roundness in a box that is not square. Its one-pixel outline is
        // centred half a pixel inside the box's outer pixels, so none of it is cut off.
        const qreal d = std::min(width(), height());
        QRectF r(0, 0, d - 1, d - 1);
        r.moveCenter(QRectF(rect()).center());
        p.drawEllipse(r);
    }
}

Line::Line(int x1, int y1, int x2, int y2, QWidget* parent)
    : QWidget(parent), m_from(twipsToPixels(x1, y1)), m_to(twipsToPixels(x2, y2))
{
    installAccessibleFactory();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    updateGeometryForWidth();
}

void Line::setBorderWidth(int pixels)
{
    m_width = std::max(1, pixels);
    updateGeometryForWidth();
    describe();
    update();
}

void Line::setBorderColor(quint32 colour)
{
    m_colour = colour;
    describe();
    update();
}

void Line::setDescriber(std::function<QString(const Line&)> describer)
{
    m_describer = std::move(describer);
    describe();
}

void Line::describe()
{
    if (!m_describer)
        return;
    const QString state = m_describer(*this);
    if (state != accessibleDescription())
        setAccessibleDescription(state);
}

void Line::updateGeometryForWidth()
{
    const int margin = m_width;
    setGeometry(QRect(m_from, m_to).normalized().adjusted(-margin, -margin, margin, margin));
}

void Line::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QPen pen(toQColor(m_colour), m_width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(m_from - pos(), m_to - pos());
}

void showWholeIndicator(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const int w = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box);
    const int h = box->style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, box);
    box->resize(std::max(box->width(), w), std::max(box->height(), h));
}

} // namespace formkit
