/*
 * Runs the program as a separate process on a station file and judges it from outside, by its exit
 * status, output, error lines, records and JUnit report. A test first puts the station file in a
 * temporary folder, which has to outlive the run, then starts a ScriptedProcess on it and waits
 * for the end before comparing. Slots work at the same time and their lines can mix, so bySlot
 * sorts the output by slot label and removes the times, leaving texts that can be compared
 * exactly. The files the program must refuse are rows of data that share one test body.
 */
#include "fake_card.h"
#include "scripted_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

// A line with its time taken out, which depends on the machine: "A: LED ... pass s".
QString withoutTime(QString line)
{
    // Takes the space and the number but puts back " s", so "LED ... pass 0.4 s" becomes "LED ...
    // pass s". The word boundary keeps a longer word that begins with s from matching.
    static const QRegularExpression seconds(QStringLiteral(" [0-9]+\\.[0-9] s\\b"));
    return line.replace(seconds, QStringLiteral(" s"));
}

// The lines of each slot in the order the slot wrote them, by the label they begin with.
std::map<QString, QStringList> bySlot(const QStringList& lines)
{
    std::map<QString, QStringList> each;
    for (const QString& line : lines) {
        // The first ": " ends the label and later ones stay in the text: "A: Button ... skipped:
        // slot A ..." gives the key "A" and the text "Button ... skipped: slot A ...".
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        // A line with no ": " gives -1 and one with an empty label gives 0, and both are dropped.
        // The closing "Station line-3: ..." line would otherwise count as a slot named "Station
        // line-3". The price is that a slot whose label begins with "Station" can't be tested
        // through this function.
        if (colon > 0 && line.left(colon).size() <= 32 &&
            !line.startsWith(QLatin1String("Station")))
            each[line.left(colon)] << withoutTime(line.mid(colon + 2));
    }
    return each;
}

// Three cards in one PC: A the map's card (both digits in one register), no fixtures; B a
// lab's driver whose LED stays dark whatever is written, no fixtures; C a card whose memory
// space is off, so it does not open, with an operator at it and the plug on its port.
struct Station
{
    FakeCard a;
    FakeCard c;
    QTemporaryDir dir;
    // Has to stay below dir: members are initialised in the order they are declared, and this one
    // asks dir for its path.
    QString file = dir.filePath(QStringLiteral("station.json"));

    // Leaves everything on disk before the program starts: the two cards' folders, C's changed
    // configuration and the station file that points at them. B has no folder here, as its slot
    // names a driver library instead.
    Station()
    {
        a.writeMap();
        c.writeMap();
        // Opening for output empties the file, so this header replaces whatever C's config held
        // before.
        std::ofstream config(c.folder / "config", std::ios::binary);
        // In a PCI configuration header bytes 4 and 5 are the command register, whose bit 1
        // switches memory space on. Both are zero here, which gives C its refusal to open. The
        // bytes not listed are zero too.
        const char header[64] = {char(0x7a), 0x1f, 0x0d, 0x0b, 0x00, 0x00};
        config.write(header, sizeof header);
        config.close();
        // The five paths go in through one call of arg, which fills all the places in a single
        // pass, so a path that happens to contain a percent sign and a digit is not filled in
        // again.
        const QString text =
            QStringLiteral(R"({
  "format": 1,
  "station": "line-3",
  "slots": [
    { "label": "A", "pci": "%1", "board-map": "%2" },
    { "label": "B", "board-driver": "%3" },
    { "label": "C", "pci": "%4", "board-map": "%5", "com1": "/nonexistent/ttyUSB9",
      "fixtures": ["operator", "loopback-plug"] }
  ]
}
)")
                .arg(QString::fromStdString(a.folder.string()),
                     QString::fromStdString(a.mapFile.string()), QStringLiteral(TEST_BOARD_LIBRARY),
                     QString::fromStdString(c.folder.string()),
                     QString::fromStdString(c.mapFile.string()));
        QFile out(file);
        // qFatal ends the test program on the spot, so no test goes on with a station file that is
        // not there. When the write succeeds, the file is flushed and closed as out goes out of
        // scope at the end of the constructor.
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
            qFatal("cannot write the station file");
    }
};

} // namespace

