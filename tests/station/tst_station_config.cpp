/*
 * Tests the reading of a station file and what the program makes of it: the slots, the reasons to
 * skip a test, the options of one slot and the arguments of a slot's process. Tests that need a
 * station write JSON text into a temporary folder and read it back through readStationConfig,
 * which yields either a station or an error line. One well-formed text serves the tests of
 * accepted input, while a table of faulty texts pins the exact wording and line number of each
 * refusal. Each test makes its own files, so the tests can run in any order.
 */
#include "apps/velmora_test_app/station_config.h"
#include "apps/velmora_test_app/station_run.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

namespace {

// A station file in a folder of its own; every relative path in it is beside it.
struct StationFile
{
    // Must stay declared before path, which is built from it. Its destructor removes the folder
    // together with the station file.
    QTemporaryDir dir;
    std::string path = dir.filePath(QStringLiteral("station.json")).toStdString();

    // Each call replaces the file's former text, so one StationFile can serve several readings.
    StationReading read(const QByteArray& text) const
    {
        // The stream is a temporary that is closed at the end of this statement, so the text is on
        // disk before it is read. Binary mode keeps the line ends as given.
        std::ofstream(path, std::ios::binary) << text.toStdString();
        return readStationConfig(path);
    }
};

// The four slots differ on purpose: A has a PCI address, a port and both fixtures; B has a
// relative card folder, an absolute map and no fixtures; C has a driver library and an operator
// but no plug; virtual-1 has a label and nothing else, so it holds no real card.
const QByteArray kGood = R"({
  "format": 1,
  "station": "line-3-pc-2",
  "serial-pattern": "VB-[0-9]{6}",
  "slots": [
    { "label": "A", "pci": "0000:05:00.0", "board-map": "maps/a.json",
      "com1": "/dev/ttyUSB0", "fixtures": ["operator", "loopback-plug"] },
    { "label": "B", "pci": "cards/b", "board-map": "/etc/velmora/b.json" },
    { "label": "C", "board-driver": "lab.so", "fixtures": ["operator"] },
    { "label": "virtual-1" }
  ]
}
)";

} // namespace

class TestStationConfig : public QObject
{
    Q_OBJECT

private slots:
    void readsEachSlot()
    {
        StationFile file;
        const StationReading reading = file.read(kGood);
        // Leaves the test with the reader's own message when there is no station, so the
        // dereference below is not reached.
        QVERIFY2(reading.station, reading.error.c_str());
        const StationConfig& s = *reading.station;
        const std::string dir = file.dir.path().toStdString();
        QCOMPARE(s.name, std::string("line-3-pc-2"));
        QCOMPARE(s.serialPattern, std::string("VB-[0-9]{6}"));
        QCOMPARE(s.labels(), std::string("A, B, C, virtual-1"));
        const StationSlot& a = *s.slot("A");
        // An address stays an address; a folder, a map and a library are beside the file.
        QCOMPARE(a.pci, std::string("0000:05:00.0"));
        // Relative paths come back joined to the station file's folder; the absolute map of slot B
        // further down comes back unchanged.
        QCOMPARE(a.boardMap, dir + "/maps/a.json");
        QCOMPARE(a.com1, std::string("/dev/ttyUSB0"));
        QVERIFY(a.com2.empty());
        QVERIFY(a.operatorPresent && a.loopbackPlug);
        const StationSlot& b = *s.slot("B");
        QCOMPARE(b.pci, dir + "/cards/b");
        QCOMPARE(b.boardMap, std::string("/etc/velmora/b.json"));
        // B gives no fixtures key at all, which reads as having neither fixture.
        QVERIFY(!b.operatorPresent && !b.loopbackPlug);
        const StationSlot& c = *s.slot("C");
        QCOMPARE(c.boardDriver, dir + "/lab.so");
        QVERIFY(c.pci.empty() && c.operatorPresent && !c.loopbackPlug);
        const StationSlot& v = *s.slot("virtual-1");
        QVERIFY(v.pci.empty() && v.boardDriver.empty());
        // An unknown label gives a null result, not an error, so callers must test it before use.
        QVERIFY(!s.slot("D"));
    }

