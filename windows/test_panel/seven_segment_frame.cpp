/*
 * Draws two seven-segment digits and tests the board's display by writing values to it, reading
 * them back and drawing what was read. btn7Seg_Click steps through the values; each write goes
 * through WriteSevenSegDigit, which has ShowSevenSegDigit read and draw the digit and counts any
 * mismatch. The run's verdict compares that count with its value at the start and adds the
 * operator's answer where visual checks are on. Building and drawing both rely on one order of the
 * lines: 0 to 6 for the left digit, 7 to 13 for the right.
 */
#include "windows/test_panel/main_panel.h"

#include "windows/test_panel/segment_decoder.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

struct SegmentEnds
{
    int x1, y1, x2, y2;
};

// Digit 0's segments a..g; digit 1's sit 1200 twips to the right.
constexpr SegmentEnds kDigit0Segments[7] = {
    {480, 600, 840, 600},  {840, 600, 840, 960}, {840, 960, 840, 1320}, {480, 1320, 840, 1320},
    {480, 960, 480, 1320}, {480, 600, 480, 960}, {480, 960, 840, 960},
};

constexpr int kSecondDigitOffset = 1200;

QString digitName(int digit)
{
    return digit == 0 ? QStringLiteral("Left digit") : QStringLiteral("Right digit");
}

// What a digit shows, worded for someone who cannot see it: the character its lit segments
// make, or which segments are lit when they make none.
QString describeGlyph(const Glyph& glyph)
{
    // The position of a character is the value it stands for, so the loop below can use one index
    // for both.
    static const char kCharacters[] = "0123456789AbCdEF";
    if (glyph.none())
        return QStringLiteral("dark");
    for (int value = 0; value <= 15; ++value) {
        if (glyphForValue(value) == glyph)
            return QStringLiteral("shows %1").arg(QLatin1Char(kCharacters[value]));
    }
    QStringList lit;
    for (int k = 0; k < 7; ++k) {
        // Bit 0 gives 'a' and bit 6 gives 'g'; with bits 0 and 3 set the text is "segments a d
        // lit".
        if (glyph.test(static_cast<std::size_t>(k)))
            lit << QString(QLatin1Char(static_cast<char>('a' + k)));
    }
    return QStringLiteral("segments %1 lit").arg(lit.join(QLatin1Char(' ')));
}

} // namespace

void MainPanel::buildSevenSegmentFrame()
{
    frm7Segment = new formkit::Frame(QStringLiteral("7-Segment Display Test"), this);
    formkit::nameControl(frm7Segment, QStringLiteral("frm7Segment"));
    formkit::placeTwips(frm7Segment, 240, 2520, 3012, 1932);

    btn7Seg = new QPushButton(QStringLiteral("Test"), frm7Segment);
    formkit::nameControl(btn7Seg, QStringLiteral("btn7Seg"));
    formkit::placeTwips(btn7Seg, 2400, 840, 492, 372);
    connect(btn7Seg, &QPushButton::clicked, this, [this] {
        guarded(
            [this] { observed(TestObserver::Test::SevenSegment, [this] { btn7Seg_Click(); }); });
    });

    // The backings are created before the segments because Qt stacks later siblings on top; the
    // other way round they would cover the lines.
    for (int digit = 0; digit < 2; ++digit) {
        auto* backing = new formkit::Shape(formkit::Shape::Kind::Rectangle, frm7Segment);
        formkit::nameControl(backing, QStringLiteral("shp7Seg"), digit);
        formkit::placeTwips(backing, 240 + kSecondDigitOffset * digit, 360, 852, 1332);
        backing->setFillColor(formkit::rgb(224, 224, 224));
        backing->setFillStyle(formkit::FillStyle::Solid);
        backing->setAccessibleName(digitName(digit));
        shp7Seg.add(backing);
    }

    for (int digit = 0; digit < 2; ++digit) {
        const int dx = kSecondDigitOffset * digit;
        for (const SegmentEnds& e : kDigit0Segments) {
            auto* line = new formkit::Line(e.x1 + dx, e.y1, e.x2 + dx, e.y2, frm7Segment);
            // Until the add at the end of the loop body, count() is the index of the line being
            // built. At 9 the line belongs to the right digit, and 9 % 7 = 2 makes it segment c.
            formkit::nameControl(line, QStringLiteral("segment"), segment.count());
            line->setAccessibleName(
                QStringLiteral("%1 segment %2")
                    .arg(digitName(digit))
                    .arg(QLatin1Char(static_cast<char>('a' + segment.count() % 7))));
            // Line width is what marks a segment as lit: LightSegment sets 3 and ShowSevenSegDigit
            // resets to 1, so a changed width must keep to either side of this test.
            line->setDescriber([](const formkit::Line& l) {
                return l.borderWidth() > 1 ? QStringLiteral("lit") : QStringLiteral("dark");
            });
            segment.add(line);
        }
    }
}