// Each test makes its own folder and its own process, so the tests share nothing but the
// environment set in initTestCase and can run in any order or alone.
class TestStationProcesses : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the first test, so the variable is set before any process starts.
    // It stays set for all the tests: everySlotAtOnce expects B's LED to fail with it, while A and
    // the virtual boards still pass theirs.
    void initTestCase() { qputenv("TEST_BOARD_LED_STUCK", "1"); }

    // Gives the three slots three different ends, 0 for A, 1 for B and 3 for C, so that one run
    // shows both that a slot's trouble stays its own and that the station takes the highest
    // status. The same run is then read back from the console, the records and the report.
    void everySlotAtOnce()
    {
        Station station;
        ScriptedProcess run({QStringLiteral("--station-config"), station.file,
                             QStringLiteral("--run"), QStringLiteral("all")});
        QVERIFY(run.finish(90000));
        // The worst of the slots': C's board did not open.
        QCOMPARE(run.exitCode(), 3);
        const QStringList out = run.out();
        // Checked first because last() must not be called on an empty list.
        QVERIFY(!out.isEmpty());
        // The station's own line comes after all the slots' lines and names the slots in the order
        // of the file.
        QCOMPARE(out.last(),
                 QStringLiteral("Station line-3: A exit status 0, B exit status 1, C exit "
                                "status 3; exit status 3"));
        std::map<QString, QStringList> lines = bySlot(out);
        // Compared before any lookup, since looking up a missing label with [] would add it to the
        // map and hide a slot that wrote nothing.
        QCOMPARE(lines.size(), std::size_t{3});
        const QString noOperatorA = QStringLiteral("slot A has no operator for a guided test");
        const QString noPlugA = QStringLiteral("slot A has no loopback plug on its serial port");
        // Two tests pass and three are skipped for want of a fixture, which accounts for all five.
        // Skipped tests do not spoil the result: the exit status is still 0.
        QCOMPARE(lines[QStringLiteral("A")],
                 (QStringList{QStringLiteral("LED ... pass s"),
                              QStringLiteral("Button ... skipped: ") + noOperatorA,
                              QStringLiteral("DIP ... skipped: ") + noOperatorA,
                              QStringLiteral("Display ... pass s"),
                              QStringLiteral("Serial ... skipped: ") + noPlugA,
                              QStringLiteral("Summary: 2 passed, 0 failed, 3 skipped in s "
                                             "(station line-3); exit status 0")}));
        const QString noOperatorB = QStringLiteral("slot B has no operator for a guided test");
        const QStringList b = lines[QStringLiteral("B")];
        // The failed LED does not stop the slot: Display still runs and passes. One failure is
        // enough for exit status 1, and the counts again add up to five, 1 + 1 + 3.
        QCOMPARE(b,
                 (QStringList{QStringLiteral("LED ... fail s: asked for lit, read back dark"),
                              QStringLiteral("Button ... skipped: ") + noOperatorB,
                              QStringLiteral("DIP ... skipped: ") + noOperatorB,
                              QStringLiteral("Display ... pass s"),
                              QStringLiteral("Serial ... skipped: slot B has no loopback plug on "
                                             "its serial port"),
                              QStringLiteral("Summary: 1 passed, 1 failed, 3 skipped in s "
                                             "(station line-3); exit status 1")}));
        // C has every fixture, so it would run Run All whole; its board did not open.
        const QString why =
            QStringLiteral(
                "the board did not open, so nothing was tested: Message from PCI board driver: "
                "0000:05:00.0 is disabled: its memory space is switched off. Enable it first, as "
                "root: echo 1 > %1/enable")
                .arg(QString::fromStdString(station.c.folder.string()));
        // With the board closed, all five tests still get a line, each with the same full reason,
        // and the summary repeats it. They count as not run, apart from failed and skipped, and
        // the status is 3.
        QStringList c;
        for (const char* stage : {"LED", "Button", "DIP", "Display", "Serial"})
            c << QStringLiteral("%1 ... not run: %2").arg(QLatin1String(stage), why);
        c << QStringLiteral("Summary: 0 passed, 0 failed, 5 not run in s (station line-3); %1; "
                            "exit status 3")
                 .arg(why);
        QCOMPARE(lines[QStringLiteral("C")], c);
        // Why C did not open, named by its slot (Qt's own chatter aside).
        QStringList messages = run.err().filter(QStringLiteral("Message from"));
        // Exactly one such message among the three slots, so A and B sent none. The count also has
        // to hold before messages[0] is read.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QLatin1String("C: Message from PCI board driver: ")) &&
                     messages[0].contains(QLatin1String("memory space is switched off")),
                 qPrintable(messages[0]));

        // One records file for the station, every record naming its slot and the station.
        QFile records(run.recordFolder() + QStringLiteral("/records.jsonl"));
        QVERIFY(records.open(QIODevice::ReadOnly));
        std::map<QString, QStringList> tests;
        // Splitting at line ends leaves an empty piece after the last newline, which is no record
        // and is passed over.
        for (const QByteArray& line : records.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            QCOMPARE(record.value(QStringLiteral("station")).toString(), QStringLiteral("line-3"));
            // Keeps the test names under their slot in the order of the file, so the slots may mix
            // in the file but a slot's own records may not change places.
            tests[record.value(QStringLiteral("slot")).toString()]
                << record.value(QStringLiteral("test")).toString();
        }
        QCOMPARE(tests.size(), std::size_t{3});
        // The three skipped tests have lines on the console but no record here.
        QCOMPARE(tests[QStringLiteral("A")], (QStringList{"led", "display"}));
        // B's LED failed and is still recorded, as a test that ran.
        QCOMPARE(tests[QStringLiteral("B")], (QStringList{"led", "display"}));
        // C's board never opened: its Run All is kept as such.
        QCOMPARE(tests[QStringLiteral("C")], QStringList{"run_all"});

        // One report, a suite per slot, every case named by its slot.
        const QString notOpened =
            QStringLiteral(": skipped not run: the board did not open, so nothing was tested: "
                           "Message from PCI board "
                           "driver: 0000:05:00.0 is disabled: its memory space is switched off. "
                           "Enable it first, as root: echo 1 > %1/enable")
                .arg(QString::fromStdString(station.c.folder.string()));
        // Fifteen cases, five for each slot, with the slots in the order of the station file. The
        // first word after the test's name is the result and the rest is its message, hence
        // "skipped skipped:". C's tests that were not run appear in the report as skipped as well,
        // with "not run" in the message.
        QCOMPARE(run.junitCases(),
                 (QStringList{QStringLiteral("A: LED Test: ok"),
                              QStringLiteral("A: Button Test: skipped skipped: ") + noOperatorA,
                              QStringLiteral("A: DIP Test: skipped skipped: ") + noOperatorA,
                              QStringLiteral("A: 7-Segment Test: ok"),
                              QStringLiteral("A: Serial Port Test: skipped skipped: ") + noPlugA,
                              QStringLiteral("B: LED Test: failure asked for lit, read back dark"),
                              QStringLiteral("B: Button Test: skipped skipped: ") + noOperatorB,
                              QStringLiteral("B: DIP Test: skipped skipped: ") + noOperatorB,
                              QStringLiteral("B: 7-Segment Test: ok"),
                              QStringLiteral("B: Serial Port Test: skipped skipped: slot B has no "
                                             "loopback plug on its serial port"),
                              QStringLiteral("C: LED Test") + notOpened,
                              QStringLiteral("C: Button Test") + notOpened,
                              QStringLiteral("C: DIP Test") + notOpened,
                              QStringLiteral("C: 7-Segment Test") + notOpened,
                              QStringLiteral("C: Serial Port Test") + notOpened}));
        QCOMPARE(run.junitSchemaErrors(), QString());
    }

    // Reads three kinds of line: a test's, a slot's summary and the station's summary. The first
    // two must name slot and station, and they are boiled down to short texts that can be compared
    // per slot.
    void jsonLinesNameTheirSlot()
    {
        // Two virtual boards, one with the loopback plug: as JSON, every line carries its slot.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("station.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(R"({ "format": 1, "station": "bench", "slots": [
  { "label": "V1" }, { "label": "V2", "fixtures": ["loopback-plug"] } ] })");
        // out lives until the end of the test, so it has to be closed by hand for the text to be
        // on disk when the program reads it.
        out.close();
        ScriptedProcess run({QStringLiteral("--station-config"), file, QStringLiteral("--run"),
                             QStringLiteral("led,serial"), QStringLiteral("--json")});
        QVERIFY(run.finish(60000));
        QCOMPARE(run.exitCode(), 0);
        std::map<QString, QStringList> tests;
        QJsonObject station;
        for (const QString& line : run.out()) {
            const QJsonObject json = QJsonDocument::fromJson(line.toUtf8()).object();
            // A line that is not JSON parses to an empty object, so plain text slipping into the
            // output fails here and is shown.
            QVERIFY2(!json.isEmpty(), qPrintable(line));
            // The station's summary belongs to no slot, so it is kept aside and checked after the
            // loop. If it never came, station would stay empty and the name check below would
            // fail.
            if (json.contains(QStringLiteral("station_summary"))) {
                station = json.value(QStringLiteral("station_summary")).toObject();
                continue;
            }
            // Without a "summary" key this is an empty object, which marks the line as a test's.
            const QJsonObject summary = json.value(QStringLiteral("summary")).toObject();
            // A test's line carries "station" and "slot" at its top level, a slot's summary
            // carries them inside the "summary" object.
            const QJsonObject& named = summary.isEmpty() ? json : summary;
            QCOMPARE(named.value(QStringLiteral("station")).toString(), QStringLiteral("bench"));
            // A test "LED" with the verdict "pass" becomes "LED pass", and a summary with one
            // skipped test becomes "summary, 1 skipped".
            tests[named.value(QStringLiteral("slot")).toString()]
                << (summary.isEmpty()
                        ? json.value(QStringLiteral("test")).toString() + QLatin1Char(' ') +
                              json.value(QStringLiteral("verdict")).toString()
                        : QStringLiteral("summary, %1 skipped")
                              .arg(summary.value(QStringLiteral("skipped")).toInt()));
        }
        QCOMPARE(tests[QStringLiteral("V1")],
                 (QStringList{"LED pass", "Serial skipped", "summary, 1 skipped"}));
        // With the plug, the serial test writes a line for each of three speeds, where V1 without
        // it has a single skipped line.
        QCOMPARE(tests[QStringLiteral("V2")],
                 (QStringList{"LED pass", "Serial 9600 pass", "Serial 28800 pass",
                              "Serial 115200 pass", "summary, 0 skipped"}));
        QCOMPARE(station.value(QStringLiteral("station")).toString(), QStringLiteral("bench"));
        QCOMPARE(station.value(QStringLiteral("exit_status")).toInt(), 0);
        // Qt keeps an object's keys sorted, so "exit_status" comes before "slot" in the compact
        // text whatever order the program wrote them in. The array keeps its order, V1 and then
        // V2.
        QCOMPARE(QJsonDocument(station.value(QStringLiteral("slots")).toArray())
                     .toJson(QJsonDocument::Compact),
                 QByteArray(R"([{"exit_status":0,"slot":"V1"},{"exit_status":0,"slot":"V2"}])"));
    }

    // The signal goes to the station's process alone, and both slots must still finish their
    // output: the LED line, the display test cut short and a summary.
    void aSignalToTheStationEndsEverySlotInOrder()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("station.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(R"({ "format": 1, "station": "bench", "slots": [
  { "label": "V1" }, { "label": "V2" } ] })");
        out.close();
        ScriptedProcess run({QStringLiteral("--station-config"), file, QStringLiteral("--run"),
                             QStringLiteral("led,display")});
        // Once each slot's LED line is out, its display test is going and its signals are
        // taken.
        QTRY_VERIFY_WITH_TIMEOUT(
            run.outSoFar().filter(QStringLiteral(": LED ... pass")).size() == 2, 20000);
        ::kill(static_cast<pid_t>(run.process().processId()), SIGTERM);
        QVERIFY(run.finish(20000));
        // 143 is 128 + 15, the usual status for an end by SIGTERM, which is signal 15.
        QCOMPARE(run.exitCode(), 143);
        std::map<QString, QStringList> lines = bySlot(run.out());
        for (const char* label : {"V1", "V2"}) {
            const QStringList slot = lines[QLatin1String(label)];
            // Guards the two indexes below. The first of the three lines is the LED line already
            // waited for above.
            QCOMPARE(slot.size(), 3);
            QCOMPARE(slot[1], QStringLiteral("Display ... cut short s: ended by SIGTERM"));
            QVERIFY2(slot[2].endsWith(QLatin1String("; ended by SIGTERM; exit status 143")),
                     qPrintable(slot[2]));
        }
        QCOMPARE(run.out().last(), QStringLiteral("Station bench: V1 exit status 143, V2 exit "
                                                  "status 143; exit status 143"));
        // Each slot recorded its display test as ended by the signal.
        QCOMPARE(run.records().filter(QStringLiteral("display signal")).size(), 2);
    }

    // In the expected line %F stands for the station file's path, which is not known until the
    // test has made its folder.
    void refusedBeforeAnySlotRuns_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");
        // A file with nothing wrong in it, so that in the rows using it the arguments alone cause
        // the refusal.
        const QByteArray good = R"({ "format": 1, "station": "s", "slots": [
  { "label": "A", "board-driver": "lab.so" } ] })";
        // The line break in the text puts "slots" on the second line, and the message has to point
        // there with ":2".
        QTest::newRow("a file that cannot be used")
            << QByteArray("{ \"format\": 1, \"station\": \"s\",\n  \"slots\": {} }")
            << QStringList{"--run", "led"}
            << "VelmoraTestApp: %F:2: slots must be a list of one slot or more ([ { ... } ])";
        QTest::newRow("a slot it does not have")
            << good << QStringList{"--run", "led", "--slot", "B"}
            << "VelmoraTestApp: %F: station s has no slot B (its slots: A)";
        QTest::newRow("the virtual operator at a card")
            << good << QStringList{"--run", "led", "--slot", "A", "--virtual-operator"}
            << "VelmoraTestApp: slot A holds a real card: --virtual-operator and "
               "--virtual-fault work the virtual board's bench only";
    }
    // A refusal means exit status 2, exactly one line of error and no output at all, so no slot
    // can have reported anything.
    void refusedBeforeAnySlotRuns()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("station.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        ScriptedProcess run(QStringList{QStringLiteral("--station-config"), file} + arguments,
                            false);
        QVERIFY(run.finish(20000));
        QCOMPARE(run.exitCode(), 2);
        QCOMPARE(run.err(), QStringList{line.replace(QStringLiteral("%F"), file)});
        QCOMPARE(run.out(), QStringList());
    }
};

// Needs no windows, so the tests also run on a machine without a display.
QTEST_GUILESS_MAIN(TestStationProcesses)
#include "tst_station_processes.moc"
