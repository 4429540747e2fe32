#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>

class QWidget;

namespace formkit {

// Twips (1440 to the inch) to pixels at the screen's logical DPI.
int twipsToPixelsX(int twips);
int twipsToPixelsY(int twips);
QPoint twipsToPixels(int x, int y);
QRect twipsToPixels(int left, int top, int width, int height);

// Places a control in twips relative to its parent's client area.
void placeTwips(QWidget* control, int left, int top, int width, int height);
// Sizes a window's client area in twips.
void sizeClientTwips(QWidget* window, int width, int height);

// A colour written &H00BBGGRR; a set top bit names a system colour by its low byte.
using OleColor = std::uint32_t;

constexpr OleColor rgb(int r, int g, int b)
{
    return static_cast<OleColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

namespace SystemColor {
constexpr OleColor Window = 0x80000005;
constexpr OleColor WindowText = 0x80000008;
constexpr OleColor InactiveBorder = 0x8000000B;
constexpr OleColor Highlight = 0x8000000D;
constexpr OleColor HighlightText = 0x8000000E;
constexpr OleColor ButtonFace = 0x8000000F;
constexpr OleColor ButtonShadow = 0x80000010;
constexpr OleColor GrayText = 0x80000011;
constexpr OleColor ButtonText = 0x80000012;
constexpr OleColor ButtonHighlight = 0x80000014;
constexpr OleColor DarkShadow3D = 0x80000015;
constexpr OleColor Light3D = 0x80000016;
constexpr OleColor InfoText = 0x80000017;
constexpr OleColor InfoBackground = 0x80000018;
constexpr OleColor HotLight = 0x8000001A;
} // namespace SystemColor

// A system colour comes from one fixed table of the classic desktop scheme, never from the
// desktop's palette, so a window looks the same on every desktop.
QColor toQColor(OleColor colour);

// Every role of every colour group from that same table: text, frames, buttons, edit boxes.
QPalette classicPalette();
// Gives a window the classic palette; its controls inherit it, whatever the desktop's.
void useClassicColours(QWidget* window);

// A font by name and points; a face this machine lacks falls back to a metric-compatible one.
QFont makeFont(const QString& family, double points, bool bold = false);

// Gives a control a fixed background colour, or none (the parent shows through).
void setBackColor(QWidget* control, OleColor colour);
void setTransparentBackground(QWidget* control);

// Gives a control the name the window's code knows it by: "btnLED", or "chkLED[1]" for a
// member of an indexed group.
void nameControl(QWidget* control, const QString& name, int index = -1);

} // namespace formkit
