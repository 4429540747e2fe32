/*
 * Checks PciBoardDriver against a fake PCI card made of files, whose registers the tests set and
 * read back as raw words. DriverRig calls the driver directly and records what it reports.
 * CardPanel puts the same driver under a MainPanel on virtual time, so that clicks, polls and
 * prompts run through the panel down to the card's bits. In both, the card must exist before the
 * driver that resolves its folder, and a test must change the card before the step that is to see
 * the change. Expected values are mostly whole register words or whole BAR contents, so a stray
 * write to a neighbouring bit shows as well as a wrong result.
 */
#include "fake_card.h"
#include "ordinary_file_access.h"
#include "panel_controls.h"
#include "panel_rig.h"

#include "apps/velmora_test_app/program_records.h"
#include "components/pci_board/pci_board_driver.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "kits/formkit/handler_guard.h"
#include "kits/formkit/window_lifecycle.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using Part = PciBoardDriver::Part;

namespace {

// Turns map text into a BoardMap for a test. A refused text ends the whole test program through
// qFatal, so a mistake in a test's own map cannot pass for a failure of the driver.
pciboard::BoardMap mapOf(const QByteArray& text)
{
    pciboard::MapReading reading = pciboard::parseBoardMap(text, "board.json");
    if (!reading.map)
        qFatal("the test's map is refused: %s", reading.error.c_str());
    return std::move(*reading.map);
}

// A driver on a fake card, opened, its messages and accesses recorded.
struct DriverRig
{
    // The members are built in the order of their declaration: the card's folder has to exist when
    // resolveDevice is given its path, so card stands before driver.
    explicit DriverRig(const QByteArray& map = FakeCard::kMap)
        : driver(pci::resolveDevice(card.folder.string()), mapOf(map))
    {
        // Both handlers capture this, so a rig has to stay where it was built; a copy or a move
        // would leave them writing to the old object.
        driver.setMessageHandler([this](const std::string& msg, const std::string& src) {
            messages << QString::fromStdString(src + ": " + msg);
        });
        // Keeps the described text and not the raw word, so that a test compares the register
        // value and its meaning under the map in one string.
        driver.setAccessHandler([this](Part part, std::uint32_t raw) {
            accesses << QString::fromStdString(describePart(driver.map(), part, raw));
        });
    }
    // Returns the status that OpenBoard wrote; the tests take 1 as open. The events are processed
    // before returning because the driver's messages come from the event loop, not from within the
    // call.
    std::int32_t open()
    {
        std::int32_t status = 0;
        must(driver.OpenBoard(&status));
        QCoreApplication::processEvents();
        return status;
    }
    // Runs a getter that must succeed and returns what it wrote. The value starts at -99, which no
    // test expects, so a call that succeeds without writing its result fails the comparison.
    std::int32_t get(const std::function<CallResult(std::int32_t*)>& call)
    {
        std::int32_t value = -99;
        must(call(&value));
        return value;
    }
    // Throws instead of using QVERIFY, which would only return from this helper and let the test
    // go on after a failed call.
    static void must(const CallResult& result)
    {
        if (result.failed())
            throw std::runtime_error("the call failed: " + result.description());
    }

