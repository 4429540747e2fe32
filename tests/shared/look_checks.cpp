/*
 * Checks how a widget tree looks: whether each caption fits its control, and whether text stands
 * out from what is drawn behind it. Both checks visit the descendants of root, not root itself,
 * and return one line per failure, so an empty list means a pass. The fit check asks the widget's
 * style for the room the caption gets and lets font metrics lay the text out in it. The contrast
 * check compares palette colours with the commonest pixel colour of a grabbed picture.
 */
#include "look_checks.h"

#include "kits/formkit/controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <cmath>

namespace {

QString sizeText(const QSize& s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// The room a control gives its caption, the flags it lays the caption out with, and the
// caption; an empty room when the control has no caption of the kinds checked here.
struct CaptionRoom
{
    QRect room;
    int flags = 0;
    QString caption;
};

// The first cast that matches decides. A widget of no kind listed here gets an empty caption,
// which the caller skips.
CaptionRoom roomOf(QWidget* w)
{
    QStyle* style = w->style();
    // For a label this reads Qt's own property; a button has it only if someone set it, and an
    // unset property reads as false.
    const bool wraps = w->property("wordWrap").toBool();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const int m = label->margin();
        // With no frame, a 100x20 label with margin 4 leaves 92x12.
        return {label->contentsRect().adjusted(m, m, -m, -m),
                int(label->alignment()) | (wraps ? int(Qt::TextWordWrap) : 0), label->text()};
    }
    if (auto* frame = qobject_cast<formkit::Frame*>(w)) {
        // The whole line above the border, minus the indent the caption starts at.
        const QRect caption = frame->captionRect();
        // The indent is taken off both ends: a 200 pixel wide frame whose caption starts at 8 has
        // 184 pixels. The mnemonic flag keeps the & of a shortcut from being measured as a
        // character.
        return {QRect(caption.left(), 0, frame->width() - 2 * caption.left(), caption.height()),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, frame->title()};
    }
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        QRect label =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // A style can size the label from the title itself, so it may reach past the box; clipping
        // leaves only the part that can be seen.
        return {label.intersected(box->rect()), Qt::AlignLeft | Qt::TextShowMnemonic, box->title()};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement element = QStyle::SE_PushButtonContents;
        int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
        if (qobject_cast<QCheckBox*>(button)) {
            element = QStyle::SE_CheckBoxContents;
            flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
        } else if (qobject_cast<QRadioButton*>(button)) {
            element = QStyle::SE_RadioButtonContents;
            flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
        } else if (!qobject_cast<QPushButton*>(button)) {
            // Other buttons, such as tool buttons, are not measured.
            return {};
        }
        return {style->subElementRect(element, &option, button),
                flags | (wraps ? int(Qt::TextWordWrap) : 0), button->text()};
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        // The style insets the contents by this width, so a line edit without a frame must pass 0.
        option.lineWidth =
            edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect contents = style->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        // A line edit keeps two pixels clear at either side and one above and below.
        const QMargins text = edit->textMargins();
        // Contents of 100x22 without text margins leave 96x20.
        return {contents.adjusted(2 + text.left(), 1 + text.top(), -2 - text.right(),
                                  -1 - text.bottom()),
                Qt::AlignLeft | Qt::AlignVCenter, edit->text()};
    }
    return {};
}

// Turns an sRGB channel from 0 to 255 into linear light from 0 to 1, with a straight line near
// black and a power curve above it: 10 gives about 0.003, 255 gives 1.
double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Alpha is forced to opaque before counting, so pixels that differ in alpha alone count together.
// On a tie the colour that reached the count first wins, and an empty image gives black.
QColor commonestColour(const QImage& image)
{
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int bestCount = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb rgb = image.pixel(x, y) | 0xFF000000u;
            const int n = ++counts[rgb];
            if (n > bestCount) {
                bestCount = n;
                best = rgb;
            }
        }
    }
    return QColor::fromRgb(best);
}

// What the user sees of w: cut from the window's picture when w is on the screen, else w's
// own picture.
QImage pictureOf(QWidget* w, const QRect& area, QHash<QWidget*, QImage>& windowPictures)
{
    if (w->isVisible()) {
        QWidget* window = w->window();
        // Each window is grabbed once and its picture reused for the other widgets in it.
        auto it = windowPictures.find(window);
        if (it == windowPictures.end())
            it = windowPictures.insert(window, window->grab().toImage());
        const QRect inWindow(w->mapTo(window, area.topLeft()), area.size());
        return it->copy(inWindow);
    }
    return w->grab(area).toImage();
}

} // namespace

QStringList captionsThatDoNotFit(QWidget* root, const QStringList& exceptions)
{
    QStringList failures;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (exceptions.contains(w->objectName()))
            continue;
        // A hidden widget may not have been polished yet, and its style can still change the font
        // that is measured below.
        w->ensurePolished();
        const CaptionRoom r = roomOf(w);
        if (r.caption.isEmpty())
            continue;
        const QFontMetrics fm(w->font());
        const QRect needed = fm.boundingRect(r.room, r.flags, r.caption);
        if (needed.width() > r.room.width() || needed.height() > r.room.height())
            failures << QStringLiteral("%1 '%2' needs %3, has %4")
                            .arg(w->objectName(), r.caption, sizeText(needed.size()),
                                 sizeText(r.room.size()));
    }
    return failures;
}

// The swap makes the order of the colours irrelevant, and the 0.05 keeps the divisor above zero:
// white and black give 1.05 / 0.05 = 21.
double contrastRatio(const QColor& a, const QColor& b)
{
    double la = luminance(a);
    double lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

QStringList textBelowContrast(QWidget* root, double minimum)
{
    QStringList failures;
    QHash<QWidget*, QImage> windowPictures;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isEnabled())
            continue;
        w->ensurePolished();
        QRect area;
        if (qobject_cast<QLabel*>(w)) {
            if (static_cast<QLabel*>(w)->text().isEmpty())
                continue;
            area = w->rect();
        } else if (auto* frame = qobject_cast<formkit::Frame*>(w)) {
            area = frame->captionRect();
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            area = w->rect();
        } else {
            continue;
        }
        const QColor background = commonestColour(pictureOf(w, area, windowPictures));
        // The background is measured once and held against both palettes, so one widget can add
        // two lines.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor text = w->palette().color(group, w->foregroundRole());
            const double ratio = contrastRatio(text, background);
            // A ratio equal to minimum passes. The message rounds to two decimals, so 4.496
            // against 4.5 fails yet prints as 4.50.
            if (ratio < minimum)
                failures << QStringLiteral("%1: text %2 on %3, ratio %4")
                                .arg(w->objectName(), text.name(), background.name())
                                .arg(ratio, 0, 'f', 2);
        }
    }
    return failures;
}
