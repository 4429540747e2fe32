#pragma once

#include "kits/formkit/units.h"

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;

namespace formkit {

// A group frame whose background colour can be read and written by name ("BackColor"),
// as a stage highlight does on a control it holds only generically. It is drawn as a classic
// frame: an etched border whose top line runs through the middle of the caption's line, the
// caption on the frame's own background, and nothing that moves its controls, which sit
// where their twips put them.
class Frame : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(quint32 BackColor READ backColor WRITE setBackColor)

public:
    explicit Frame(const QString& caption, QWidget* parent = nullptr);

    quint32 backColor() const { return m_backColor; }
    void setBackColor(quint32 colour);

    // Where the caption is drawn, and the height of the border's top line.
    QRect captionRect() const;
    int borderTop() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quint32 m_backColor = SystemColor::ButtonFace;
};

// A label with a BackColor of its own, or a transparent one. Its caption wraps at word
// boundaries within its box. To assistive technology it reads as its caption; a label given an
// accessible name (a status line that can be empty) reads as that name, with the caption as
// its value.
class Label : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(quint32 BackColor READ backColor WRITE setBackColor)

public:
    explicit Label(const QString& caption, QWidget* parent = nullptr);

    quint32 backColor() const { return m_backColor; }
    void setBackColor(quint32 colour);
    void setTransparent();

private:
    quint32 m_backColor = SystemColor::ButtonFace;
};

enum class FillStyle
{
    Solid,
    Transparent
};

// A rectangle or circle with a fill colour, a fill style and a one-pixel border. To assistive
// technology it is a graphic whose value says what it shows (see setDescriber).
class Shape : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(quint32 FillColor READ fillColor WRITE setFillColor)
    Q_PROPERTY(bool solid READ isSolid)

public:
    enum class Kind
    {
        Rectangle,
        Circle
    };

    Shape(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    quint32 fillColor() const { return m_fillColor; }
    void setFillColor(quint32 colour);
    FillStyle fillStyle() const { return m_fillStyle; }
    void setFillStyle(FillStyle style);
    bool isSolid() const { return m_fillStyle == FillStyle::Solid; }
    quint32 borderColor() const { return m_borderColor; }
    void setBorderColor(quint32 colour);
    // Words the shape's state for someone who cannot see it ("lit", "red"); asked again on
    // every change of fill, and given as the accessible description and value.
    void setDescriber(std::function<QString(const Shape&)> describer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describe();

    std::function<QString(const Shape&)> m_describer;
    Kind m_kind;
    quint32 m_fillColor = rgb(0, 0, 0);
    FillStyle m_fillStyle = FillStyle::Solid;
    quint32 m_borderColor = SystemColor::WindowText;
};

// A straight line between two points given in twips relative to the parent, with a width
// in pixels and a colour. It covers only its bounding box and takes no mouse input.
class Line : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int BorderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(quint32 BorderColor READ borderColor WRITE setBorderColor)

public:
    Line(int x1, int y1, int x2, int y2, QWidget* parent = nullptr);

    int borderWidth() const { return m_width; }
    void setBorderWidth(int pixels);
    quint32 borderColor() const { return m_colour; }
    void setBorderColor(quint32 colour);
    // The end points in pixels, in the parent's coordinates.
    QPoint from() const { return m_from; }
    QPoint to() const { return m_to; }
    // As for Shape: asked again on every change of width or colour.
    void setDescriber(std::function<QString(const Line&)> describer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateGeometryForWidth();
    void describe();

    std::function<QString(const Line&)> m_describer;
    QPoint m_from;
    QPoint m_to;
    int m_width = 1;
    quint32 m_colour = SystemColor::WindowText;
};

// A check box placed narrower or lower than its style's box grows to the box's size, keeping
// its place: the box shows whole, and a caption beyond it stays hidden.
void showWholeIndicator(QCheckBox* box);

// An indexed group of controls sharing one name: group[0], group[1], ...
template <class T> class ControlGroup
{
public:
    T* operator[](int index) const { return m_members.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(m_members.size()); }
    void add(T* member) { m_members.push_back(member); }
    auto begin() const { return m_members.begin(); }
    auto end() const { return m_members.end(); }

private:
    std::vector<T*> m_members;
};

} // namespace formkit
