#include "windows/memprobe_panel/hex_dump.h"

#include <QtTest>

#include <limits>

class TestHexDump : public QObject
{
    Q_OBJECT

private slots:
    // Seven characters is a minimum width: shorter numbers are filled with zeros and longer ones
    // stay whole. The sign counts as a character, so -4 gets five zeros in front of it.
    void addressLabels_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("label");
        QTest::newRow("zero") << 0 << "0000000:";
        QTest::newRow("second row") << 16 << "0000016:";
        QTest::newRow("word offset 1000") << 4000 << "0004000:";
        QTest::newRow("seven digits") << 1234567 << "1234567:";
        QTest::newRow("eight digits, nothing added") << 10000000 << "10000000:";
        QTest::newRow("largest") << std::numeric_limits<int>::max() << "2147483647:";
        QTest::newRow("negative, zeros before the sign") << -4 << "00000-4:";
        QTest::newRow("negative of seven characters") << -123456 << "-123456:";
        QTest::newRow("smallest") << std::numeric_limits<int>::min() << "-2147483648:";
    }
    void addressLabels()
    {
        QFETCH(int, address);
        QFETCH(QString, label);
        QCOMPARE(FormatAddressLabel(address), label);
    }

    void words_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0";
        QTest::newRow("sixteen") << 16 << "10";
        // Words are shown by their 32 bits without a sign, so negative numbers give eight digits.
        QTest::newRow("minus one") << -1 << "FFFFFFFF";
        QTest::newRow("pattern") << -1600085856 << "A0A0A0A0";
        QTest::newRow("no leading zeros") << 0x00ABCDEF << "ABCDEF";
        QTest::newRow("top bit only") << std::numeric_limits<int>::min() << "80000000";
    }
    void words()
    {
        QFETCH(int, word);
        QFETCH(QString, text);
        QCOMPARE(FormatWord(word), text);
    }

    // The whole dump as the window builds it: the base's label, then each word's addition.
    static QString dumpOf(std::int32_t base, const std::vector<std::int32_t>& words)
    {
        QString text = FormatAddressLabel(base);
        for (std::size_t i = 0; i < words.size(); ++i)
            text += DumpAddition(base, static_cast<int>(i), words[i]);
        return text;
    }

    void dumpRowsOfFourWithLabelsAndNoFinalBreak()
    {
        std::vector<std::int32_t> words;
        for (std::uint32_t i = 0; i < 5; ++i)
            words.push_back(static_cast<std::int32_t>(0xA0A0A0A0u + 16u * i));
        QCOMPARE(dumpOf(0, words), QStringLiteral("0000000: A0A0A0A0 A0A0A0B0 A0A0A0C0 "
                                                  "A0A0A0D0\r\n0000016: A0A0A0E0"));
        QCOMPARE(dumpOf(4000, {}), QStringLiteral("0004000:"));
        QCOMPARE(dumpOf(-8, {1, 2, 3, 4, 5}), QStringLiteral("00000-8: 1 2 3 4\r\n0000008: 5"));
    }

    void dumpAddressesFit_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("fits");
        const int top = std::numeric_limits<int>::max();
        QTest::newRow("ordinary") << 4000 << 1024 << true;
        QTest::newRow("no words") << top << 0 << true;
        QTest::newRow("one row at the top") << top - 3 << 4 << true;
        QTest::newRow("second row past the top") << top - 3 << 5 << false;
        // 12 words make three rows, the last at 2147483600 + 32 = 2147483632. A 13th word opens a
        // row at 2147483648, one past the top. Only row labels count, not the bytes after them.
        QTest::newRow("last label just fits") << 2147483600 << 12 << true;
        QTest::newRow("last label one past") << 2147483600 << 13 << false;
        QTest::newRow("negative base") << std::numeric_limits<int>::min() << 1024 << true;
    }
    void dumpAddressesFit()
    {
        QFETCH(int, base);
        QFETCH(int, count);
        QFETCH(bool, fits);
        QCOMPARE(DumpAddressesFit(base, count), fits);
    }
};

// No application object is created, since nothing here needs widgets or an event loop.
QTEST_APPLESS_MAIN(TestHexDump)
#include "tst_hex_dump.moc"
