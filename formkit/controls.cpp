#include "controls.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace formkit {

Frame::Frame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent)
{
    setBackColor(m_backColor);
}

void Frame::setBackColor(quint32 colour)
{
    m_backColor = colour;
    // Qualified because the member of the same name would hide the free function.
    formkit::setBackColor(this, colour);
}

Label::Label(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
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
    // The stored colour is left alone, so backColor() still gives the last one set.
    setTransparentBackground(this);
}

Shape::Shape(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::setFillColor(quint32 colour)
{
    m_fillColor = colour;
    update();
}

void Shape::setFillStyle(FillStyle style)
{
    m_fillStyle = style;
    update();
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
        // A circle keeps its roundness in a box that is not square.
        const int d = std::min(width(), height()) - 1;
        QRect r(0, 0, d, d);
        r.moveCenter(rect().center());
        p.drawEllipse(r);
    }
}

Line::Line(int x1, int y1, int x2, int y2, QWidget* parent)
    : QWidget(parent), m_from(twipsToPixels(x1, y1)), m_to(twipsToPixels(x2, y2))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    updateGeometryForWidth();
}

void Line::setBorderWidth(int pixels)
{
    m_width = std::max(1, pixels);
    updateGeometryForWidth();
    update();
}

void Line::setBorderColor(quint32 colour)
{
    m_colour = colour;
    update();
}

void Line::updateGeometryForWidth()
{
    const int margin = m_width;
    // Normalized because the end points may come in any order. The margin holds the pen's
    // thickness and round caps, which reach half a width past each end.
    setGeometry(QRect(m_from, m_to).normalized().adjusted(-margin, -margin, margin, margin));
}

void Line::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QPen pen(toQColor(m_colour), m_width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The end points are in the parent's coordinates and the painter in the widget's: a point at
    // 10,20 in a widget at 9,19 is drawn at 1,1.
    p.drawLine(m_from - pos(), m_to - pos());
}

} // namespace formkit
