#include "windows/memprobe_panel/number_reading.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestNumberReading : public QObject
{
    Q_OBJECT

private slots:
    // Each row: a text, what ReadNumber makes of it (or nothing, when it cannot be read) and
    // what RoundToInt32 then makes of that (or nothing, outside 32 bits).
    void readAndRound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("number");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<int>("rounded");

        // The three helpers fill the same five columns for the three outcomes: read and converted,
        // read but outside 32 bits, and not readable. The last two put 0 in columns that are not
        // compared.
        auto row = [](const char* name, const QString& text, double number, int rounded) {
            QTest::newRow(name) << text << true << number << true << rounded;
        };
        auto tooBig = [](const char* name, const QString& text, double number) {
            QTest::newRow(name) << text << true << number << false << 0;
        };
        auto unreadable = [](const char* name, const QString& text) {
            QTest::newRow(name) << text << false << 0.0 << false << 0;
        };

        row("plain", "32", 32, 32);
        row("blanks around and between", "  3 2  ", 32, 32);
        row("tabs and line feeds anywhere", "\t3\n2\t\n", 32, 32);
        // Unlike blanks, tabs and line feeds, a carriage return ends the number, so the 2 after it
        // is lost.
        row("carriage return is not dropped", "3\r2", 3, 3);
        row("trailing letters ignored", "12abc", 12, 12);
        row("no number", "abc", 0, 0);
        row("empty", "", 0, 0);
        row("only blanks", " \t\n", 0, 0);
        row("0x prefix stops at x", "0x1F", 0, 0);

        row("hex", "&H10", 16, 16);
        row("hex, lower-case h", "&h10", 16, 16);
        row("hex with blanks inside", "& H 1 0", 16, 16);
        row("hex FFFF is 16-bit -1", "&HFFFF", -1, -1);
        row("hex lower-case digits", "&hffff", -1, -1);
        row("hex 7FFF", "&H7FFF", 32767, 32767);
        row("hex 8000 is 16-bit", "&H8000", -32768, -32768);
        // The width follows the value: up to FFFF it is a signed 16-bit number, above that a
        // signed 32-bit one. So 8000 is negative but 10000 is 65536.
        row("hex 10000 is 32-bit", "&H10000", 65536, 65536);
        row("hex pattern", "&HA0A0A0A0", -1600085856, -1600085856);
        row("hex pattern lower-case", "&Ha0a0A0a0", -1600085856, -1600085856);
        row("hex 7FFFFFFF", "&H7FFFFFFF", 2147483647, 2147483647);
        row("hex FFFFFFFF", "&HFFFFFFFF", -1, -1);
        row("hex stops at a non-digit", "&H1G5", 1, 1);
        row("hex without digits", "&H", 0, 0);
        row("hex, leading zeros do not count", "&H0000000010", 16, 16);
        unreadable("hex of nine digits", "&HA0A0A0A0A");
        unreadable("hex of nine digits, lower-case", "&h123456789");

        row("octal", "&O17", 15, 15);
        row("octal, lower-case o", "&o17", 15, 15);
        // The same widths hold in octal: 177777 is FFFF and 37777777777 is FFFFFFFF, both -1.
        // 40000000000 is 2^32 and needs a 33rd bit, so it is unreadable.
        row("octal 177777 is 16-bit -1", "&O177777", -1, -1);
        row("octal stops at 8", "&O78", 7, 7);
        row("octal 37777777777", "&O37777777777", -1, -1);
        unreadable("octal wider than 32 bits", "&O40000000000");
        row("& alone is no number", "&5", 0, 0);

        row("minus", "-5", -5, -5);
        row("plus", "+5", 5, 5);
        row("two signs", "--5", 0, 0);
        row("sign after blanks", " - 5", -5, -5);
        row("one point", "2.25", 2.25, 2);
        row("second point ends it", "1.5.3", 1.5, 2);
        row("point first", ".75", 0.75, 1);
        row("point last", "5.", 5, 5);
        row("point alone", ".", 0, 0);
        row("exponent", "1.5E3", 1500, 1500);
        row("exponent lower-case, negative", "2e-1", 0.2, 0);
        row("exponent with plus", "3E+2", 300, 300);
        // An exponent without digits is dropped and the number before it stands.
        row("exponent without digits", "1e", 1, 1);
        row("exponent sign without digits", "1e-", 1, 1);
        row("exponent then letters", "1E2x", 100, 100);
        row("exponent with blanks", "1 e 3", 1000, 1000);
        row("underflow", "1e-400", 0, 0);

        // Ties go to the even neighbour, so 0.5 gives 0 and 1.5 gives 2, unlike rounding half away
        // from zero.
        row("tie 0.5 to even", "0.5", 0.5, 0);
        row("tie 1.5 to even", "1.5", 1.5, 2);
        row("tie 2.5 to even", "2.5", 2.5, 2);
        row("tie 3.5 to even", "3.5", 3.5, 4);
        row("tie -0.5 to even", "-0.5", -0.5, 0);
        row("tie -1.5 to even", "-1.5", -1.5, -2);
        row("tie -2.5 to even", "-2.5", -2.5, -2);
        row("tie -3.5 to even", "-3.5", -3.5, -4);
        row("not a tie", "0.6", 0.6, 1);

        row("largest", "2147483647", 2147483647, 2147483647);
        row("smallest", "-2147483648", -2147483648.0, std::numeric_limits<int>::min());
        row("smallest minus a half ties to even", "-2147483648.5", -2147483648.5,
            std::numeric_limits<int>::min());
        // The tie rule decides at the edges too: 2147483647.5 goes to the even 2147483648, which
        // is outside, while -2147483648.5 goes to -2147483648, which fits.
        tooBig("largest plus a half ties upward", "2147483647.5", 2147483647.5);
        tooBig("one past the largest", "2147483648", 2147483648.0);
        tooBig("one below the smallest", "-2147483649", -2147483649.0);
        tooBig("ten to the tenth", "1e10", 1e10);
    }
    void readAndRound()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(double, number);
        QFETCH(bool, fits);
        QFETCH(int, rounded);

        const std::optional<double> read = ReadNumber(text);
        QCOMPARE(read.has_value(), readable);
        // Stops before *read, because an empty optional must not be dereferenced.
        if (!readable)
            return;
        // QCOMPARE allows doubles a tiny relative difference, which suits values such as 0.2 that
        // have no exact binary form.
        QCOMPARE(*read, number);
        const std::optional<std::int32_t> converted = RoundToInt32(*read);
        QCOMPARE(converted.has_value(), fits);
        if (fits)
            QCOMPARE(*converted, rounded);
    }

    // A number too large for a double still counts as read; it is RoundToInt32 that turns away
    // infinity, and NaN as well.
    void overflowReadsAsInfinityAndIsNotConverted()
    {
        const std::optional<double> read = ReadNumber(QStringLiteral("-1e400"));
        QVERIFY(read.has_value());
        QVERIFY(std::isinf(*read) && *read < 0);
        QVERIFY(!RoundToInt32(*read).has_value());
        QVERIFY(!RoundToInt32(std::numeric_limits<double>::quiet_NaN()).has_value());
    }

    void productsAndSumsAreRoundedOnce()
    {
        // 2.5 words are 10 bytes, not 2 words of 4.
        QCOMPARE(RoundToInt32(*ReadNumber(QStringLiteral("2.5")) * 4), 10);
        // 0.3 + 0.3 = 0.6 rounds to 1; rounding each part first would give 0 + 0 = 0.
        QCOMPARE(RoundToInt32(*ReadNumber(QStringLiteral("0.3")) + *ReadNumber("0.3")), 1);
    }
};

QTEST_APPLESS_MAIN(TestNumberReading)
#include "tst_number_reading.moc"
