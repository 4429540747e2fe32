/*
 * Pins down a strict JSON reader together with its helpers for whole numbers, hex numbers,
 * printable text and small files. One test walks a parsed tree and checks the line and column kept
 * with its values; the others are driven by tables, where a slot ending in _data fills the rows
 * and the slot of the same name runs once for each. Messages are compared word for word, so a
 * change of wording in the parser has to be made in the rows too.
 */
#include "kits/programkit_core/config_json.h"

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

using configjson::Error;

class TestConfigJson : public QObject
{
    Q_OBJECT

private slots:
    void readsValuesWithTheirPlaces()
    {
        // One text mixes a byte-order mark, a CR LF, a lone CR and escapes, and comes to three
        // lines in all.
        const configjson::Document document =
            configjson::parse("\xEF\xBB\xBF{\"a\": [1, -2.5e3, \"x\\u00e9\\ud83d\\ude00\"],\r\n"
                              "  \"b\": {\"\": true, \"n\": null},\r  \"\\u0063\": false}");
        QVERIFY2(document.root, document.error.message.c_str());
        const configjson::Value& root = *document.root;
        QVERIFY(root.isObject());
        QCOMPARE(root.members.size(), 3u);
        const configjson::Member* a = root.member("a");
        QVERIFY(a);
        QCOMPARE(a->line, 1);
        // The mark is no character of the line.
        QCOMPARE(a->column, 2);
        // Columns count from 1: the brace is 1, the key 2 to 4, the colon 5, the bracket 7 and the
        // number 1 is 8, which puts the minus sign at 11.
        QCOMPARE(a->value.items.size(), 3u);
        // A number keeps its text as written; nothing is converted or rounded while parsing.
        QCOMPARE(a->value.items[1].text, std::string("-2.5e3"));
        QCOMPARE(a->value.items[1].column, 11);
        QCOMPARE(a->value.items[2].text, std::string("x\xC3\xA9\xF0\x9F\x98\x80"));
        const configjson::Member* b = root.member("b");
        QVERIFY(b);
        QCOMPARE(b->line, 2);
        // An empty key is a key like others and can be looked up.
        QCOMPARE(b->value.member("")->value.boolean, true);
        QCOMPARE(b->value.member("n")->value.kind, configjson::Value::Kind::Null);
        // A lone CR ends a line as LF and CR LF do; an escaped key is its decoded self.
        const configjson::Member* c = root.member("c");
        QVERIFY(c);
        QCOMPARE(c->line, 3);
        QCOMPARE(c->column, 3);
    }

