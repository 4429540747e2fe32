#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <cstdint>

namespace virtualboard {

class BoardModel;
class SerialCable;

// The segments a..g (bits 0..6) the board's display lights for a value; none for a value
// outside 0 to 15.
int segmentsFor(std::int32_t value);

// The user LED as it glows on the card.
class LedView : public QWidget
{
    Q_OBJECT

public:
    explicit LedView(QWidget* parent = nullptr);
    bool isLit() const { return m_lit; }
    void setLit(bool lit);
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_lit = false;
};

// One digit of the display, drawn from the value the board holds.
class SevenSegmentView : public QWidget
{
    Q_OBJECT

public:
    explicit SevenSegmentView(QWidget* parent = nullptr);
    void setValue(std::int32_t value);
    std::int32_t value() const { return m_value; }
    // Segments that never light whatever the value (a board's fault), bits 0..6.
    void setDarkSegments(int segments);
    // Bits 0..6 for segments a..g.
    int litSegments() const { return segmentsFor(m_value) & ~m_dark; }
    QSize sizeHint() const override { return {44, 72}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int32_t m_value = 0;
    int m_dark = 0;
};

// The user push-button: held down with the mouse, or with Space while it has the focus.
class PushButtonCap : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PushButtonCap(QWidget* parent = nullptr);
    // Drawn pressed while the board reads it pressed, whoever pressed it.
    void setShownPressed(bool pressed);
    QSize sizeHint() const override { return {46, 46}; }

signals:
    // Pressed or released, with nothing in between lost (focus leaving a held button
    // releases it).
    void heldChanged(bool held);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    bool m_shownPressed = false;
    bool m_held = false;
};

// One slide of the DIP switch; checked = ON (slider up).
class DipSwitchView : public QAbstractButton
{
    Q_OBJECT

public:
    DipSwitchView(int number, QWidget* parent = nullptr);
    int number() const { return m_number; }
    QSize sizeHint() const override { return {18, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_number;
};

// Greys the card out while the PC cannot reach it.
class BoardShade : public QWidget
{
    Q_OBJECT

public:
    BoardShade(const BoardModel& board, QWidget* parent = nullptr);
    // What the shade shows: empty while the board is reachable.
    QString caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const BoardModel& m_board;
};

// The card as drawn on the bench: its printed circuit board with the parts on it, the LED,
// the display, the push-button and the DIP switches, which a person handles with the mouse.
// Each part tells assistive technology what it shows.
class BoardView : public QWidget
{
    Q_OBJECT

public:
    BoardView(BoardModel& board, const SerialCable& cable, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {600, 300}; }

    // Shows the board and the cable as they are now.
    void refresh();
    PushButtonCap* button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BoardModel& m_board;
    const SerialCable& m_cable;

    BoardShade* m_shade = nullptr;
    LedView* m_led = nullptr;
    std::array<SevenSegmentView*, 2> m_digits{};
    PushButtonCap* m_button = nullptr;
    std::array<DipSwitchView*, 8> m_switches{};
};

} // namespace virtualboard