    FakeCard card;
    PciBoardDriver driver;
    QStringList messages;
    QStringList accesses;
};

// The card's BAR 0 as the test expects it: what it held, with words changed.
std::vector<std::uint8_t>
withWords(std::vector<std::uint8_t> bytes,
          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& words)
{
    // Lays each word out in little-endian order, lowest byte at the lowest address. For example
    // 0xA5A5A5AD at offset 0x10 puts 0xAD at 0x10 and 0xA5 at 0x11 to 0x13. The bytes came in by
    // value, so the caller's snapshot stays as it was.
    for (const auto& [offset, value] : words)
        for (int i = 0; i < 4; ++i)
            bytes[offset + static_cast<std::uint32_t>(i)] =
                static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// What a register holds in these tests until something sets it. Its mix of set and clear bits lets
// a write show that it kept the bits around its field, which a register full of zeros could not
// show for a wrongly cleared bit.
constexpr std::uint32_t kFill = 0xA5A5A5A5u;

using Setup = std::function<void(FakeCard& card)>;

// A panel whose driver is a PciBoardDriver on a fake card with the map given, on virtual time.
struct CardPanel
{
    // The driver's factory is only stored here. It resolves the card's folder when the rig calls
    // it, so a test can still alter or spoil the card after building this object.
    explicit CardPanel(const QByteArray& mapText = FakeCard::kMap)
    {
        rig.createDriver = [this, mapText] {
            return std::make_unique<PciBoardDriver>(pci::resolveDevice(card.folder.string()),
                                                    mapOf(mapText));
        };
        // A second reading of the same text, kept for unmappedChange, which needs to know the bits
        // that the driver is allowed to touch.
        map = mapOf(mapText);
    }
    // Makes the panel, gives the port its reply and only then loads it, so the port can already
    // echo when the panel starts to use the board.
    MainPanel& load()
    {
        MainPanel& p = rig.make();
        // The card echoes while its echo bit is on, and only then.
        rig.port->reply = [this](const QByteArray& written) {
            // Asks the card's register at each write, so the serial test gets its bytes back only
            // if the driver really turned the echo on. With the bit clear the reply is empty.
            return (card.word(reg::kUart) & 1u) != 0 ? written : QByteArray();
        };
        p.load();
        return p;
    }
    // The switches the panel draws ON, by number.
    QString switchesOn() const
    {
        // The panel keeps the switches in reverse: switch 1 is at index 7 and switch 8 at index 0.
        // The result lists them upwards, such as "1 8", and is empty when none is ON.
        QStringList on;
        for (int n = 1; n <= 8; ++n)
            if (rig.panel->state().dipOn[static_cast<std::size_t>(8 - n)] != 0)
                on << QString::number(n);
        return on.join(QLatin1Char(' '));
    }
    // A person who does what the prompts say, by setting the card's input bits (pressed and
    // ON are set bits on this card), looking every 0.1 s between the poll ticks.
    void followPrompts()
    {
        // Schedules all the looks in advance, from 0.05 s to 119.95 s of virtual time. A run that
        // needs a person for longer than that would find nobody there.
        for (int k = 0; k < 1200; ++k) {
            rig.time.at(0.05 + 0.1 * k, [this] {
                // The looks stay scheduled whatever happens to the panel, so each one first makes
                // sure that there still is a panel to read.
                if (!rig.panel || rig.panel->isGone())
                    return;
                const MainPanel& p = *rig.panel;
                // Starts from the word the card holds and changes only the bits a prompt asks for,
                // so answering the switches does not release a pressed button.
                std::uint32_t inputs = card.word(reg::kInputs);
                // The prompt's text alone is not enough: the label reads "Press User Button" right
                // after loading too, with no test running. Without the check of buttonTestActive
                // the button would be pressed too early.
                if (!named<formkit::Label>(p, "lblBtnTest")->isHidden() &&
                    p.state().buttonTestActive != 0) {
                    if (named<formkit::Label>(p, "lblBtnTest")->text() ==
                        QLatin1String("Press User Button"))
                        inputs |= 1u;
                    else if (named<formkit::Label>(p, "lblBtnTest")->text() ==
                             QLatin1String("Release Button"))
                        inputs &= ~1u;
                }
                // The eight switches are bits 8 to 15 of the word, switch 1 lowest, hence 0xFF00.
                // Any other text on the label leaves them as they are.
                if (!named<formkit::Label>(p, "lblDIPTest")->isHidden()) {
                    if (named<formkit::Label>(p, "lblDIPTest")->text() ==
                        QLatin1String("Set all switches ON"))
                        inputs |= 0xFF00u;
                    else if (named<formkit::Label>(p, "lblDIPTest")->text() ==
                             QLatin1String("Set all switches OFF"))
                        inputs &= ~0xFF00u;
                }
                card.setWord(reg::kInputs, inputs);
            });
        }
    }
    // The first byte of BAR 0 whose bits outside the map's fields differ from before, as a
    // line; empty when there is none.
    QString unmappedChange(const std::vector<std::uint8_t>& before) const
    {
        // Compares the file byte by byte with an earlier snapshot. The map's fields are all taken
        // to lie in BAR 0, so this is for maps that place nothing in another BAR.
        const std::vector<std::uint8_t> after = fileBytes(card.resource(0));
        // Comes first because the loops below index both snapshots by the size of the newer one.
        if (after.size() != before.size())
            return QStringLiteral("BAR 0's file changed its size");
        // One mask byte for each byte of the BAR, with the bits set that belong to some field of
        // the map.
        std::vector<std::uint8_t> mapped(after.size(), 0);
        for (const pciboard::Field* f : map.fields())
            for (int b = 0; b < f->bits; ++b) {
                // Counts bits from the start of the BAR, which works for fields of any register
                // width because registers are little-endian. For example a field at offset 0x14
                // with shift 12 starts at bit 20 * 8 + 12 = 172, which is bit 4 of byte 21.
                const std::uint64_t bit =
                    std::uint64_t{f->offset} * 8 + static_cast<std::uint64_t>(f->shift + b);
                mapped[bit / 8] = static_cast<std::uint8_t>(mapped[bit / 8] | (1u << (bit % 8)));
            }
        // The exclusive or leaves the bits that changed, and the mask then drops the mapped ones.
        // A lit LED turns 0xA5 into 0xAD, a difference of 0x08, which is the LED's own bit and so
        // is not reported.
        for (std::size_t i = 0; i < after.size(); ++i)
            if (((after[i] ^ before[i]) & ~mapped[i]) != 0)
                return QStringLiteral("byte 0x%1 of BAR 0 changed from 0x%2 to 0x%3")
                    .arg(i, 0, 16)
                    .arg(before[i], 2, 16, QLatin1Char('0'))
                    .arg(after[i], 2, 16, QLatin1Char('0'));
        return {};
    }

    // Declared before rig, so that the card's files are still there while the rig and its driver
    // are being destroyed.
    FakeCard card;
    pciboard::BoardMap map;
    PanelRig rig;
};

} // namespace

// Lets Setup be the type of a test data column. The macro specialises a Qt template and therefore
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Setup)

