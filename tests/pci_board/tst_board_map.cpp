/*
 * Checks how a register map written in JSON is parsed, refused with an exact message, read from
 * disk, held against a card's BARs and used to open the board. Many tests take FakeCard::kMap,
 * swap one line of it through mapWithLine and compare the result, so the line numbers in the
 * expected messages hang on how kMap is laid out. Tests that need a device make a FakeCard, set
 * the length of its BAR 0 file where that matters, and only then describe the device for
 * checkAgainstDevice. The global new and delete are replaced for the whole program and feed two
 * shared counters, which peakBytesOf reads to bound the memory of one call.
 */
#include "fake_card.h"

#include "components/pci_board/board_map.h"
#include "components/pci_board/pci_board_driver.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>

#include <malloc.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

// Every allocation of the test counted, so a test can bound what one call costs in memory.
namespace {
// Bytes now held through the operators below. Both counters are constant-initialised, so they are
// ready before any static object allocates, and atomic because threads may allocate at the same
// time.
std::atomic<std::size_t> g_liveBytes{0};
// The highest g_liveBytes seen since peakBytesOf last reset it; between resets it only rises.
std::atomic<std::size_t> g_peakBytes{0};

// Adds a fresh block to the live total and lifts the peak if needed. It counts the usable size,
// which can be more than was asked for, because delete can ask malloc for that same figure again
// and so needs no size stored beside the block.
void counted(void* p)
{
    // The atomic += gives back the total right after this very addition. A separate load could
    // come after another thread's delete and miss the peak.
    const std::size_t live = g_liveBytes += malloc_usable_size(p);
    std::size_t peak = g_peakBytes.load();
    // A failed exchange loads the current peak into the local one, so the loop tries again only
    // while this total is still the higher. If another thread has stored a larger peak meanwhile,
    // it stops and leaves that one.
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
    }
}
} // namespace

// Every form of the ordinary new and delete, so that none mixes with an allocator of its own.
void* operator new(std::size_t bytes)
{
    // malloc(0) may return null, which the next lines would take for a failed allocation, while
    // new of zero bytes has to give a real pointer. Hence one byte at least.
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (!p)
        throw std::bad_alloc();
    // Counted after the null test, so a failed allocation leaves both counters as they were.
    counted(p);
    return p;
}
void* operator new[](std::size_t bytes)
{
    // Passing on to the single-object form means an array is counted once, in there.
    return operator new(bytes);
}
// Reports failure by returning null instead of throwing, so it calls malloc itself and does not go
// through the throwing form. Only a block that was really obtained is counted.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p)
        counted(p);
    return p;
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept
{
    return operator new(bytes, tag);
}
// The one place where blocks are given back and the live total falls; the other forms of delete
// end here. Deleting null is allowed and changes nothing.
void operator delete(void* p) noexcept
{
    if (p) {
        // The size has to be asked for before free, since the block may not be looked at
        // afterwards. The peak is left alone: it records a high point, not the present.
        g_liveBytes -= malloc_usable_size(p);
        std::free(p);
    }
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
// The size handed in is dropped on purpose. It is the size of the object, which can be smaller
// than the usable size that counted added, and subtracting it would let g_liveBytes drift upwards.
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}
// Called by the language when a constructor throws inside new (std::nothrow), so the block still
// leaves the count.
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    operator delete(p);
}

