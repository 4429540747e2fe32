#include "kits/formkit/units.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <array>

namespace formkit {

namespace {

double dpiX()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}

double dpiY()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

// The classic desktop scheme these windows were drawn against, by system colour index.
constexpr std::array<OleColor, 31> kSystemTable = {
    rgb(212, 208, 200), // 0 scroll bar
    rgb(58, 110, 165),  // 1 desktop
    rgb(10, 36, 106),   // 2 active caption
    rgb(128, 128, 128), // 3 inactive caption
    rgb(212, 208, 200), // 4 menu
    rgb(255, 255, 255), // 5 window
    rgb(0, 0, 0),       // 6 window frame
    rgb(0, 0, 0),       // 7 menu text
    rgb(0, 0, 0),       // 8 window text
    rgb(255, 255, 255), // 9 caption text
    rgb(212, 208, 200), // 10 active border
    rgb(212, 208, 200), // 11 inactive border
    rgb(128, 128, 128), // 12 application workspace
    rgb(10, 36, 106),   // 13 highlight
    rgb(255, 255, 255), // 14 highlighted text
    rgb(212, 208, 200), // 15 button face
    rgb(128, 128, 128), // 16 button shadow
    rgb(128, 128, 128), // 17 grey text
    rgb(0, 0, 0),       // 18 button text
    rgb(212, 208, 200), // 19 inactive caption text
    rgb(255, 255, 255), // 20 button highlight
    rgb(64, 64, 64),    // 21 3-D dark shadow
    rgb(212, 208, 200), // 22 3-D light
    rgb(0, 0, 0),       // 23 tooltip text
    rgb(255, 255, 225), // 24 tooltip background
    rgb(0, 0, 0),       // 25 (unused)
    rgb(0, 0, 128),     // 26 hot light
    rgb(166, 202, 240), // 27 gradient active caption
    rgb(192, 192, 192), // 28 gradient inactive caption
    rgb(10, 36, 106),   // 29 menu highlight
    rgb(212, 208, 200), // 30 menu bar
};

QColor fromBgr(OleColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

int twipsToPixelsX(int twips)
{
    return qRound(twips * dpiX() / 1440.0);
}

int twipsToPixelsY(int twips)
{
    return qRound(twips * dpiY() / 1440.0);
}

QPoint twipsToPixels(int x, int y)
{
    return {twipsToPixelsX(x), twipsToPixelsY(y)};
}

QRect twipsToPixels(int left, int top, int width, int height)
{
    return {twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width),
            twipsToPixelsY(height)};
}

void placeTwips(QWidget* control, int left, int top, int width, int height)
{
    control->setGeometry(twipsToPixels(left, top, width, height));
}

void sizeClientTwips(QWidget* window, int width, int height)
{
    window->setFixedSize(twipsToPixelsX(width), twipsToPixelsY(height));
}

QColor toQColor(OleColor colour)
{
    if ((colour & 0x80000000u) == 0)
        return fromBgr(colour);
    const unsigned index = colour & 0xFFu;
    return index < kSystemTable.size() ? fromBgr(kSystemTable[index]) : QColor(Qt::black);
}

QPalette classicPalette()
{
    using namespace SystemColor;
    const QColor face = toQColor(ButtonFace);
    const QColor shadow = toQColor(ButtonShadow);
    const QColor mid((face.red() + shadow.red()) / 2, (face.green() + shadow.green()) / 2,
                     (face.blue() + shadow.blue()) / 2);
    QPalette p;
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        const auto set = [&](QPalette::ColorRole role, const QColor& c) {
            p.setColor(group, role, c);
        };
        set(QPalette::Window, face);
        set(QPalette::WindowText, toQColor(off ? GrayText : WindowText));
        set(QPalette::Base, toQColor(off ? ButtonFace : Window));
        set(QPalette::AlternateBase, toQColor(Light3D));
        set(QPalette::Text, toQColor(off ? GrayText : WindowText));
        set(QPalette::PlaceholderText, toQColor(GrayText));
        set(QPalette::Button, face);
        set(QPalette::ButtonText, toQColor(off ? GrayText : ButtonText));
        set(QPalette::BrightText, toQColor(ButtonHighlight));
        set(QPalette::Light, toQColor(ButtonHighlight));
        set(QPalette::Midlight, toQColor(Light3D));
        set(QPalette::Mid, mid);
        set(QPalette::Dark, shadow);
        set(QPalette::Shadow, toQColor(DarkShadow3D));
        set(QPalette::Highlight, toQColor(off ? ButtonShadow : Highlight));
        set(QPalette::HighlightedText, toQColor(HighlightText));
        set(QPalette::ToolTipBase, toQColor(InfoBackground));
        set(QPalette::ToolTipText, toQColor(InfoText));
        set(QPalette::Link, toQColor(HotLight));
        set(QPalette::LinkVisited, toQColor(HotLight));
    }
    return p;
}

void useClassicColours(QWidget* window)
{
    window->setPalette(classicPalette());
}

QFont makeFont(const QString& family, double points, bool bold)
{
    // The windows' faces are seldom installed; metric-compatible stand-ins keep captions
    // from wrapping where the nearest match by style alone would be wider.
    const bool mono = family.startsWith(QLatin1String("Courier"));
    const QStringList standIns =
        mono ? QStringList{QStringLiteral("Liberation Mono"), QStringLiteral("Cousine"),
                           QStringLiteral("Nimbus Mono PS")}
             : QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                           QStringLiteral("Nimbus Sans")};
    // Qt asks fontconfig for substitutes for each face it cannot find, a millisecond each at
    // start-up; so the first installed face leads and the others only follow.
    const QStringList installed = QFontDatabase::families();
    QStringList faces = QStringList{family} + standIns;
    const auto lead = std::find_if(faces.begin(), faces.end(), [&](const QString& face) {
        return installed.contains(face, Qt::CaseInsensitive);
    });
    if (lead != faces.end())
        std::rotate(faces.begin(), lead, lead + 1);
    QFont font;
    font.setFamilies(faces);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setStyleHint(mono ? QFont::TypeWriter : QFont::SansSerif);
    return font;
}

void setBackColor(QWidget* control, OleColor colour)
{
    QPalette p = control->palette();
    p.setColor(QPalette::Window, toQColor(colour));
    control->setPalette(p);
    control->setAutoFillBackground(true);
}

void setTransparentBackground(QWidget* control)
{
    control->setAutoFillBackground(false);
}

void nameControl(QWidget* control, const QString& name, int index)
{
    control->setObjectName(index < 0 ? name : QStringLiteral("%1[%2]").arg(name).arg(index));
}

} // namespace formkit