class TestPciBoard : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the test of the same name once for each row. A row gives the register and its
    // raw word, the getter to call, the value the getter must return and the text the access
    // handler must report.
    void readsTheCardsPolarityAsTheContractsValues_data()
    {
        QTest::addColumn<quint32>("offset");
        QTest::addColumn<quint32>("raw");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("seen");
        // kFill has bit 3 clear: dark, as the map has the LED lit by a set bit.
        QTest::newRow("LED dark") << reg::kLed << kFill << "GetLed" << 1
                                  << "LED: 0xa5a5a5a5 \u2192 dark";
        // Only bit 3 is set here, so the result can come from no other bit. The getter's 0 means
        // lit, the opposite of the card's set bit, so the driver has to turn it round.
        QTest::newRow("LED lit") << reg::kLed << 0x00000008u << "GetLed" << 0
                                 << "LED: 0x00000008 \u2192 lit";
        // The opposite pattern to the next row: every bit but the button's is set, so a read of a
        // wrong bit would give 0 instead of 1.
        QTest::newRow("button up") << reg::kInputs << 0xFFFFFFFEu << "GetUserButton" << 1
                                   << "Button: 0xfffffffe \u2192 released";
        QTest::newRow("button down") << reg::kInputs << 0x00000001u << "GetUserButton" << 0
                                     << "Button: 0x00000001 \u2192 pressed";
        // Switches 1 and 3 set, so ON; the contract's ON is a clear bit.
        QTest::newRow("switches 1 and 3 ON") << reg::kInputs << 0x00000500u << "GetDipSwitches"
                                             << 0xFA << "DIP switches: 0x00000500 \u2192 ON: 1 3";
        // The driver inverts the switch byte: 0xFF in bits 8 to 15 becomes 0x00. In the row
        // before, 0x05 becomes 0xFA in the same way.
        QTest::newRow("all ON") << reg::kInputs << 0x0000FF00u << "GetDipSwitches" << 0x00
                                << "DIP switches: 0x0000ff00 \u2192 all ON";
        QTest::newRow("all OFF, other bits set")
            << reg::kInputs << 0xFFFF00FFu << "GetDipSwitches" << 0xFF
            << "DIP switches: 0xffff00ff \u2192 all OFF";
        // Digit 0 is bits 8 to 11 and digit 1 is bits 12 to 15. The word 0x7500 holds a different
        // number in each, so digits that were swapped would show.
        QTest::newRow("digit 0") << reg::kDisplay << 0x00007500u << "GetSevenSegDigit(0)" << 5
                                 << "Digit 0: 0x00007500 \u2192 5";
        QTest::newRow("digit 1") << reg::kDisplay << 0x00007500u << "GetSevenSegDigit(1)" << 7
                                 << "Digit 1: 0x00007500 \u2192 7";
        // As the display draws it.
        QTest::newRow("digit 1 above 9") << reg::kDisplay << 0x0000F500u << "GetSevenSegDigit(1)"
                                         << 15 << "Digit 1: 0x0000f500 \u2192 F";
        QTest::newRow("digit 0 above 9") << reg::kDisplay << 0x00000B00u << "GetSevenSegDigit(0)"
                                         << 11 << "Digit 0: 0x00000b00 \u2192 B";
    }
    void readsTheCardsPolarityAsTheContractsValues()
    {
        QFETCH(quint32, offset);
        QFETCH(quint32, raw);
        QFETCH(QString, call);
        QFETCH(int, value);
        QFETCH(QString, seen);
        DriverRig rig;
        QCOMPARE(rig.open(), 1);
        // The word is set after opening, so the getter has to read the register at the time of the
        // call; a value remembered from opening would not match.
        rig.card.setWord(offset, raw);
        std::function<CallResult(std::int32_t*)> get;
        PciBoardDriver& d = rig.driver;
        // A call text that matches none of the three names is taken for a digit, and one that does
        // not end in "(1)" for digit 0, so a misspelt row would read the wrong thing rather than
        // be refused.
        if (call == QLatin1String("GetLed"))
            get = [&](std::int32_t* v) { return d.GetLed(v); };
        else if (call == QLatin1String("GetUserButton"))
            get = [&](std::int32_t* v) { return d.GetUserButton(v); };
        else if (call == QLatin1String("GetDipSwitches"))
            get = [&](std::int32_t* v) { return d.GetDipSwitches(v); };
        else
            get = [&, digit = call.endsWith(QLatin1String("(1)")) ? 1 : 0](std::int32_t* v) {
                return d.GetSevenSegDigit(digit, v);
            };
        const std::vector<std::uint8_t> before = fileBytes(rig.card.resource(0));
        QCOMPARE(rig.get(get), value);
        // Compares the whole list, so one call must report exactly one access.
        QCOMPARE(rig.accesses, QStringList{seen});
        // A read changes nothing on the card.
        QVERIFY(fileBytes(rig.card.resource(0)) == before);
    }

    // A display field wider than a digit can hold what no glyph shows: the display is blank.
    void aDigitBeyondFifteenIsShownBlank()
    {
        // The map is filled in by hand, and no card is needed, because describePart works from a
        // map and a raw word alone.
        pciboard::BoardMap map;
        map.digits[1].offset = 0x14;
        map.digits[1].shift = 12;
        map.digits[1].bits = 5;
        // Five bits from bit 12 up: 0x1F000 shifted right by 12 is 31, which is above 15 and has
        // no glyph.
        QCOMPARE(QString::fromStdString(describePart(map, PciBoardDriver::Part::Digit1, 0x1F000u)),
                 QStringLiteral("Digit 1: 0x0001f000 \u2192 blank (31)"));
        // With the same wide field, 0xF000 gives 15, the highest value that is still drawn.
        QCOMPARE(QString::fromStdString(describePart(map, PciBoardDriver::Part::Digit1, 0xF000u)),
                 QStringLiteral("Digit 1: 0x0000f000 \u2192 F"));
    }

    void writesLandInTheMappedBitsOnly()
    {
        DriverRig rig;
        QCOMPARE(rig.open(), 1);
        const std::vector<std::uint8_t> bar0 = fileBytes(rig.card.resource(0));
        const std::vector<std::uint8_t> bar1 = fileBytes(rig.card.resource(1));
        // Compares all of both BARs with the snapshots taken before the first write. The words
        // given must therefore be all that differ by now, not just the one written last, which is
        // why the lists grow further down.
        auto expect = [&](const std::vector<std::pair<std::uint32_t, std::uint32_t>>& words) {
            return fileBytes(rig.card.resource(0)) == withWords(bar0, words) &&
                   fileBytes(rig.card.resource(1)) == bar1;
        };
        PciBoardDriver& d = rig.driver;
        // Lit is a set bit 3 on this card.
        DriverRig::must(d.SetLed(0));
        // Setting bit 3 turns the low byte from 0xA5 into 0xAD; the other 31 bits stay.
        QVERIFY(expect({{reg::kLed, 0xA5A5A5ADu}}));
        QCOMPARE(rig.get([&](std::int32_t* v) { return d.GetLed(v); }), 0);
        DriverRig::must(d.SetLed(1));
        QVERIFY(expect({{reg::kLed, kFill}}));
        // The two digits share a register: each write keeps the other's bits.
        DriverRig::must(d.SetSevenSegDigit(0, 9));
        // Digit 0 is the low half of the second byte, so 0xA5 becomes 0xA9. Writing 3 to digit 1
        // then changes the high half and makes it 0x39.
        QVERIFY(expect({{reg::kDisplay, 0xA5A5A9A5u}}));
        DriverRig::must(d.SetSevenSegDigit(1, 3));
        QVERIFY(expect({{reg::kDisplay, 0xA5A539A5u}}));
        DriverRig::must(d.SetSevenSegDigit(0, 15));
        QVERIFY(expect({{reg::kDisplay, 0xA5A53FA5u}}));
        // Digit 1 still reads 3 after digit 0 was set to 15, whose four set bits would spill into
        // it if the field were taken too wide.
        QCOMPARE(rig.get([&](std::int32_t* v) { return d.GetSevenSegDigit(1, v); }), 3);
        // The speed goes in before the echo is turned on, in the same register.
        rig.accesses.clear();
        // In the low byte, bits 4 to 7 take the speed's value, 3 for 28800 baud, and bit 0 is the
        // echo, so 0xA5 becomes 0x35.
        DriverRig::must(d.StartSerialLoopback(28800, 255));
        QVERIFY(expect({{reg::kDisplay, 0xA5A53FA5u}, {reg::kUart, 0xA5A5A535u}}));
        // Both accesses show the same word because the echo bit is already set in the fill
        // pattern. What proves that the speed goes in first is the order of the list.
        QCOMPARE(rig.accesses, (QStringList{"Speed: 0xa5a5a535 \u2192 28800 baud",
                                            "Loopback: 0xa5a5a535 \u2192 echo on"}));
        // The test plays the card's counter here. 256 has a low byte of zero, so a count read as a
        // single byte would come back as 0.
        rig.card.setWord(reg::kEchoed, 256);
        QCOMPARE(rig.get([&](std::int32_t* v) { return d.StopSerialLoopback(v); }), 256);
        QVERIFY(
            expect({{reg::kDisplay, 0xA5A53FA5u}, {reg::kUart, 0xA5A5A534u}, {reg::kEchoed, 256}}));
        // The speed's value for 115200 baud is 0xC, and the echo bit that the stop had cleared is
        // set again: 0x34 becomes 0xC5.
        DriverRig::must(d.StartSerialLoopback(115200, 255));
        QVERIFY(
            expect({{reg::kDisplay, 0xA5A53FA5u}, {reg::kUart, 0xA5A5A5C5u}, {reg::kEchoed, 256}}));
        // Closing turns the echo off again.
        DriverRig::must(d.CloseBoard());
        // Only the echo bit went, from 0xC5 to 0xC4. The speed, the digits and the count stay as
        // they were when the board is closed.
        QVERIFY(
            expect({{reg::kDisplay, 0xA5A53FA5u}, {reg::kUart, 0xA5A5A5C4u}, {reg::kEchoed, 256}}));
        QVERIFY(rig.messages.isEmpty());
    }

    // Every access as the card saw it, for the details window's board calls: a digit of the
    // shared display register is read, changed and written back.
    void eachRegisterAccessIsToldWhereAndHowWide()
    {
        DriverRig rig;
        QCOMPARE(rig.open(), 1);
        QStringList seen;
        // Set after opening, so that the list holds only the accesses of the two calls below.
        rig.driver.setRegisterHandler(
            [&](int bar, std::uint32_t offset, int width, std::uint32_t value, bool written) {
                seen << QStringLiteral("BAR %1 +0x%2 %3 %4 0x%5")
                            .arg(bar)
                            .arg(offset, 0, 16)
                            .arg(width)
                            .arg(written ? "write" : "read")
                            .arg(value, 8, 16, QChar('0'));
            });
        DriverRig::must(rig.driver.SetSevenSegDigit(1, 3));
        QCOMPARE(rig.get([&](std::int32_t* v) { return rig.driver.GetLed(v); }), 1);
        // The digit takes a read and a write of the same register, in which 0xA5 in the second
        // byte becomes 0x35. The LED takes a single read, and nothing is written back for it.
        QCOMPARE(seen,
                 (QStringList{"BAR 0 +0x14 32 read 0xa5a5a5a5", "BAR 0 +0x14 32 write 0xa5a535a5",
                              "BAR 0 +0x10 32 read 0xa5a5a5a5"}));
    }

    void narrowRegistersAndTheContractsPolarity()
    {
        // An 8-bit LED register lit by a clear bit and a 16-bit display register: only their
        // bytes are written, little-endian, and the LED's polarity is the contract's own.
        DriverRig rig(R"({"format": 1,
            "led": {"offset": "0x41", "width": 8, "bit": 7, "lit": 0},
            "display": [{"offset": "0x42", "width": 16, "shift": 0},
                        {"offset": "0x42", "width": 16, "shift": 8, "bits": 8}],
            "button": {"offset": "0x44", "bit": 0, "pressed": 0},
            "dip": {"offset": "0x44", "shift": 8, "on": 0}})");
        QCOMPARE(rig.open(), 1);
        const std::vector<std::uint8_t> bar0 = fileBytes(rig.card.resource(0));
        PciBoardDriver& d = rig.driver;
        DriverRig::must(d.SetLed(0));
        DriverRig::must(d.SetSevenSegDigit(0, 2));
        DriverRig::must(d.SetSevenSegDigit(1, 12));
        // Worked out byte by byte from the fill 0xA5. Clearing bit 7 for a lit LED gives 0x25.
        // Digit 0 is the low half of 0x42, where 2 gives 0xA2. Digit 1 is 8 bits wide and fills
        // 0x43, the high byte of the 16-bit register, so 12 gives 0x0C.
        std::vector<std::uint8_t> expected = bar0;
        expected[0x41] = 0x25;
        expected[0x42] = 0xA2;
        expected[0x43] = 0x0C;
        QVERIFY(fileBytes(rig.card.resource(0)) == expected);
        QCOMPARE(rig.get([&](std::int32_t* v) { return d.GetLed(v); }), 0);
        QCOMPARE(rig.get([&](std::int32_t* v) { return d.GetSevenSegDigit(1, v); }), 12);
        // The contract's own polarity passes through: 0xA5's bit 0 set is released.
        QCOMPARE(rig.get([&](std::int32_t* v) { return d.GetUserButton(v); }), 1);
        // The switches are bits 8 to 15 of the register at 0x44, which is byte 0x45 with 0xA5 in
        // it. It comes back as it is; an inverted reading would be 0x5A.
        QCOMPARE(rig.get([&](std::int32_t* v) { return d.GetDipSwitches(v); }), 0xA5);
        // No loopback in the map: the echo is the card's own, and nothing counts it.
        const std::vector<std::uint8_t> before = fileBytes(rig.card.resource(0));
        // Without a loopback in the map both calls still succeed, the count is 0 and no byte of
        // BAR 0 is written.
        DriverRig::must(d.StartSerialLoopback(9600, 255));
        QCOMPARE(rig.get([&](std::int32_t* v) { return d.StopSerialLoopback(v); }), 0);
        QVERIFY(fileBytes(rig.card.resource(0)) == before);
    }

    void refusesWhatTheContractDoesNotAllow()
    {
        DriverRig rig;
        std::int32_t value = 0;
        // Not open yet: every call fails, none reaches the card.
        QVERIFY(rig.driver.GetLed(&value).failed());
        QCOMPARE(rig.open(), 1);
        const std::vector<std::uint8_t> before = fileBytes(rig.card.resource(0));
        // Digits are numbered 0 and 1 and hold 0 to 15, so 2, 16 and -1 are each just outside. A
        // speed that is not allowed gets EINVAL too, while a null result pointer gets EFAULT.
        QCOMPARE(rig.driver.SetSevenSegDigit(2, 1).code(), EINVAL);
        QCOMPARE(rig.driver.SetSevenSegDigit(0, 16).code(), EINVAL);
        QCOMPARE(rig.driver.GetSevenSegDigit(-1, &value).code(), EINVAL);
        QCOMPARE(rig.driver.StartSerialLoopback(19200, 255).code(), EINVAL);
        QCOMPARE(rig.driver.GetLed(nullptr).code(), EFAULT);
        // A refusal has to come before any write: starting the loopback, for instance, must not
        // leave the register half set when the speed is turned down.
        QVERIFY(fileBytes(rig.card.resource(0)) == before);
    }

    void whatThePanelShowsFollowsTheCard()
    {
        CardPanel card;
        // The words stand for a lit LED, the digits 3 and C (0xC3 in the second byte), and
        // switches 1 and 8 ON (bits 8 and 15) with the button up. They are set before loading
        // because the panel draws its first state from the card.
        card.card.setWord(reg::kLed, 0x00000008u);
        card.card.setWord(reg::kDisplay, 0x0000C300u);
        card.card.setWord(reg::kInputs, 0x00008100u);
        MainPanel& p = card.load();
        // The panel's state has -1 for an open board and 0 for none, as the tests of failed
        // opening check.
        QCOMPARE(p.state().boardOpen, qint16(-1));
        // The button offers the opposite of what the LED is doing, so this text means that the
        // panel read the LED as lit.
        QCOMPARE(named<QPushButton>(p, "btnLED")->text(), QStringLiteral("Turn LED Off"));
        QCOMPARE(named<formkit::Shape>(p, "shp7Seg", 0)->accessibleDescription(),
                 QStringLiteral("shows 3"));
        QCOMPARE(named<formkit::Shape>(p, "shp7Seg", 1)->accessibleDescription(),
                 QStringLiteral("shows C"));
        QCOMPARE(named<formkit::Label>(p, "lblBtnTest")->text(),
                 QStringLiteral("Press User Button"));
        QCOMPARE(card.switchesOn(), QStringLiteral("1 8"));

        // The next poll sees what the card holds then.
        card.card.setWord(reg::kInputs, 0x00007E01u);
        // Half a virtual second lets a poll take place. The new word, 0x7E01, has bit 0 set for
        // the pressed button and bits 9 to 14 for switches 2 to 7.
        card.rig.time.advance(0.5);
        QCOMPARE(named<formkit::Label>(p, "lblBtnTest")->text(), QStringLiteral("Release Button"));
        QCOMPARE(card.switchesOn(), QStringLiteral("2 3 4 5 6 7"));
        QVERIFY(card.rig.messages.messages.empty());
    }

    void everyTestOfThePanelOnTheCard()
    {
        CardPanel card;
        MainPanel& p = card.load();
        // Taken after loading, so the comparison at the end covers what the tests themselves
        // write.
        const std::vector<std::uint8_t> before = fileBytes(card.card.resource(0));
        card.rig.click(QStringLiteral("btnLED"));
        // Of each pair, box 0 is the passed verdict and box 1 the failed one. Both are looked at,
        // as a test that was broken off leaves neither checked.
        QVERIFY(named<QCheckBox>(p, "chkLED", 0)->isChecked() &&
                !named<QCheckBox>(p, "chkLED", 1)->isChecked());
        QCOMPARE(named<QPushButton>(p, "btnLED")->text(), QStringLiteral("Turn LED Off"));
        // The test leaves the LED lit, with bit 3 set in the fill pattern.
        QCOMPARE(card.card.word(reg::kLed), 0xA5A5A5ADu);
        card.rig.click(QStringLiteral("btn7Seg"));
        QVERIFY(named<QCheckBox>(p, "chk7Seg", 0)->isChecked() &&
                !named<QCheckBox>(p, "chk7Seg", 1)->isChecked());
        // The last step writes 15 to the left digit and 0 to the right one.
        QCOMPARE(card.card.word(reg::kDisplay), 0xA5A50FA5u);
        // Passes only because load() made the port echo while the card's bit 0 is set. Afterwards
        // the low byte is 0x14: speed value 1 in bits 4 to 7, echo bit clear, bits 1 to 3 as they
        // were.
        card.rig.click(QStringLiteral("btnSerial"));
        QVERIFY(named<QCheckBox>(p, "chkSerial", 0)->isChecked() &&
                !named<QCheckBox>(p, "chkSerial", 1)->isChecked());
        // The run left the echo off at 9600 baud's speed value.
        QCOMPARE(card.card.word(reg::kUart), 0xA5A5A514u);
        QCOMPARE(card.unmappedChange(before), QString());
        QVERIFY(card.rig.exitCodes.isEmpty());
        QVERIFY(card.rig.messages.messages.empty());
    }

    void runAllWithAPersonAtTheCard()
    {
        CardPanel card;
        MainPanel& p = card.load();
        const std::vector<std::uint8_t> before = fileBytes(card.card.resource(0));
        // Has to come before the click: the button and switch tests wait for the card's inputs to
        // change, and the click is followed at once by the verdicts.
        card.followPrompts();
        card.rig.click(QStringLiteral("btnRunAll"));
        for (const QList<QCheckBox*>& pair : verdictPairs(p))
            QVERIFY(pair[0]->isChecked() && !pair[1]->isChecked());
        // The button can be used again, so the run came to its end and was not left waiting on a
        // prompt.
        QVERIFY(named<QPushButton>(p, "btnRunAll")->isEnabled());
        // The last serial run was at 115200 baud.
        QCOMPARE(card.card.word(reg::kUart) & 0xF1u, 0xC0u);
        // The simulated person changes BAR 0 as well, but only the button's and the switches'
        // bits. Those are in the map, so they do not count here.
        QCOMPARE(card.unmappedChange(before), QString());
        QVERIFY(card.rig.messages.messages.empty());
        QVERIFY(card.rig.exitCodes.isEmpty());
    }

    void theRecordsNameTheCardAndThePortsDevices()
    {
        // Beside a real board the records name it, and the device the user named for the
        // port, never the virtual bench's cable.
        CardPanel card;
        QTemporaryDir folder;
        records::RecordOptions options;
        options.recordFolder = folder.path();
        records::ProgramRecords records(
            options, QStringLiteral("1.8"),
            records::ProgramRecords::BoardOrigin{
                QStringLiteral("PCI board driver on 0000:05:00.0"),
                [](int port) { return port == 1 ? QStringLiteral("/dev/ttyUSB7") : QString(); },
                {}});
        // Attached before the panel is loaded, so the records cover the session from its start.
        card.rig.observer = records.observer();
        card.load();
        card.rig.click(QStringLiteral("btnSerial"));
        // The file is read while the records object still exists, so the lines have to be in the
        // file by the end of the test run, not just when the object is destroyed.
        QFile file(folder.filePath(QStringLiteral("records.jsonl")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY2(written.contains(R"("board":"PCI board driver on 0000:05:00.0")"),
                 written.constData());
        QVERIFY2(written.contains("/dev/ttyUSB7"), written.constData());
        // Guards against a record that names both: the right device being present does not show
        // that the virtual one is absent.
        QVERIFY2(!written.contains("\"virtual\"") && !written.contains("/dev/pts/"),
                 written.constData());
    }

    // Each row spoils the card in one way and gives the message expected for it, in which %1
    // stands for the path of the card's folder.
    void aDeviceThatCannotBeOpenedLeavesNoBoard_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such device")
            << Setup([](FakeCard& c) { fs::remove_all(c.folder); })
            << "No such device: there is no PCI device 0000:05:00.0 (no folder %1). The PCI "
               "devices of this machine are the folders in /sys/bus/pci/devices.";
        // The folder itself is still there but has no resource table, so the message differs from
        // that of a missing device.
        QTest::newRow("not a device's folder")
            << Setup([](FakeCard& c) { fs::remove(c.folder / "resource"); })
            << "No such device: %1 is not a PCI device's folder (it has no readable resource "
               "table).";
        // Read without waiting and no further than a page: the card does not open, at once.
        QTest::newRow("the resource table a FIFO")
            << Setup([](FakeCard& c) { makeHostile(c.folder / "resource", HostileFile::Fifo); })
            << "No such device: %1 is not a PCI device's folder (its resource table is not a "
               "regular file).";
        QTest::newRow("the resource table a link to /dev/zero")
            << Setup(
                   [](FakeCard& c) { makeHostile(c.folder / "resource", HostileFile::LinkToZero); })
            << "No such device: %1 is not a PCI device's folder (its resource table is not a "
               "regular file).";
        // Unlike the FIFO and the link, this is a regular file, so it gets past that check and has
        // to be stopped by its length.
        QTest::newRow("the resource table a sparse file of 4 GiB")
            << Setup(
                   [](FakeCard& c) { makeHostile(c.folder / "resource", HostileFile::Sparse4GiB); })
            << "No such device: %1 is not a PCI device's folder (its resource table holds more "
               "than a page).";
        QTest::newRow("resource0 a FIFO")
            << Setup([](FakeCard& c) { makeHostile(c.resource(0), HostileFile::Fifo); })
            << "BAR 0 of 0000:05:00.0 is disabled: %1/resource0 holds no memory.";
        QTest::newRow("resource0 a link to /dev/zero")
            << Setup([](FakeCard& c) { makeHostile(c.resource(0), HostileFile::LinkToZero); })
            << "BAR 0 of 0000:05:00.0 is disabled: %1/resource0 holds no memory.";
        QTest::newRow("BAR 0 of I/O ports")
            << Setup([](FakeCard& c) {
                   // The whole folder is made again under the same parent, so the device keeps its
                   // path and address and only the kind of its BAR 0 is different.
                   FakeDevice d = FakeCard::device();
                   d.bars[0] = {FakeBar::Kind::IoPorts, 256, 0xe000};
                   fs::remove_all(c.folder);
                   d.makeUnder(c.folder.parent_path());
               })
            << "BAR 0 of 0000:05:00.0 is an I/O port window, not memory: VelmoraTestApp "
               "reaches memory BARs only.";
        QTest::newRow("BAR 0 disabled") << Setup([](FakeCard& c) {
            FakeDevice d = FakeCard::device();
            d.bars[0].kind = FakeBar::Kind::Disabled;
            fs::remove_all(c.folder);
            d.makeUnder(c.folder.parent_path());
        }) << "BAR 0 of 0000:05:00.0 is disabled: the device decodes no memory there.";
        QTest::newRow("memory space off")
            << Setup([](FakeCard& c) {
                   std::ofstream config(c.folder / "config", std::ios::binary);
                   // Bytes 4 and 5 of a PCI configuration header are the command register. With
                   // both zero its memory space bit is clear, which is what the driver has to
                   // notice.
                   const char header[64] = {char(0x7a), 0x1f, 0x0d, 0x0b, 0x00, 0x00};
                   config.write(header, sizeof header);
               })
            << "0000:05:00.0 is disabled: its memory space is switched off. Enable it first, as "
               "root: echo 1 > %1/enable";
        // Read permission alone is not enough, as the BAR is opened for reading and writing.
        QTest::newRow("permission")
            << Setup([](FakeCard& c) { fs::permissions(c.resource(0), fs::perms::owner_read); })
            << "Permission denied: this user may not map BAR 0 of 0000:05:00.0 (%1/resource0) "
               "for reading and writing (Permission denied). Run VelmoraTestApp as root or "
               "grant access to the resource files resource0.";
        QTest::newRow("table unreadable")
            << Setup([](FakeCard& c) { fs::permissions(c.folder / "resource", fs::perms::none); })
            << "Permission denied: this user may not read %1/resource (Permission denied), so "
               "the BARs of 0000:05:00.0 are unknown. Run VelmoraTestApp as root or grant "
               "access to the device's folder.";
        // The resource table still describes BAR 0, so the failure comes only when its file is
        // opened.
        QTest::newRow("cannot map")
            << Setup([](FakeCard& c) { fs::remove(c.resource(0)); })
            << "BAR 0 of 0000:05:00.0 cannot be mapped: opening %1/resource0 failed (No such "
               "file or directory).";
        // 20 bytes are 0x14, so the LED's register at 0x10 to 0x13 still fits and the display's at
        // 0x14 is the first beyond the end. That is why the message names the display.
        QTest::newRow("resource file shrunk under the map")
            << Setup([](FakeCard& c) { fs::resize_file(c.resource(0), 20); })
            << "BAR 0 of 0000:05:00.0 cannot be mapped far enough: display[0].shift lies at "
               "offset 0x00000014, beyond the 20 bytes that its resource file reaches.";
    }
    void aDeviceThatCannotBeOpenedLeavesNoBoard()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, message);
        CardPanel card;
        // Comes before the rig makes the panel, so the driver meets the card already spoilt.
        setup(card.card);
        MainPanel& p = card.rig.make();
        {
            // Root's override of file permissions would hide the permission rows.
            const OrdinaryFileAccess ordinary;
            // If the override could not be dropped, the permission rows would open the card after
            // all, so the test stops here rather than give a misleading result.
            QVERIFY(ordinary.ok());
            p.load();
        }
        QCOMPARE(p.state().boardOpen, qint16(0));
        QCOMPARE(named<QPushButton>(p, "btnLED")->text(), QStringLiteral("Button Disabled"));
        QVERIFY(!named<QPushButton>(p, "btnRunAll")->isEnabled() &&
                !named<QPushButton>(p, "btnSerial")->isEnabled() &&
                !named<QPushButton>(p, "btn7Seg")->isEnabled());
        // With no board open, the panel must not go on polling the button and the switches.
        QVERIFY(!p.state().buttonPollOn);
        // The reason comes after the call, from the event loop, as every DisplayMessage.
        QVERIFY(card.rig.messages.messages.empty());
        QCoreApplication::processEvents();
        // Exactly one message: the failure is told once, even though the panel goes on to draw
        // itself without a board.
        QCOMPARE(card.rig.messages.messages.size(), std::size_t{1});
        QCOMPARE(card.rig.messages.messages[0].title,
                 QStringLiteral("Message from PCI board driver"));
        QCOMPARE(card.rig.messages.messages[0].text,
                 message.replace(QStringLiteral("%1"),
                                 QString::fromStdString(card.card.folder.string())));
        // A board that cannot be opened leaves the program running with its tests disabled; it is
        // not a fatal error.
        QVERIFY(card.rig.exitCodes.isEmpty());
        std::error_code ignored;
        fs::permissions(card.card.folder / "resource", fs::perms::owner_all, ignored);
    }

    void aBusErrorInTheDisplayTestEndsTheProgramInOrder()
    {
        // The display in BAR 1, whose file goes away in the middle of the test; the rest of
        // the card still answers.
        QByteArray map = FakeCard::kMap;
        // Works on the exact text of the map, spaces included. If the wording there changes, the
        // replacement finds nothing and the display stays in BAR 0, where shrinking BAR 1 has no
        // effect.
        map.replace(R"({ "offset": "0x14", "shift": 8, "bits": 4 })",
                    R"({ "bar": 1, "offset": "0x14", "shift": 8, "bits": 4 })");
        map.replace(R"({ "offset": "0x14", "shift": 12 })",
                    R"({ "bar": 1, "offset": "0x14", "shift": 12 })");
        CardPanel card(map);
        MainPanel& p = card.load();
        // Touching a mapped page beyond the end of its file raises a bus error, which here stands
        // for a card that no longer answers. At 3.7 s the test is between two steps, so it is the
        // write at 4.0 s that meets it.
        card.rig.time.at(3.7, [&] { fs::resize_file(card.card.resource(1), 0); });
        card.rig.click(QStringLiteral("btn7Seg"));
        QCOMPARE(card.rig.messages.messages.size(), std::size_t{1});
        QCOMPARE(card.rig.messages.messages[0].title, QStringLiteral("VelmoraTestApp"));
        QCOMPARE(card.rig.messages.messages[0].text,
                 formkit::fatalErrorText(
                     {5, QStringLiteral("SetSevenSegDigit: bus error on BAR 1 of 0000:05:00.0 at "
                                        "offset 0x00000014 (display[0].shift): the card did not "
                                        "answer (it may have been removed or switched off).")}));
        // One exit code of 1: the program is asked to end once, after the message.
        QCOMPARE(card.rig.exitCodes, QList<int>{1});
        QVERIFY(p.isGone());
        QVERIFY(!p.state().buttonPollOn);
        QCOMPARE(p.state().boardOpen, qint16(0));
        // Step 4 failed: no verdict, and the test went no further.
        QVERIFY(!named<QCheckBox>(p, "chk7Seg", 0)->isChecked() &&
                !named<QCheckBox>(p, "chk7Seg", 1)->isChecked());
        // The virtual clock stands at the step that failed, so nothing more was waited for after
        // the error.
        QCOMPARE(card.rig.time.elapsed(), 4.0);
        // The card was let go: its files are no longer mapped.
        std::ifstream maps("/proc/self/maps");
        // The system lists the path of each mapped file here. BAR 0's file was never shrunk and
        // served the LED and the inputs, so its absence shows that the driver released it as well.
        const std::string all((std::istreambuf_iterator<char>(maps)),
                              std::istreambuf_iterator<char>());
        QVERIFY(all.find(card.card.resource(0).string()) == std::string::npos);
    }
};

// QTEST_MAIN supplies main(). The moc file is included below because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_MAIN(TestPciBoard)
#include "tst_pci_board.moc"