namespace {

// The peak of memory allocated while f runs, above what was allocated before it.
template <class F> std::size_t peakBytesOf(F f)
{
    // Whatever is live already, such as the input text a test has built, is taken off the result
    // at the end.
    const std::size_t before = g_liveBytes.load();
    // Without this reset a higher peak from an earlier test would be reported as the cost of f.
    // Starting from the present total also keeps the subtraction below from wrapping, as the peak
    // cannot end lower than it.
    g_peakBytes = before;
    // Allocations made by other threads while f runs are counted as well, so f should be the only
    // thing at work.
    f();
    return g_peakBytes.load() - before;
}

// kMap with line number `line` (from 1) replaced by text; an empty text removes it.
QByteArray mapWithLine(int line, const QByteArray& text)
{
    QList<QByteArray> lines = QByteArray(FakeCard::kMap).split('\n');
    if (text.isEmpty())
        lines.removeAt(line - 1);
    else
        lines[line - 1] = text;
    return lines.join('\n');
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data: such a slot fills a
// table first, and the test of the same name then runs once for each row, reading its columns with
// QFETCH. Column names and types must match between the two.
class TestBoardMap : public QObject
{
    Q_OBJECT

private slots:
    void readsTheWholeMap()
    {
        // The second argument is only the name that error messages begin with; the text is handed
        // over directly and no file is opened.
        const pciboard::MapReading reading = pciboard::parseBoardMap(FakeCard::kMap, "board.json");
        // A refused map leaves reading.map empty and puts the reason in reading.error, so the
        // error is printed if this fails. The line below may use the map only because this check
        // returns from the test first.
        QVERIFY2(reading.map, reading.error.c_str());
        const pciboard::BoardMap& map = *reading.map;
        QCOMPARE(map.led.offset, 0x10u);
        QCOMPARE(map.led.shift, 3);
        QCOMPARE(map.led.bits, 1);
        QCOMPARE(map.ledLit, 1u);
        QCOMPARE(map.digits[0].offset, 0x14u);
        QCOMPARE(map.digits[0].shift, 8);
        QCOMPARE(map.digits[1].shift, 12);
        // Four bits unless the map says otherwise.
        QCOMPARE(map.digits[1].bits, 4);
        QCOMPARE(map.button.offset, 0x18u);
        QCOMPARE(map.buttonPressed, 1u);
        QCOMPARE(map.dip.shift, 8);
        QCOMPARE(map.dip.bits, 8);
        QCOMPARE(map.dipOn, 1u);
        QVERIFY(map.loopback);
        QCOMPARE(map.loopback->enable.offset, 0x20u);
        QCOMPARE(map.loopback->enableOn, 1u);
        QCOMPARE(map.loopback->speed.shift, 4);
        QCOMPARE(map.loopback->speed.bits, 4);
        // The values stand in rising order of speed: 9600, 28800, 115200.
        QCOMPARE(map.loopback->speedValues, (std::array<std::uint32_t, 3>{1, 3, 12}));
        QVERIFY(map.echoed);
        // The same place as reg::kEchoed, 0x24. An offset may be a plain decimal number as well as
        // a "0x..." string.
        QCOMPARE(map.echoed->offset, 36u);
        // A counter without a field is its whole register.
        QCOMPARE(map.echoed->bits, 32);
        // A BAR shared by several registers is listed once.
        QCOMPARE(map.bars(), std::vector<int>{0});
    }

    void optionalPartsAndWidths()
    {
        // Fields here sit at the edges of their registers: bit 15 is the last of 16, and the byte
        // registers at offsets 0 and 1 lie side by side without overlapping. The button uses shift
        // with bits 1 where kMap's form is a single bit, and both ways of writing it are accepted.
        const pciboard::MapReading reading = pciboard::parseBoardMap(R"({"format": 1,
            "led": {"bar": 2, "offset": 2, "width": 16, "bit": 15, "lit": 0},
            "display": [{"offset": "0x0", "width": 8, "shift": 0},
                        {"offset": "0x1", "width": 8, "shift": 0}],
            "button": {"offset": 4, "shift": 7, "bits": 1, "pressed": 0},
            "dip": {"offset": 8, "width": 8, "shift": 0, "on": 0}})",
                                                                     "m.json");
        QVERIFY2(reading.map, reading.error.c_str());
        QCOMPARE(reading.map->led.bar, 2);
        QCOMPARE(reading.map->led.width, 16);
        QCOMPARE(reading.map->digits[1].width, 8);
        QCOMPARE(reading.map->button.shift, 7);
        // Leaving out loopback and echoed is no error; the two stay empty, and a user of the map
        // has to test them before reading them.
        QVERIFY(!reading.map->loopback);
        QVERIFY(!reading.map->echoed);
        // The LED's own bar is 2 and the other parts name none, which puts them in BAR 0. The list
        // comes out in ascending order although the LED is written first.
        QCOMPARE(reading.map->bars(), (std::vector<int>{0, 2}));
    }