    void theSlotsFixturesSayWhatIsSkipped()
    {
        StationFile file;
        // The station is copied because the reading it sits in is a temporary that is gone after
        // this statement.
        const StationConfig s = *file.read(kGood).station;
        // An empty reason means the test may run; A has both fixtures, so nothing is skipped.
        QCOMPARE(guidedSkipReason(*s.slot("A")), QString());
        QCOMPARE(serialSkipReason(*s.slot("A")), QString());
        QCOMPARE(guidedSkipReason(*s.slot("B")),
                 QStringLiteral("slot B has no operator for a guided test"));
        // C has an operator, yet that does not stand in for the plug: the two fixtures are judged
        // apart.
        QCOMPARE(serialSkipReason(*s.slot("C")),
                 QStringLiteral("slot C has no loopback plug on its serial port"));
    }

    void theSlotBecomesTheCommandLine()
    {
        StationFile file;
        const StationConfig s = *file.read(kGood).station;
        TestAppOptions options;
        options.slot = QStringLiteral("A");
        // useStationSlot returns an error text, empty on success, and fills the options from the
        // slot that options.slot names.
        QCOMPARE(useStationSlot(s, &options), QString());
        QCOMPARE(options.pciDevice, QStringLiteral("0000:05:00.0"));
        QCOMPARE(options.boardMap, file.dir.filePath(QStringLiteral("maps/a.json")));
        QCOMPARE(options.com1Device, QStringLiteral("/dev/ttyUSB0"));
        // The station's name and the slot's label go into the record options too, not just the
        // devices.
        QCOMPARE(options.records.station, QStringLiteral("line-3-pc-2"));
        QCOMPARE(options.records.slot, QStringLiteral("A"));
        QCOMPARE(options.serialPattern, QStringLiteral("VB-[0-9]{6}"));

        TestAppOptions unknown;
        unknown.slot = QStringLiteral("D");
        // The message opens with the station file's path and lists the labels in file order.
        QCOMPARE(useStationSlot(s, &unknown),
                 QString::fromStdString(file.path) +
                     QStringLiteral(": station line-3-pc-2 has no slot D (its slots: A, B, C, "
                                    "virtual-1)"));
        // C names its card by board-driver instead of pci, and still counts as a real card. The
        // refusal names both virtual options although only the operator is set here.
        TestAppOptions operatorOnACard;
        operatorOnACard.slot = QStringLiteral("C");
        operatorOnACard.scripted.virtualOperator = true;
        QCOMPARE(useStationSlot(s, &operatorOnACard),
                 QStringLiteral("slot C holds a real card: --virtual-operator and "
                                "--virtual-fault work the virtual board's bench only"));
        // The same option is accepted here because virtual-1 names neither pci nor board-driver.
        TestAppOptions operatorOnTheBench;
        operatorOnTheBench.slot = QStringLiteral("virtual-1");
        operatorOnTheBench.scripted.virtualOperator = true;
        QCOMPARE(useStationSlot(s, &operatorOnTheBench), QString());
    }