void MainPanel::LightSegment(formkit::Line* line)
{
    line->setBorderWidth(3);
    line->setBorderColor(formkit::rgb(255, 0, 0));
}

// Shows what the board reports, not what was last written, and returns it unaltered for the caller
// to compare. A digit other than 0 or 1 is taken as 0.
std::int32_t MainPanel::ShowSevenSegDigit(std::int32_t digit)
{
    if (digit < 0 || digit > 1)
        digit = 0;
    std::int32_t v = 0;
    formkit::checkOrUnwind(boardOrUnwind().GetSevenSegDigit(digit, &v));
    const int base = digit == 0 ? 0 : 7;
    // All seven lines are reset first, or segments of the previous value would stay lit. For digit
    // 1 the range is 7 to 13.
    for (int i = base; i <= base + 6; ++i) {
        segment[i]->setBorderWidth(1);
        segment[i]->setBorderColor(formkit::rgb(0, 0, 0));
    }
    // A value outside 0 to 15 leaves the digit dark, yet is still returned as read.
    const Glyph glyph = glyphForValue(v);
    for (int k = 0; k < 7; ++k) {
        if (glyph.test(static_cast<std::size_t>(k)))
            LightSegment(segment[base + k]);
    }
    shp7Seg[digit]->setAccessibleDescription(describeGlyph(glyph));
    return v;
}

void MainPanel::WriteSevenSegDigit(std::int32_t digit, std::int32_t value)
{
    if (digit < 0 || digit > 1)
        digit = 0;
    // The replaced value is also the one compared below: a call with 16 writes 0 and expects 0
    // back.
    if (value < 0 || value > 15)
        value = 0;
    formkit::checkOrUnwind(boardOrUnwind().SetSevenSegDigit(digit, value));
    const std::int32_t r = ShowSevenSegDigit(digit);
    m_observer->digitWritten(digit, value, r);
    // A mismatch is a Fail, and the row never shows a Pass beside it (one left by an earlier
    // run, or by a run nested inside this one's wait).
    if (r != value) {
        ++m_displayMismatches;
        chk7Seg[1]->setChecked(true);
        chk7Seg[0]->setChecked(false);
    }
}

void MainPanel::btn7Seg_Click()
{
    // The mismatch count is not reset between runs, so this run is judged by its growth from here.
    const int mismatchesBefore = m_displayMismatches;
    for (std::int32_t i = 0; i <= 15; ++i) {
        WriteSevenSegDigit(0, i);
        // The digits run in opposite directions: at i = 3 the left shows 3 and the right 12, drawn
        // as C.
        WriteSevenSegDigit(1, 15 - i);
        float step = 1.0f;
        WaitSeconds(step);
    }
    // With the read-back right, "88" lights every segment for the operator to read back.
    bool seen = true;
    if (m_visualChecks && m_displayMismatches == mismatchesBefore) {
        for (std::int32_t digit : {0, 1}) {
            // Written directly, not through WriteSevenSegDigit, so this step adds no mismatch; its
            // result is the operator's answer.
            formkit::checkOrUnwind(boardOrUnwind().SetSevenSegDigit(digit, 8));
            ShowSevenSegDigit(digit);
        }
        seen = OperatorSees(TestObserver::Stage::SevenSegment, QStringLiteral("88"));
        if (!seen) {
            chk7Seg[1]->setChecked(true);
            chk7Seg[0]->setChecked(false);
        }
    }
    m_observer->verdictFound(TestObserver::Stage::SevenSegment,
                             m_displayMismatches != mismatchesBefore || !seen
                                 ? TestObserver::Verdict::Fail
                                 : TestObserver::Verdict::Pass);
    // Goes by the Fail box, not by this run's count, so a Fail still ticked from before is not
    // joined by a Pass.
    if (!chk7Seg[1]->isChecked())
        chk7Seg[0]->setChecked(true);
}