    // Each row is a map with one thing wrong and the complete message expected for it: file name,
    // line, path of the key and reason. A change of wording in the parser has to be made here too.
    void refusesABadMap_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // Columns count from 1 and point at the start of the bad token: two spaces, "led": and {
        // take the line to column 10, "offset": begins at 12, and 0x10 at 22.
        QTest::newRow("not JSON") << mapWithLine(
                                         4, R"(  "led": { "offset": 0x10, "bit": 3, "lit": 1 },)")
                                  << "board.json:4: not JSON: 0x10 is not a number (column 22)";
        QTest::newRow("not an object")
            << QByteArray("[1, 2]\n") << "board.json:1: the map must be a JSON object ({ ... })";
        QTest::newRow("unknown key")
            << mapWithLine(4, R"(  "led": { "offset": "0x10", "bit": 3, "lit": 1, "colour": 2 },)")
            << "board.json:4: led.colour is not a key of the map (led takes bar, offset, width, "
               "bit, shift, bits, lit)";
        QTest::newRow("unknown part") << mapWithLine(3, R"(  "buzzer": 0,)")
                                      << "board.json:3: buzzer is not a key of the map (the map "
                                         "takes format, bar, led, display, button, dip, "
                                         "loopback, echoed)";
        QTest::newRow("missing key")
            << mapWithLine(4, R"(  "led": { "offset": "0x10", "bit": 3 },)")
            << "board.json:4: led.lit is missing";
        QTest::newRow("missing part") << mapWithLine(9, {}) << "board.json:1: button is missing";
        QTest::newRow("missing bit")
            << mapWithLine(9, R"(  "button": { "offset": "0x18", "pressed": 1 },)")
            << "board.json:9: button.bit is missing";
        QTest::newRow("key given twice")
            << mapWithLine(4, R"(  "led": { "offset": "0x10", "bit": 3, "lit": 1, "bit": 4 },)")
            << "board.json:4: led.bit is given twice (first on line 4)";
        QTest::newRow("format 2") << mapWithLine(2, R"(  "format": 2,)")
                                  << "board.json:2: format 2 is not known (this program reads "
                                     "format 1)";
        // 1e400 is too large for a double, yet it must be refused as an unknown format and shown
        // as written, not as infinity or as bad JSON.
        QTest::newRow("format far beyond 64 bits")
            << mapWithLine(2, R"(  "format": 1e400,)")
            << "board.json:2: format 1e400 is not known (this program reads format 1)";
        // The string is read as a number, 2, and fails for its value and not for being a string.
        QTest::newRow("format as a hex string")
            << mapWithLine(2, R"(  "format": "0x02",)")
            << "board.json:2: format 0x02 is not known (this program reads format 1)";
        QTest::newRow("BAR 6") << mapWithLine(3, R"(  "bar": 6,)")
                               << "board.json:3: bar 6 is out of range (0 to 5)";
        QTest::newRow("bit past the register")
            << mapWithLine(4, R"(  "led": { "offset": "0x10", "bit": 32, "lit": 1 },)")
            << "board.json:4: led.bit 32 is out of range (0 to 31)";
        // The limit follows the width of the register: with 8 bits the last is bit 7, though bit 8
        // would be fine in the default 32.
        QTest::newRow("bit past an 8-bit register")
            << mapWithLine(4, R"(  "led": { "offset": "0x10", "width": 8, "bit": 8, "lit": 1 },)")
            << "board.json:4: led.bit 8 is out of range (0 to 7)";
        QTest::newRow("lit 2") << mapWithLine(
                                      4, R"(  "led": { "offset": "0x10", "bit": 3, "lit": 2 },)")
                               << "board.json:4: led.lit 2 is out of range (0 to 1)";
        QTest::newRow("negative offset")
            << mapWithLine(4, R"(  "led": { "offset": -4, "bit": 3, "lit": 1 },)")
            << "board.json:4: led.offset -4 is out of range (0 to 0xffffffff)";
        // 2 to the power 32, the first value that no longer fits the 32-bit offset. Cut to 32 bits
        // it would turn into 0 and pass unnoticed.
        QTest::newRow("offset past 32 bits")
            << mapWithLine(4, R"(  "led": { "offset": "0x100000000", "bit": 3, "lit": 1 },)")
            << "board.json:4: led.offset 0x100000000 is out of range (0 to 0xffffffff)";
        QTest::newRow("offset not a number")
            << mapWithLine(4, R"(  "led": { "offset": "sixteen", "bit": 3, "lit": 1 },)")
            << R"(board.json:4: led.offset "sixteen" is not a number (a number or a "0x..." string))";
        // A value of the wrong JSON type gets a message of its own, apart from a string that does
        // not hold a number.
        QTest::newRow("offset true")
            << mapWithLine(4, R"(  "led": { "offset": true, "bit": 3, "lit": 1 },)")
            << R"(board.json:4: led.offset must be a number or a "0x..." string)";
        // A fraction is refused and not cut down to bit 1.
        QTest::newRow("bit not whole")
            << mapWithLine(4, R"(  "led": { "offset": "0x10", "bit": 1.5, "lit": 1 },)")
            << "board.json:4: led.bit 1.5 is not a whole number";
        // 0x12 is 18, which leaves 2 when divided by the 4 bytes of a 32-bit register.
        QTest::newRow("offset not aligned")
            << mapWithLine(4, R"(  "led": { "offset": "0x12", "bit": 3, "lit": 1 },)")
            << "board.json:4: led.offset 0x12 is not aligned to its width (32 bits)";
        // The offset is written as 17 but shown as 0x11: this message prints the value in hex, not
        // the text of the file.
        QTest::newRow("16-bit offset not aligned")
            << mapWithLine(4, R"(  "led": { "offset": 17, "width": 16, "bit": 3, "lit": 1 },)")
            << "board.json:4: led.offset 0x11 is not aligned to its width (16 bits)";
        QTest::newRow("width 24")
            << mapWithLine(4, R"(  "led": { "offset": "0x10", "width": 24, "bit": 3, "lit": 1 },)")
            << "board.json:4: led.width 24 is not 8, 16 or 32";
        // Three bits hold 0 to 7, so a digit up to 15 could not be written whole.
        QTest::newRow("a digit of three bits")
            << mapWithLine(6, R"(    { "offset": "0x14", "shift": 8, "bits": 3 },)")
            << "board.json:6: display[0].bits 3 is too few for a digit (0 to 15 takes 4)";
        // Bits 30 to 33 would be needed, and the register ends at bit 31.
        QTest::newRow("a digit past its register")
            << mapWithLine(7, R"(    { "offset": "0x14", "shift": 30 })")
            << "board.json:7: display[1] (4 bits from bit 30) does not fit its 32-bit register";
        QTest::newRow("one digit") << mapWithLine(7, "    {}")
                                          .replace("    {}", "")
                                          .replace("\"bits\": 4 },\n\n", "\"bits\": 4 }\n")
                                   << "board.json:5: display must be a list of two digits ([ "
                                      "left, right ])";
        // The largest value comes from the width of the field: 4 bits hold 0 to 15, so 16 is the
        // first too many.
        QTest::newRow("speed value too large")
            << mapWithLine(
                   13,
                   R"(    "speed": { "offset": "0x20", "shift": 4, "bits": 4, "9600": 16, "28800": 3, "115200": 12 })")
            << "board.json:13: loopback.speed.9600 16 is out of range (0 to 15)";
        QTest::newRow("speed without 115200")
            << mapWithLine(
                   13,
                   R"(    "speed": { "offset": "0x20", "shift": 4, "bits": 4, "9600": 1, "28800": 3 })")
            << "board.json:13: loopback.speed.115200 is missing";
        // Digit 1 would take bits 10 to 13 while digit 0 has 8 to 11, so bits 10 and 11 are
        // shared. The error goes to the later of the two in the file and names the earlier one.
        QTest::newRow("digits overlap")
            << mapWithLine(7, R"(    { "offset": "0x14", "shift": 10 })")
            << "board.json:7: display[1].shift overlaps display[0].shift (BAR 0, offset 0x14)";
        // The button is the part that was moved, but the switches come after it in the file, so
        // the error is given on their line.
        QTest::newRow("button among the switches")
            << mapWithLine(9, R"(  "button": { "offset": "0x18", "bit": 8, "pressed": 1 },)")
            << "board.json:10: dip.shift overlaps button.bit (BAR 0, offset 0x18)";
        // Overlap is judged on the bits of the BAR, not on equal offsets. The byte at 0x15 is bits
        // 8 to 15 of the word at 0x14, so its bit 1 is bit 9 of that word, inside digit 0's bits 8
        // to 11.
        QTest::newRow("a byte register inside a word register")
            << mapWithLine(4, R"(  "led": { "offset": "0x15", "width": 8, "bit": 1, "lit": 1 },)")
            << "board.json:6: display[0].shift overlaps led.bit (BAR 0, offset 0x14)";
        // With no shift the speed field starts at bit 0 and covers the echo bit. As there is no
        // shift key to point at, the message names the field by its offset.
        QTest::newRow("speed over the echo bit")
            << mapWithLine(
                   13,
                   R"(    "speed": { "offset": "0x20", "bits": 4, "9600": 1, "28800": 3, "115200": 12 })")
            << "board.json:13: loopback.speed.offset overlaps loopback.bit (BAR 0, offset 0x20)";
        // Keys are compared as decoded, and a byte-order mark is taken, not part of a key.
        QTest::newRow("a key given twice, once with an escape")
            << mapWithLine(15, "  \"echoed\": { \"offset\": 36 },\n  \"l\\u0065d\": { \"offset\": "
                               "\"0x30\", \"bit\": 0, \"lit\": 0 }")
            << "board.json:16: led is given twice (first on line 4)";
        QTest::newRow("a key inside a part given twice, once with an escape")
            << mapWithLine(4,
                           R"(  "led": { "offset": "0x10", "bit": 3, "lit": 1, "b\u0069t": 4 },)")
            << "board.json:4: led.bit is given twice (first on line 4)";
        QTest::newRow("a BAR given twice after a byte-order mark")
            << "\xEF\xBB\xBF" + mapWithLine(3, "  \"bar\": 0,\n  \"bar\": 1,")
            << "board.json:4: bar is given twice (first on line 3)";
        // The line of every key as the file has it.
        QTest::newRow("a line after a byte-order mark")
            << "\xEF\xBB\xBF" +
                   mapWithLine(4,
                               R"(  "led": { "offset": "0x10", "bit": 3, "lit": 1, "colour": 2 },)")
            << "board.json:4: led.colour is not a key of the map (led takes bar, offset, width, "
               "bit, shift, bits, lit)";
        QTest::newRow("lines ended by CR alone")
            << mapWithLine(9, R"(  "button": { "offset": "0x18", "pressed": 1 },)")
                   .replace('\n', '\r')
            << "board.json:9: button.bit is missing";
        QTest::newRow("lines ended by CR LF")
            << mapWithLine(9, R"(  "button": { "offset": "0x18", "pressed": 1 },)")
                   .replace("\n", "\r\n")
            << "board.json:9: button.bit is missing";
        QTest::newRow("a key written with escapes, on a line of its own")
            << mapWithLine(4, "  \"led\": {\n    \"offset\": \"0x10\", \"lit\": 1,\n    "
                              "\"\\u0062it\": 32 },")
            << "board.json:6: led.bit 32 is out of range (0 to 31)";
        // The escapes decode to 9600. The speed keys must be recognised, and their lines found, in
        // decoded form just like the other keys.
        QTest::newRow("a speed key written with escapes, on a line of its own")
            << mapWithLine(13, "    \"speed\": { \"offset\": \"0x20\", \"shift\": 4, \"bits\": 4,\n"
                               "      \"96\\u0030\\u0030\": 16, \"28800\": 3, \"115200\": 12 }")
            << "board.json:14: loopback.speed.9600 16 is out of range (0 to 15)";
        QTest::newRow("an unknown key on a line of its own")
            << mapWithLine(4, "  \"led\": { \"offset\": \"0x10\", \"bit\": 3, \"lit\": 1,\n"
                              "    \"colour\": 2 },")
            << "board.json:5: led.colour is not a key of the map (led takes bar, offset, width, "
               "bit, shift, bits, lit)";
        // A key that reads like a path is a key of its own, unknown.
        QTest::newRow("a key holding a dot at the top")
            << mapWithLine(15, "  \"echoed\": { \"offset\": 36 },\n  \"led.bit\": 1")
            << "board.json:16: led.bit is not a key of the map (the map takes format, bar, led, "
               "display, button, dip, loopback, echoed)";
        QTest::newRow("a key holding brackets at the top")
            << mapWithLine(15, "  \"echoed\": { \"offset\": 36 },\n  \"display[1]\": 1")
            << "board.json:16: display[1] is not a key of the map (the map takes format, bar, "
               "led, display, button, dip, loopback, echoed)";
        QTest::newRow("a key holding a dot in a part")
            << mapWithLine(4, "  \"led\": { \"offset\": \"0x10\", \"bit\": 3, \"lit\": 1,\n"
                              "    \"bit.x\": 2 },")
            << "board.json:5: led.bit.x is not a key of the map (led takes bar, offset, width, "
               "bit, shift, bits, lit)";
        // An empty key is shown as a pair of quotes, since without them the message would name
        // nothing.
        QTest::newRow("an empty key")
            << mapWithLine(15, "  \"echoed\": { \"offset\": 36 },\n  \"\": 1")
            << "board.json:16: \"\" is not a key of the map (the map takes format, bar, led, "
               "display, button, dip, loopback, echoed)";
        // Not JSON, and never printed raw.
        QTest::newRow("a raw tab in a string")
            << mapWithLine(4, "  \"led\": { \"offset\": \"0x10\t\", \"bit\": 3, \"lit\": 1 },")
            << "board.json:4: not JSON: a raw control character (U+0009) inside a string; write "
               "it as an escape (column 27)";
        // The length, 93, is given because the text holds a zero byte, at which a QByteArray made
        // from a plain C string would end. It must be counted again if the literal changes.
        QTest::newRow("a raw NUL in a key")
            << mapWithLine(13,
                           QByteArray("    \"speed\": { \"offset\": \"0x20\", \"shift\": 4, "
                                      "\"bits\": 4, \"960\0\": 1, \"28800\": 3, \"115200\": 12 }",
                                      93))
            << "board.json:13: not JSON: a raw control character (U+0000) inside a string; write "
               "it as an escape (column 61)";
        // The escape is valid JSON, so the key is decoded and then refused as unknown. The message
        // writes the control character as an escape again, which keeps it from reaching a terminal
        // raw.
        QTest::newRow("an escaped control character in an unknown key")
            << mapWithLine(
                   4, R"(  "led": { "offset": "0x10", "bit": 3, "lit": 1, "co\u001blour": 2 },)")
            << "board.json:4: led.co\\u001blour is not a key of the map (led takes bar, offset, "
               "width, bit, shift, bits, lit)";
        QTest::newRow("an escaped line end in a value")
            << mapWithLine(4, R"(  "led": { "offset": "0x\n10", "bit": 3, "lit": 1 },)")
            << R"(board.json:4: led.offset "0x\n10" is not a number (a number or a "0x..." string))";
        // Numbers: a fraction is not whole; a whole number too large is out of range.
        QTest::newRow("1e16 is whole")
            << mapWithLine(4, R"(  "led": { "offset": "0x10", "bit": 1e16, "lit": 1 },)")
            << "board.json:4: led.bit 1e16 is out of range (0 to 31)";
        QTest::newRow("2^53 is whole")
            << mapWithLine(4, R"(  "led": { "offset": 9007199254740992, "bit": 3, "lit": 1 },)")
            << "board.json:4: led.offset 9007199254740992 is out of range (0 to 0xffffffff)";
        // Too large in size for a double and negative as well; it is still a whole number out of
        // range, and is quoted as the file has it.
        QTest::newRow("past 64 bits")
            << mapWithLine(4, R"(  "led": { "offset": -1e400, "bit": 3, "lit": 1 },)")
            << "board.json:4: led.offset -1e400 is out of range (0 to 0xffffffff)";
        // 25e-1 is 2.5. Whether a number is whole depends on its value, not on whether it has a
        // decimal point.
        QTest::newRow("a fraction written with an exponent")
            << mapWithLine(4, R"(  "led": { "offset": "0x10", "bit": 25e-1, "lit": 1 },)")
            << "board.json:4: led.bit 25e-1 is not a whole number";
        // Only hex digits may follow 0x. Number-reading functions that skip spaces or accept a
        // sign would let this row and the next one through.
        QTest::newRow("a space after 0x")
            << mapWithLine(4, R"(  "led": { "offset": "0x 10", "bit": 3, "lit": 1 },)")
            << R"(board.json:4: led.offset "0x 10" is not a number (a number or a "0x..." string))";
        QTest::newRow("a sign after 0x")
            << mapWithLine(4, R"(  "led": { "offset": "0x+10", "bit": 3, "lit": 1 },)")
            << R"(board.json:4: led.offset "0x+10" is not a number (a number or a "0x..." string))";
        QTest::newRow("0x alone")
            << mapWithLine(4, R"(  "led": { "offset": "0x", "bit": 3, "lit": 1 },)")
            << R"(board.json:4: led.offset "0x" is not a number (a number or a "0x..." string))";
        // More hex digits than 64 bits can hold. The answer must be out of range, neither a
        // wrapped value nor "not a number".
        QTest::newRow("a long hex string past 32 bits")
            << mapWithLine(4,
                           R"(  "led": { "offset": "0x1000000000000000000", "bit": 3, "lit": 1 },)")
            << "board.json:4: led.offset 0x1000000000000000000 is out of range (0 to 0xffffffff)";
        QTest::newRow("a point with no digit after it")
            << mapWithLine(4, R"(  "led": { "offset": "0x10", "bit": 1., "lit": 1 },)")
            << "board.json:4: not JSON: 1. is not a number (column 37)";
        QTest::newRow("a leading zero")
            << mapWithLine(4, R"(  "led": { "offset": "0x10", "bit": 03, "lit": 1 },)")
            << "board.json:4: not JSON: 03 is not a number (column 37)";
        // Forty arrays inside the outermost object go past the limit of 32 levels. The key x is
        // unknown too, but the depth is what gets reported.
        QTest::newRow("nested too deep")
            << mapWithLine(15, "  \"echoed\": { \"offset\": 36 },\n  \"x\": " +
                                   QByteArray(40, '[') + QByteArray(40, ']'))
            << "board.json:16: the map nests deeper than 32 levels";
    }
    void refusesABadMap()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        const pciboard::MapReading reading = pciboard::parseBoardMap(text, "board.json");
        QVERIFY(!reading.map);
        // Compared in full, so a right reason on a wrong line fails as well.
        QCOMPARE(QString::fromStdString(reading.error), message);
    }

    void numbersWrittenAtLength()
    {
        // Length alone is no ground for refusal: leading zeros, 3.0 and 1e0 stand for 16, 3 and 1
        // and must be taken as such. This is the counterpart of the range rows above.
        QByteArray text = mapWithLine(
            4, R"(  "led": { "offset": "0x000000000000000000000010", "bit": 3.0, "lit": 1e0 },)");
        const pciboard::MapReading reading = pciboard::parseBoardMap(text, "board.json");
        QVERIFY2(reading.map, reading.error.c_str());
        QCOMPARE(reading.map->led.offset, 0x10u);
        QCOMPARE(reading.map->led.shift, 3);
        QCOMPARE(reading.map->ledLit, 1u);
    }

    // The largest map the reader takes, of the shapes that cost most, is refused (or read)
    // within a few times its own size.
    void aLargeMapIsRefusedInBoundedMemory_data()
    {
        QTest::addColumn<QByteArray>("text");
        // One key takes 1004 bytes, and 1005 with the brace put before it. A thousand levels make
        // 1,005,000 bytes, and the value with its closing braces 1,006,001, just under the limit
        // of 1,048,576.
        const QByteArray key = '"' + QByteArray(1000, 'k') + "\": ";
        QByteArray deep;
        // The shape that punishes keeping a full path for each level: paths of 1000, 2000 and so
        // on up to 1,000,000 characters add up to about 500 MB.
        for (int i = 0; i < 1000; ++i)
            deep += '{' + key;
        deep += '1' + QByteArray(1000, '}');
        QTest::newRow("long keys nested deep") << deep;
        QByteArray wide = "{\"led\": {";
        // The number in front makes every key different, so that the map is not refused early for
        // a repeated key. An entry is under 1000 bytes, so the loop stops well before 1 MiB.
        for (int i = 0; wide.size() < 1000000; ++i)
            wide += '"' + QByteArray::number(i) + QByteArray(900, 'k') + "\": {\"a\": [1]},";
        // Each entry ends in a comma, and this last key is there to follow it and keep the text
        // valid JSON.
        wide += "\"z\": 0}}";
        QTest::newRow("long keys side by side") << wide;
        // Every pair of zeros becomes "0,", which gives 500,000 values and one more at the end.
        // This tests the cost of each value, where the rows above test long keys.
        QTest::newRow("many small values")
            << "[" + QByteArray(1000000, '0').replace("00", "0,") + "0]";
    }
    void aLargeMapIsRefusedInBoundedMemory()
    {
        QFETCH(QByteArray, text);
        // Guards the rows themselves: a text above 1 MiB could be turned away for its size alone
        // and would say nothing about the cost of parsing.
        QVERIFY(text.size() <= (1 << 20));
        // Declared outside the measured call, so the result is still held when the peak is read
        // and its destruction plays no part.
        pciboard::MapReading reading;
        const std::size_t peak =
            peakBytesOf([&] { reading = pciboard::parseBoardMap(text, "board.json"); });
        QVERIFY(!reading.map);
        // The bound is 16 MiB, sixteen times the largest text. The measured peak is printed on
        // failure.
        QVERIFY2(peak < 16u * (1u << 20), std::to_string(peak).c_str());
    }

    void overlapsOnlyInTheSameBar()
    {
        // Offset 0x18, bit 0 is exactly where the button sits in BAR 0; in BAR 1 it is another
        // register, so the map is accepted.
        const QByteArray text =
            mapWithLine(4, R"(  "led": { "bar": 1, "offset": "0x18", "bit": 0, "lit": 1 },)");
        const pciboard::MapReading reading = pciboard::parseBoardMap(text, "board.json");
        QVERIFY2(reading.map, reading.error.c_str());
    }

    void onlyARegularFileOfModestSizeIsRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a FIFO") << "fifo"
                                << "is not a regular file";
        QTest::newRow("a folder") << "folder"
                                  << "is not a regular file";
        QTest::newRow("too large") << "large"
                                   << "is larger than a register map can be (1 MiB)";
        QTest::newRow("a link to an endless device") << "zero"
                                                     << "is not a regular file";
    }
    void onlyARegularFileOfModestSizeIsRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        std::string path = dir.filePath(QStringLiteral("board.json")).toStdString();
        if (kind == QLatin1String("fifo")) {
            // Opening a FIFO for reading normally waits for a writer, and none comes here. A
            // reader that opened it like a plain file would hang the test and not fail it.
            QCOMPARE(mkfifo(path.c_str(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            // The file name is harmless but leads to a device that yields bytes without end, so
            // the kind of file has to be judged by what the link points to.
            fs::create_symlink("/dev/zero", path);
        } else if (kind == QLatin1String("folder")) {
            fs::create_directory(path);
        } else {
            // The stream is a temporary and closes at the end of this statement, so its byte is in
            // the file before the size is changed.
            std::ofstream(path).put(' ');
            // One byte over the limit. The file is only stretched, so no megabyte has to be
            // written.
            fs::resize_file(path, (1 << 20) + 1);
        }
        const pciboard::MapReading reading = pciboard::readBoardMap(path);
        QVERIFY(!reading.map);
        QCOMPARE(QString::fromStdString(reading.error),
                 QString::fromStdString(path) + QStringLiteral(": ") + reason);
    }

    // A refusal is one line whatever the file is called.
    void aFileNameWithALineEndIsShownEscaped()
    {
        QTemporaryDir dir;
        // A line end is legal in a Linux file name. The test expects it as a backslash and an n in
        // the message, so that the refusal stays on one line.
        const std::string path = dir.filePath(QStringLiteral("board\n.json")).toStdString();
        std::ofstream(path) << mapWithLine(2, R"(  "format": 2,)").toStdString();
        const pciboard::MapReading reading = pciboard::readBoardMap(path);
        QVERIFY(!reading.map);
        QCOMPARE(QString::fromStdString(reading.error),
                 dir.path() + QStringLiteral("/board\\n.json:2: format 2 is not known (this "
                                             "program reads format 1)"));
        // No file has this longer name, so the failure to read is tested as well: its message must
        // not hold the raw escape character either.
        const pciboard::MapReading missing = pciboard::readBoardMap(path + "\x1b");
        QVERIFY2(missing.error.find('\x1b') == std::string::npos, missing.error.c_str());
    }

    void aFileThatCannotBeRead()
    {
        const pciboard::MapReading reading = pciboard::readBoardMap("/nonexistent/board.json");
        QVERIFY(!reading.map);
        // Only the beginning is compared; the text inside the brackets is left open.
        QVERIFY2(reading.error.starts_with("/nonexistent/board.json: cannot be read ("),
                 reading.error.c_str());
    }

    // bar0File is the length given to the BAR 0 file, and an empty message means that the map fits
    // the device.
    void registersLieInsideTheDevicesBars_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint64>("bar0File");
        QTest::addColumn<QString>("message");
        QTest::newRow("fits") << QByteArray(FakeCard::kMap) << quint64(4096) << QString();
        QTest::newRow("LED past BAR 0")
            << mapWithLine(4, R"(  "led": { "offset": "0x2000", "bit": 3, "lit": 1 },)")
            << quint64(4096) << "board.json:4: led.offset 0x2000 lies outside BAR 0 (4 KiB)";
        // 4092 + 4 = 4096, so the last word ends exactly at the end of the BAR and is still
        // inside.
        QTest::newRow("its last word")
            << mapWithLine(15, R"(  "echoed": { "offset": 4092 })") << quint64(4096) << QString();
        // The field would need bytes 4094 and 4095, and a file of 4095 bytes ends after byte 4094.
        QTest::newRow("a word across the end")
            << mapWithLine(15, R"(  "echoed": { "offset": 4094, "width": 16 })") << quint64(4095)
            << "board.json:15: echoed.offset 0xffe lies outside BAR 0 (4095 bytes)";
        // The length of the file decides here. The LED's word at 0x10 ends at byte 20 and just
        // fits; the display's at 0x14 starts at 20, so it is the first to be refused.
        QTest::newRow("a resource file shorter than the table")
            << QByteArray(FakeCard::kMap) << quint64(20)
            << "board.json:6: display[0].offset 0x14 lies outside BAR 0 (20 bytes)";
        // Byte 4092 exists in the file but belongs to a word that is not whole: 4095 / 4 * 4 =
        // 4092 is where whole words end. The message gives both sizes, as the first alone would
        // make the refusal look wrong.
        QTest::newRow("a byte in the last three bytes of an odd-sized BAR")
            << mapWithLine(15, R"(  "echoed": { "offset": 4092, "width": 8 })") << quint64(4095)
            << "board.json:15: echoed.offset 0xffc lies outside BAR 0 (4095 bytes, of which "
               "whole words reach 4092 bytes)";
        // 0x10000 is 65536, the first byte after a 64 KiB BAR. Each register is measured against
        // its own BAR, so the length of BAR 0 plays no part.
        QTest::newRow("past BAR 1")
            << mapWithLine(4, R"(  "led": { "bar": 1, "offset": "0x10000", "bit": 3, "lit": 1 },)")
            << quint64(4096) << "board.json:4: led.offset 0x10000 lies outside BAR 1 (64 KiB)";
    }
    void registersLieInsideTheDevicesBars()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint64, bar0File);
        QFETCH(QString, message);
        FakeCard card;
        // Done before the device is described, so that the description is made with the new length
        // in place.
        fs::resize_file(card.resource(0), bar0File);
        const pciboard::MapReading reading = pciboard::parseBoardMap(text, "board.json");
        // Parsing must succeed in every row, since it knows nothing of the device; whether the
        // registers fit is left to checkAgainstDevice.
        QVERIFY2(reading.map, reading.error.c_str());
        const auto info = pci::describeDevice(pci::resolveDevice(card.folder.string()));
        QVERIFY(info);
        QCOMPARE(QString::fromStdString(pciboard::checkAgainstDevice(*reading.map, *info)),
                 message);
    }

    // The example maps the package ships beside the map's page: each is a map the program
    // takes, on the card the page's fake device folder makes (a 4 KiB BAR 0).
    void exampleMapsAreUsable_data()
    {
        QTest::addColumn<QString>("path");
        const QDir examples(QStringLiteral(VELMORA_SOURCE_DIR "/docs/board-maps"));
        const QStringList files = examples.entryList({QStringLiteral("*.json")}, QDir::Files);
        // With a wrong folder the list would be empty and no map would be tested at all; this
        // makes that a failure.
        QVERIFY(files.size() >= 2);
        for (const QString& file : files)
            QTest::newRow(qPrintable(file)) << examples.filePath(file);
    }
    void exampleMapsAreUsable()
    {
        QFETCH(QString, path);
        const pciboard::MapReading reading = pciboard::readBoardMap(path.toStdString());
        QVERIFY2(reading.map, reading.error.c_str());
        FakeCard card;
        const auto info = pci::describeDevice(pci::resolveDevice(card.folder.string()));
        QVERIFY(info);
        QCOMPARE(QString::fromStdString(pciboard::checkAgainstDevice(*reading.map, *info)),
                 QString());
    }

    // The whole map that docs/real-card.md shows is the example file, as JSON.
    void pagesMapIsTheExample()
    {
        QFile page(QStringLiteral(VELMORA_SOURCE_DIR "/docs/real-card.md"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        // The first JSON block of the page is the one taken, so an earlier block added to the page
        // would be compared in its place.
        const qsizetype start = text.indexOf(QLatin1String("```json\n"));
        QVERIFY(start >= 0);
        const qsizetype end = text.indexOf(QLatin1String("\n```"), start);
        // The opening fence with its line end is 8 characters long, so the text starts right after
        // it.
        const QByteArray shown = text.mid(start + 8, end - start - 8).toUtf8();
        QFile example(QStringLiteral(VELMORA_SOURCE_DIR "/docs/board-maps/velmora-example.json"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        const QJsonDocument exampleMap = QJsonDocument::fromJson(example.readAll());
        // A text that fails to parse gives a null document, and two null documents are equal.
        // Without this check, broken files could pass the comparisons below.
        QVERIFY(exampleMap.isObject());
        // Comparing parsed documents ignores spacing and the order of keys, but "0x10" and 16
        // remain different values.
        QCOMPARE(QJsonDocument::fromJson(shown), exampleMap);
        // Ties the shipped example to the map of the tests: a change to kMap has to be made in the
        // example file and on the page too.
        QCOMPARE(exampleMap, QJsonDocument::fromJson(FakeCard::kMap));
    }

    // What the check lets through the card opens with, and what it refuses the card cannot
    // reach: near the end of a BAR whose size is no multiple of 4 as well.
    void theCheckAndTheMappingAgree_data()
    {
        QTest::addColumn<quint64>("bar0File");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("width");
        // Three lengths that are no multiple of 4, and 4096 for comparison. Offsets step by the
        // width, because the parser refuses unaligned ones. That gives 8, 4 and 2 offsets for the
        // three widths, 14 for each length and 56 rows in all.
        for (const quint64 size : {4093, 4094, 4095, 4096})
            for (const int width : {8, 16, 32})
                for (int offset = 4088; offset + width / 8 <= 4096; offset += width / 8)
                    QTest::addRow("%llu bytes, %d bits at %d", size, width, offset)
                        << size << offset << width;
    }
    void theCheckAndTheMappingAgree()
    {
        QFETCH(quint64, bar0File);
        QFETCH(int, offset);
        QFETCH(int, width);
        FakeCard card;
        // The length must be set before both the description and the driver, so that they judge
        // the same file. With 4095 bytes, whole words reach 4092: a 32-bit register at 4088 is
        // accepted, and a byte at 4092 is refused.
        fs::resize_file(card.resource(0), bar0File);
        const QByteArray text =
            mapWithLine(15, "  \"echoed\": { \"offset\": " + QByteArray::number(offset) +
                                ", \"width\": " + QByteArray::number(width) + " }");
        const pciboard::MapReading reading = pciboard::parseBoardMap(text, "board.json");
        QVERIFY2(reading.map, reading.error.c_str());
        const auto info = pci::describeDevice(pci::resolveDevice(card.folder.string()));
        QVERIFY(info);
        const std::string refusal = pciboard::checkAgainstDevice(*reading.map, *info);

        // The driver gets the map whatever the check answered, so that opening the board gives a
        // verdict of its own to compare.
        PciBoardDriver driver(pci::resolveDevice(card.folder.string()), *reading.map);
        QStringList messages;
        // Collects what the driver says only to print it if the comparison below fails.
        driver.setMessageHandler([&messages](const std::string& message, const std::string&) {
            messages << QString::fromStdString(message);
        });
        std::int32_t status = 0;
        // Two results are kept apart: the returned value says whether the call itself failed, and
        // status whether the board opened. A register out of reach must show in status only.
        QVERIFY(!driver.OpenBoard(&status).failed());
        // Status 1 has to go with an empty refusal, and any other status with a refusal. Both
        // texts are printed on a mismatch, to show which side was the stricter.
        QVERIFY2((status == 1) == refusal.empty(),
                 (refusal + " / status " + std::to_string(status) + " " +
                  messages.join(' ').toStdString())
                     .c_str());
        // The whole words of the file are what the card opens with, no byte less.
        QCOMPARE(refusal.empty(), std::uint64_t(offset + width / 8) <= bar0File / 4 * 4);
        // In rows where the board did not open there is nothing to close.
        if (status == 1)
            QVERIFY(!driver.CloseBoard().failed());
    }
};

// Makes a main without a graphical application, so the tests run where there is no display. The
// moc output is included after it because Q_OBJECT is used in a .cpp file, and the generated code
// needs the whole class above it.
QTEST_GUILESS_MAIN(TestBoardMap)
#include "tst_board_map.moc"
