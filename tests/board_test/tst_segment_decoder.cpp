/*
 * Checks glyphForValue against a table written as segment letters, so an expected glyph reads as
 * the lit parts of the digit. The values 0 to 15 each have a glyph; the neighbours 16 and -1 and
 * both ends of int must come out blank.
 */
#include "windows/test_panel/segment_decoder.h"

#include <QtTest>

#include <climits>

namespace {

// "abdeg" -> the glyph with those segments.
Glyph segments(const char* letters)
{
    Glyph g;
    // The letter's distance from 'a' is the bit number: 'a' sets bit 0 and 'g' bit 6. An empty
    // string sets nothing, which is the blank glyph.
    for (const char* c = letters; *c; ++c)
        g.set(static_cast<std::size_t>(*c - 'a'));
    return g;
}

} // namespace

class TestSegmentDecoder : public QObject
{
    Q_OBJECT

private slots:
    void glyphs_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("lit");
        const char* table[16] = {"abcdef", "bc",    "abdeg",   "abcdg",  "bcfg",   "acdfg",
                                 "acdefg", "abc",   "abcdefg", "abcdfg", "abcefg", "cdefg",
                                 "adef",   "bcdeg", "adefg",   "aefg"};
        const char* names = "0123456789AbCdEF";
        for (int v = 0; v < 16; ++v)
            QTest::addRow("%d (%c)", v, names[v]) << v << QString::fromLatin1(table[v]);
        QTest::newRow("16 is blank") << 16 << QString();
        QTest::newRow("-1 is blank") << -1 << QString();
        QTest::newRow("largest is blank") << INT_MAX << QString();
        QTest::newRow("smallest is blank") << INT_MIN << QString();
    }
    void glyphs()
    {
        QFETCH(int, value);
        QFETCH(QString, lit);
        QCOMPARE(glyphForValue(value), segments(lit.toLatin1().constData()));
    }
};

QTEST_APPLESS_MAIN(TestSegmentDecoder)
#include "tst_segment_decoder.moc"