    // In each expected list the caller's own report option is gone, the other arguments keep their
    // order, and the slot and its report are appended at the end.
    void aSlotsProcessGetsItsLabelAndItsOwnReport_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        // With no report asked for, only the slot is added.
        QTest::newRow("no report")
            << QStringList{"--station-config", "s.json", "--run", "all"}
            << QStringList{"--station-config", "s.json", "--run", "all", "--slot", "B"};
        // The file name is a separate argument here and must go along with --junit; left behind,
        // r.xml would be a stray argument.
        QTest::newRow("report, two words")
            << QStringList{"--junit", "r.xml", "--run", "led"}
            << QStringList{"--run", "led", "--slot", "B", "--junit", "/tmp/x/B.xml"};
        QTest::newRow("report, one word")
            << QStringList{"--junit=r.xml", "--record", "d"}
            << QStringList{"--record", "d", "--slot", "B", "--junit", "/tmp/x/B.xml"};
    }
    void aSlotsProcessGetsItsLabelAndItsOwnReport()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        // Only rows that ask for a report pass a report path; the others pass an empty one, which
        // must add no --junit.
        const bool report = arguments.join(QLatin1Char(' ')).contains(QLatin1String("junit"));
        QCOMPARE(slotArguments(arguments, QStringLiteral("B"),
                               report ? QStringLiteral("/tmp/x/B.xml") : QString()),
                 expected);
    }

    // Each row pairs a faulty text with the full error line expected for it. %F stands for the
    // station file's path, which differs from run to run as the folder is temporary.
    void refusesWhatCannotBeUsed_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("line");
        const auto withSlot = [](const QByteArray& slot) {
            return QByteArray("{\n  \"format\": 1,\n  \"station\": \"s\",\n  \"slots\": [\n    ") +
                   slot + "\n  ]\n}\n";
        };
        // Columns count from 1: two spaces, eight characters of quoted key, a colon and a space
        // put the o of one at column 13.
        QTest::newRow("not JSON") << QByteArray("{\n  \"format\": one\n}\n")
                                  << "%F:2: not JSON: 'one' is not a value (column 13)";
        QTest::newRow("not an object")
            << QByteArray("[]\n") << "%F:1: the station file must be a JSON object ({ ... })";
        // Station and slots are missing here as well, but the unknown key is what gets reported.
        QTest::newRow("unknown key")
            << QByteArray("{\n  \"format\": 1,\n  \"stations\": \"s\"\n}\n")
            << "%F:3: stations is not a key of the station (the station file takes format, "
               "station, serial-pattern, slots)";
        // A missing key has no line of its own, so the line where its object opens is given.
        QTest::newRow("no format")
            << QByteArray("{\n  \"station\": \"s\"\n}\n") << "%F:1: format is missing";
        QTest::newRow("format 2") << QByteArray("{\n  \"format\": 2,\n  \"station\": \"s\"\n}\n")
                                  << "%F:2: format 2 is not known (this program reads format 1)";
        QTest::newRow("format as text")
            << QByteArray("{\n  \"format\": \"1\",\n  \"station\": \"s\"\n}\n")
            << "%F:2: format must be a number";
        // The repeat is refused even though both values are equal, and the message gives both
        // lines.
        QTest::newRow("key given twice") << QByteArray("{\n  \"format\": 1,\n  \"format\": 1\n}\n")
                                         << "%F:3: format is given twice (first on line 2)";
        // The empty slots list is a fault too; the missing name is reported ahead of it.
        QTest::newRow("no name") << QByteArray("{\n  \"format\": 1,\n  \"slots\": []\n}\n")
                                 << "%F:1: station is missing (the station's name)";
        // The doubled backslash leaves an escape in the JSON, which decodes to a real line end.
        // The message shows it escaped again, so the error stays on one line.
        QTest::newRow("a name with a line end")
            << QByteArray("{\n  \"format\": 1,\n  \"station\": \"a\\nb\"\n}\n")
            << "%F:3: station \"a\\nb\" holds a control character";
        QTest::newRow("a serial pattern that is no regular expression")
            << QByteArray("{\n  \"format\": 1,\n  \"station\": \"s\",\n  \"serial-pattern\": "
                          "\"VB-[0-9\"\n}\n")
            << "%F:4: serial-pattern \"VB-[0-9\" is not a regular expression (missing "
               "terminating ] for character class)";
        QTest::newRow("no slots") << QByteArray("{\n  \"format\": 1,\n  \"station\": \"s\"\n}\n")
                                  << "%F:1: slots is missing";
        // An empty list is told apart from a missing one: it has its own message and the line of
        // the slots key.
        QTest::newRow("empty slots")
            << QByteArray("{\n  \"format\": 1,\n  \"station\": \"s\",\n  \"slots\": []\n}\n")
            << "%F:4: slots must be a list of one slot or more ([ { ... } ])";
        QTest::newRow("a slot that is no object")
            << withSlot("\"A\"") << "%F:5: slots[0] must be an object ({ ... })";
        QTest::newRow("a slot's unknown key")
            << withSlot("{ \"label\": \"A\",\n      \"serial\": \"/dev/ttyS0\" }")
            << "%F:6: slots[0].serial is not a key of the station (slots[0] takes label, pci, "
               "board-map, board-driver, com1, com2, fixtures)";
        // This slot also lacks a board-map, but the missing label comes first.
        QTest::newRow("no label") << withSlot("{ \"pci\": \"0000:05:00.0\" }")
                                  << "%F:5: slots[0].label is missing";
        QTest::newRow("a label with a space")
            << withSlot("{ \"label\": \"slot A\" }")
            << "%F:5: slots[0].label \"slot A\" must be 1 to 32 letters, digits, '.', '_' or '-'";
        QTest::newRow("an empty label")
            << withSlot("{ \"label\": \"\" }") << "%F:5: slots[0].label is empty";
        QTest::newRow("a label given twice")
            << withSlot("{ \"label\": \"A\" },\n    { \"label\": \"A\" }")
            << "%F:6: slots[1].label \"A\" is the label of slots[0] too";
        QTest::newRow("a card without its map")
            << withSlot("{ \"label\": \"A\",\n      \"pci\": \"0000:05:00.0\" }")
            << "%F:6: slots[0].pci needs board-map, the card's register map";
        QTest::newRow("a map without its card")
            << withSlot("{ \"label\": \"A\",\n      \"board-map\": \"a.json\" }")
            << "%F:6: slots[0].board-map needs pci, the card it maps";
        QTest::newRow("two cards in a slot")
            << withSlot("{ \"label\": \"A\", \"pci\": \"05:00.0\", \"board-map\": \"a.json\",\n"
                        "      \"board-driver\": \"lab.so\" }")
            << "%F:6: slots[0] names its card twice: give pci or board-driver";
        QTest::newRow("one card in two slots")
            << withSlot("{ \"label\": \"A\", \"pci\": \"05:00.0\", \"board-map\": \"a.json\" },\n"
                        "    { \"label\": \"B\", \"pci\": \"05:00.0\", \"board-map\": \"a.json\" }")
            << "%F:6: slots[1].pci names the card of slots[0] too";
        // Ports are compared across both keys: com2 of one slot clashes with com1 of another.
        QTest::newRow("one port in two slots")
            << withSlot("{ \"label\": \"A\", \"com1\": \"/dev/ttyUSB0\" },\n"
                        "    { \"label\": \"B\", \"com2\": \"/dev/ttyUSB0\" }")
            << "%F:6: slots[1].com2 \"/dev/ttyUSB0\" is the serial device of slots[0].com1 too";
        QTest::newRow("a port that is no text")
            << withSlot("{ \"label\": \"A\",\n      \"com1\": 1 }")
            << "%F:6: slots[0].com1 must be a string (\"...\")";
        QTest::newRow("fixtures not a list")
            << withSlot("{ \"label\": \"A\",\n      \"fixtures\": \"operator\" }")
            << "%F:6: slots[0].fixtures must be a list of \"operator\" and \"loopback-plug\"";
        QTest::newRow("an unknown fixture")
            << withSlot("{ \"label\": \"A\", \"fixtures\": [\n      \"camera\"] }")
            << "%F:6: slots[0].fixtures[0] is not a fixture (a slot has \"operator\" and "
               "\"loopback-plug\")";
        QTest::newRow("a fixture given twice")
            << withSlot("{ \"label\": \"A\", \"fixtures\": [\"operator\",\n      \"operator\"] }")
            << "%F:6: slots[0].fixtures[1] \"operator\" is given twice";
        // The plug sits on a serial port, so a slot with a card must name com1 or com2 before it
        // can claim one.
        QTest::newRow("a card's plug with no port")
            << withSlot("{ \"label\": \"A\", \"board-driver\": \"lab.so\",\n"
                        "      \"fixtures\": [\"loopback-plug\"] }")
            << "%F:6: slots[0].fixtures has a loopback plug, but slots[0] names no serial device "
               "for it (com1 or com2)";
    }
    void refusesWhatCannotBeUsed()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, line);
        StationFile file;
        const StationReading reading = file.read(text);
        QVERIFY(!reading.station);
        // The whole line is compared, so a changed word, line number or column in a message fails
        // its row. The replacement changes this test's own copy of the fetched text.
        QCOMPARE(QString::fromStdString(reading.error),
                 line.replace(QStringLiteral("%F"), QString::fromStdString(file.path)));
    }

    // Neither message has a line number, since the fault lies with the file itself and not its
    // text. A missing file carries the system's reason; a folder is refused as not being a regular
    // file.
    void refusesAFileItCannotRead()
    {
        QTemporaryDir dir;
        const std::string missing = dir.filePath(QStringLiteral("none.json")).toStdString();
        QCOMPARE(readStationConfig(missing).error,
                 missing + ": cannot be read (No such file or directory)");
        QCOMPARE(readStationConfig(dir.path().toStdString()).error,
                 dir.path().toStdString() + ": is not a regular file");
    }
};

// Runs without a GUI application, so the tests need no display. The moc include below is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestStationConfig)
#include "tst_station_config.moc"