    void refusesWhatIsNotStrictJson_data()
    {
        // Bytes rather than QString, since some rows hold text that is not valid UTF-8.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        // The kinds are stored as int so that -1 can mark a row that has to parse. Such rows carry
        // 0 and an empty message, which are not looked at.
        const int syntax = static_cast<int>(Error::Kind::Syntax);
        const int repeated = static_cast<int>(Error::Kind::Repeated);
        const int limit = static_cast<int>(Error::Kind::Limit);
        QTest::newRow("empty") << QByteArray() << syntax << 1 << "the text holds no value";
        QTest::newRow("a repeated key, once escaped")
            << QByteArray("{\"a\": {\"k\": 1,\n\"\\u006b\": 2}}") << repeated << 2
            << "a.k is given twice (first on line 1)";
        // The path to the key counts list items from 0, so the object after the 0 is [1].
        QTest::newRow("a repeated key in a list")
            << QByteArray("[0, {\"k\": 1, \"k\": 2}]") << repeated << 1
            << "[1].k is given twice (first on line 1)";
        // An empty name would vanish from the message, so it is shown as a pair of quotes.
        QTest::newRow("a repeated empty key") << QByteArray("{\"\": 1, \"\": 2}") << repeated << 1
                                              << "\"\" is given twice (first on line 1)";
        // These are two different keys. A comparison that stopped at the NUL would take them for a
        // repeated "a".
        QTest::newRow("one key holds a NUL, the other not")
            << QByteArray("{\"a\\u0000\": 1, \"a\": 2}") << -1 << 0 << QString();
        QTest::newRow("a raw control character")
            << QByteArray("{\"a\x01\": 1}") << syntax << 1
            << "a raw control character (U+0001) inside a string; write it as an escape (column "
               "4)";
        // The JSON grammar itself allows a raw DEL inside a string; this reader is stricter.
        QTest::newRow("a raw DEL") << QByteArray("[\"\x7f\"]") << syntax << 1
                                   << "a raw control character (U+007F) inside a string; write "
                                      "it as an escape (column 3)";
        // The column is that of the letter after the backslash: bracket 1, quote 2, backslash 3, x
        // 4.
        QTest::newRow("an unknown escape") << QByteArray("[\"\\x41\"]") << syntax << 1
                                           << "\\x is not an escape of JSON (column 4)";
        // Column 7 is the closing quote, the first character that is not a hex digit.
        QTest::newRow("a short \\u")
            << QByteArray("[\"\\u12\"]") << syntax << 1 << "\\u takes four hex digits (column 7)";
        // The column lies just past the escape, where the second half of the pair would have to
        // begin. The next row reports the same place for a low half.
        QTest::newRow("a lone high surrogate")
            << QByteArray("[\"\\ud83d\"]") << syntax << 1
            << "a \\u escape of a lone high surrogate (column 9)";
        QTest::newRow("a lone low surrogate") << QByteArray("[\"\\ude00\"]") << syntax << 1
                                              << "a \\u escape of a lone low surrogate (column 9)";
        // C0 AF spells '/' in two bytes where one is enough, which UTF-8 forbids.
        QTest::newRow("an overlong UTF-8 form") << QByteArray("[\"\xC0\xAF\"]") << syntax << 1
                                                << "a string holds a byte that is not UTF-8 "
                                                   "(column 3)";
        // ED A0 80 would decode to U+D800, half of a surrogate pair and no character by itself.
        QTest::newRow("an encoded surrogate") << QByteArray("[\"\xED\xA0\x80\"]") << syntax << 1
                                              << "a string holds a byte that is not UTF-8 "
                                                 "(column 3)";
        // The mark is skipped at the very start of the text. After a space it is read as a word.
        QTest::newRow("a byte-order mark not at the start")
            << QByteArray(" \xEF\xBB\xBF{}") << syntax << 1
            << "'\xEF\xBB\xBF' is not a value (column 2)";
        QTest::newRow("a bare word") << QByteArray("{\"a\":\n  sixteen}") << syntax << 2
                                     << "'sixteen' is not a value (column 3)";
        // The word is read to its end before it is judged, so "true" with a letter added does not
        // pass as true.
        QTest::newRow("truer") << QByteArray("[truer]") << syntax << 1
                               << "'truer' is not a value (column 2)";
        QTest::newRow("a hex number")
            << QByteArray("[0x10]") << syntax << 1 << "0x10 is not a number (column 2)";
        // A number begins with a digit or a minus. Text that begins with '+' or '.' is reported as
        // a word, in quotes, and not as a bad number.
        QTest::newRow("a plus sign")
            << QByteArray("[+1]") << syntax << 1 << "'+1' is not a value (column 2)";
        QTest::newRow("a point at the end")
            << QByteArray("[1.]") << syntax << 1 << "1. is not a number (column 2)";
        QTest::newRow("a point at the start")
            << QByteArray("[.5]") << syntax << 1 << "'.5' is not a value (column 2)";
        QTest::newRow("an exponent without digits")
            << QByteArray("[1e+]") << syntax << 1 << "1e+ is not a number (column 2)";
        QTest::newRow("a minus alone")
            << QByteArray("[-]") << syntax << 1 << "- is not a number (column 2)";
        QTest::newRow("a leading zero")
            << QByteArray("[007]") << syntax << 1 << "007 is not a number (column 2)";
        QTest::newRow("a trailing comma") << QByteArray("{\"a\": 1,}") << syntax << 1
                                          << "a key (a string) should stand here, not '}' "
                                             "(column 9)";
        QTest::newRow("a missing colon") << QByteArray("{\"a\" 1}") << syntax << 1
                                         << "a colon should follow the key, not '1' (column 6)";
        QTest::newRow("an unterminated object") << QByteArray("{\"a\": 1\n") << syntax << 2
                                                << "the text ends inside an object (column 1)";
        QTest::newRow("an unterminated list")
            << QByteArray("[1, 2") << syntax << 1 << "the text ends inside a list (column 6)";
        QTest::newRow("an unterminated string")
            << QByteArray("[\"abc") << syntax << 1 << "the text ends inside a string (column 6)";
        // Only the first character of the surplus is shown, and this message gives no column.
        QTest::newRow("text after the value")
            << QByteArray("{}\n{}") << syntax << 2 << "text after the end of the value: '{'";
        QTest::newRow("a comment")
            << QByteArray("{} // no") << syntax << 1 << "text after the end of the value: '/'";
        // 33 brackets go one past the limit of 32 levels; the next row has exactly 32 and parses.
        QTest::newRow("nested too deep") << QByteArray(33, '[') + QByteArray(33, ']') << limit << 1
                                         << "nests deeper than 32 levels";
        QTest::newRow("nested as deep as taken")
            << QByteArray(32, '[') + QByteArray(32, ']') << -1 << 0 << QString();
        // Replacing each "00" in 131072 zeros gives "0," 65536 times, and the last "0" makes 65537
        // items, over the limit even if the list itself is not counted.
        QTest::newRow("too many values")
            << "[" + QByteArray(2 * 65536, '0').replace("00", "0,") + "0]" << limit << 1
            << "holds more than 65536 values";
        // The text is all blanks, so an error about size and not about a missing value shows that
        // the size is judged first.
        QTest::newRow("too large")
            << QByteArray((1 << 20) + 1, ' ') << limit << 1 << "is larger than 1048576 bytes";
    }
    void refusesWhatIsNotStrictJson()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, kind);
        QFETCH(int, line);
        QFETCH(QString, message);
        // The length is passed along, so the view does not depend on a terminating zero.
        const configjson::Document document =
            configjson::parse(std::string_view(text.constData(), std::size_t(text.size())));
        if (kind < 0) {
            QVERIFY2(document.root, document.error.message.c_str());
            return;
        }
        QVERIFY(!document.root);
        QCOMPARE(static_cast<int>(document.error.kind), kind);
        QCOMPARE(document.error.line, line);
        QCOMPARE(QString::fromStdString(document.error.message), message);
    }

    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("written");
        // -1: a fraction; 1: beyond int64.
        QTest::addColumn<int>("outcome");
        // For a number beyond int64 this is the nearest limit; for a row with outcome -1 it is not
        // compared.
        QTest::addColumn<qint64>("value");
        QTest::newRow("zero") << "0" << 0 << qint64(0);
        // A point and an exponent do not make a fraction: all the digits are zero, so the value is
        // 0.
        QTest::newRow("minus zero") << "-0.0e5" << 0 << qint64(0);
        // 2.50e1 is 25.0; the zero left after the point does no harm.
        QTest::newRow("a fraction that is whole") << "2.50e1" << 0 << qint64(25);
        QTest::newRow("an exponent") << "1e16" << 0 << qint64(10000000000000000);
        QTest::newRow("2^53") << "9007199254740992" << 0 << qint64(9007199254740992);
        // A double has 53 bits of precision and would round this to 2^63, so the digits have to be
        // taken exactly.
        QTest::newRow("the largest")
            << "9223372036854775807" << 0 << std::numeric_limits<qint64>::max();
        // The magnitude here is one more than the largest positive value, so it cannot be read as
        // a positive int64 and then negated.
        QTest::newRow("the smallest")
            << "-9223372036854775808" << 0 << std::numeric_limits<qint64>::min();
        QTest::newRow("one past the largest")
            << "9223372036854775808" << 1 << std::numeric_limits<qint64>::max();
        // Beyond the range of a double too, and clamped on the side of its sign.
        QTest::newRow("far beyond") << "-1e400" << 1 << std::numeric_limits<qint64>::min();
        // Here the exponent itself does not fit into 64 bits, yet the outcome is the same as for
        // any number too large.
        QTest::newRow("a huge exponent")
            << "1e999999999999999999999" << 1 << std::numeric_limits<qint64>::max();
        QTest::newRow("no number") << "x" << -1 << qint64(0);
        QTest::newRow("a number and more") << "12ab" << -1 << qint64(0);
        QTest::newRow("a half") << "0.5" << -1 << qint64(0);
        QTest::newRow("a fraction by exponent") << "15e-1" << -1 << qint64(0);
        // As a double this would underflow to 0 and look whole; it has to count as a fraction.
        QTest::newRow("a tiny fraction") << "1e-400" << -1 << qint64(0);
    }
    void wholeNumbers()
    {
        QFETCH(QString, written);
        QFETCH(int, outcome);
        QFETCH(qint64, value);
        const std::optional<configjson::Whole> whole =
            configjson::wholeNumber(written.toStdString());
        // A number out of range still returns a value, clamped and flagged; an empty result is
        // kept for fractions and for text that is no number.
        QCOMPARE(whole.has_value(), outcome >= 0);
        if (whole) {
            QCOMPARE(whole->outOfInt64, outcome == 1);
            QCOMPARE(whole->value, value);
        }
    }

    void hexNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<quint64>("value");
        QTest::newRow("0x10") << "0x10" << true << quint64(16);
        QTest::newRow("upper case") << "0XfF" << true << quint64(255);
        // The value decides, not the count of digits: this has more than sixteen and is still 255.
        QTest::newRow("leading zeros") << "0x0000000000000000000000ff" << true << quint64(255);
        QTest::newRow("64 bits") << "0xffffffffffffffff" << true << ~quint64(0);
        // 2^64 is held at the largest value, the same result as in the row before. Unlike
        // wholeNumber, the result carries no flag for it.
        QTest::newRow("past 64 bits") << "0x10000000000000000" << true << ~quint64(0);
        QTest::newRow("0x alone") << "0x" << false << quint64(0);
        // C's strtoull would skip a space or take a sign in front of the digits; here both are
        // refused.
        QTest::newRow("a space") << "0x 10" << false << quint64(0);
        QTest::newRow("a sign") << "0x+10" << false << quint64(0);
        QTest::newRow("a space after") << "0x10 " << false << quint64(0);
        // The 0x prefix is required, so plain digits are not read as hex.
        QTest::newRow("decimal") << "16" << false << quint64(0);
        QTest::newRow("negative") << "-0x10" << false << quint64(0);
    }
    void hexNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(quint64, value);
        const std::optional<std::uint64_t> parsed = configjson::hexNumber(text.toStdString());
        QCOMPARE(parsed.has_value(), isNumber);
        if (parsed)
            QCOMPARE(*parsed, value);
    }

    void printableText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("plain") << QByteArray("led.bit") << QByteArray("led.bit");
        QTest::newRow("a line end and a tab") << QByteArray("a\nb\tc") << QByteArray("a\\nb\\tc");
        // The length 4 is given because the text holds a NUL, at which the constructor would
        // otherwise stop.
        QTest::newRow("NUL and ESC") << QByteArray("a\0b\x1b", 4) << QByteArray("a\\u0000b\\u001b");
        QTest::newRow("quote and backslash") << QByteArray("\"\\") << QByteArray("\\\"\\\\");
        QTest::newRow("a letter beyond ASCII") << QByteArray("\xC3\xA9") << QByteArray("\xC3\xA9");
        // C2 9B is the character U+009B, so the escape names the character and not its two bytes.
        QTest::newRow("a C1 control") << QByteArray("\xC2\x9B") << QByteArray("\\u009b");
        QTest::newRow("the line separator") << QByteArray("\xE2\x80\xA8") << QByteArray("\\u2028");
        QTest::newRow("a byte that is not UTF-8") << QByteArray("\xFF") << QByteArray("\\xff");
    }
    void printableText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(configjson::printable(text.toStdString())), shown);
    }

    void readsOnlyASmallRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("problem");
        using Problem = configjson::FileText::Problem;
        QTest::newRow("a regular file") << "file" << static_cast<int>(Problem::None);
        QTest::newRow("a link to a regular file") << "link" << static_cast<int>(Problem::None);
        // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
        // reader that simply opened it would hang the test.
        QTest::newRow("a FIFO") << "fifo" << static_cast<int>(Problem::NotRegular);
        // Links are followed, but what they lead to is judged: /dev/zero would give bytes without
        // end.
        QTest::newRow("a link to an endless device")
            << "zero" << static_cast<int>(Problem::NotRegular);
        QTest::newRow("a folder") << "folder" << static_cast<int>(Problem::NotRegular);
        // The file takes up hardly any disk space but reports its full length, far over the 4096
        // bytes allowed below.
        QTest::newRow("a sparse file of 4 GiB") << "sparse" << static_cast<int>(Problem::TooLarge);
        QTest::newRow("no file") << "none" << static_cast<int>(Problem::CannotRead);
    }
    void readsOnlyASmallRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, problem);
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        const std::string path = (folder / "file").string();
        std::ofstream(folder / "plain") << "0x1f7a\n";
        // The kind "none" matches no branch, so nothing is created at the path.
        if (kind == QLatin1String("file"))
            fs::copy_file(folder / "plain", path);
        else if (kind == QLatin1String("link"))
            fs::create_symlink(folder / "plain", path);
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(mkfifo(path.c_str(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            fs::create_symlink("/dev/zero", path);
        else if (kind == QLatin1String("folder"))
            fs::create_directory(path);
        else if (kind == QLatin1String("sparse"))
            std::ofstream(path).close(), fs::resize_file(path, std::uintmax_t{4} << 30);
        const configjson::FileText file = configjson::readSmallFile(path, 4096);
        QCOMPARE(static_cast<int>(file.problem), problem);
        // Text is handed over when there is no problem; a file that is refused yields an empty
        // string, not its first part.
        QCOMPARE(QString::fromStdString(file.text),
                 problem == 0 ? QStringLiteral("0x1f7a\n") : QString());
        // A reason comes with the file that cannot be read; the refusals for type and size leave
        // it empty.
        QCOMPARE(file.reason.empty(), kind != QLatin1String("none"));
    }
};

// Nothing here draws, so the tests run without a display.
QTEST_GUILESS_MAIN(TestConfigJson)
#include "tst_config_json.moc"
