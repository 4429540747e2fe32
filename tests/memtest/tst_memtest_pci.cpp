#include "components/pci_sdram/pci_sdram.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "components/virtual_sdram/model/virtual_sdram.h"
#include "engines/memtest/memory_test.h"
#include "engines/memtest/memtest_run.h"
#include "fake_pci_device.h"
#include "recording_sdram.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

namespace {

// The run's output streams and its ties, with no terminal.
struct Quiet
{
    std::ostringstream out;
    std::ostringstream err;
    memtest::RunIo io;

    Quiet()
    {
        io.program = "MemProbe";
        io.out = &out;
        io.err = &err;
    }
};

} // namespace

class TestMemtestPci : public QObject
{
    Q_OBJECT

private slots:
    // Through PciSdram on a device folder of plain files: every test passes on both BARs,
    // and each file holds the last pattern written, the random words of the seed.
    void everyTestPassesOnAFakeCard()
    {
        QTemporaryDir dir;
        const std::filesystem::path folder = FakeDevice().makeUnder(dir.path().toStdString());
        int asked = 0;
        PciSdram sdram(
            pci::resolveDevice(folder.string()),
            [&asked](const std::string&) {
                ++asked;
                return true;
            },
            deliverAtOnce, testTeller());
        memtest::RunPlan plan;
        plan.bars = {0, 1};
        plan.seed = 4242;
        // Retention would leave zeros last; it has a test of its own below.
        plan.tests.pop_back();
        Quiet run;
        QCOMPARE(memtest::runMemoryTest(sdram, plan, run.io), 0);
        QCOMPARE(QString::fromStdString(run.err.str()), QString());
        QVERIFY2(run.out.str().find("memory test: PASS, 12 of 12 tests passed (BAR 0 1 KiB, BAR 1 "
                                    "4 MiB, 1 pass, seed 4242)") != std::string::npos,
                 run.out.str().c_str());
        // Byte lanes ran through the card's 8- and 16-bit writes.
        QVERIFY(run.out.str().find("byte-lanes (BAR 1) ... pass 4 MiB") != std::string::npos);
        // PciSdram's own question comes once a session: the run is one session.
        QCOMPARE(asked, 1);
        QCOMPARE(sdram.windowBytes(1), std::uint64_t{0});
        for (const char* file : {"resource0", "resource1"}) {
            const std::vector<std::uint32_t> words = fileWords(folder / file);
            QVERIFY(!words.empty());
            for (std::size_t i = 0; i < words.size(); ++i)
                if (words[i] != memtest::randomWord(4242, i))
                    QFAIL(qPrintable(QStringLiteral("%1 word %2").arg(QLatin1String(file)).arg(i)));
        }
    }

    // Retention on the card, its hold on the test's clock: no real wait.
    void retentionOnAFakeCard()
    {
        QTemporaryDir dir;
        const std::filesystem::path folder = FakeDevice().makeUnder(dir.path().toStdString());
        PciSdram sdram(
            pci::resolveDevice(folder.string()), [](const std::string&) { return true; },
            deliverAtOnce, testTeller());
        memtest::RunPlan plan;
        plan.tests = {memtest::Test::Retention};
        plan.hold = 3600;
        Quiet run;
        double now = 0;
        run.io.clock = {[&now] { return now; }, [&now](double s) { now += s; }};
        QCOMPARE(memtest::runMemoryTest(sdram, plan, run.io), 0);
        QVERIFY2(run.out.str().find("retention ... pass 4 MiB 7200.") == 0, run.out.str().c_str());
        QVERIFY(run.out.str().find("(held 7200.00 s)") != std::string::npos);
        QCOMPARE(now, 7200.0);
        for (std::uint32_t w : fileWords(folder / "resource1"))
            if (w != 0)
                QFAIL("retention leaves zeros last");
    }

    // A narrow write is one store of its width into its lane of each word: the word's other
    // bytes stay as they were; a width that does not fit its lane is refused and told.
    void narrowWritesReachOnlyTheirBytes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lane");
        QTest::addColumn<QByteArray>("word");
        QTest::newRow("byte, lane 0") << 1 << 0 << QByteArray("\xc3\x5a\x5a\x5a", 4);
        QTest::newRow("byte, lane 3") << 1 << 3 << QByteArray("\x5a\x5a\x5a\xc3", 4);
        QTest::newRow("16 bits, lane 2") << 2 << 2 << QByteArray("\x5a\x5a\xc3\xb2", 4);
        QTest::newRow("16 bits, lane 1") << 2 << 1 << QByteArray();
        QTest::newRow("3 bytes") << 3 << 0 << QByteArray();
    }
    void narrowWritesReachOnlyTheirBytes()
    {
        QFETCH(int, width);
        QFETCH(int, lane);
        QFETCH(QByteArray, word);
        QTemporaryDir dir;
        const std::filesystem::path folder = FakeDevice().makeUnder(dir.path().toStdString());
        QStringList messages;
        PciSdram sdram(
            pci::resolveDevice(folder.string()), [](const std::string&) { return true; },
            deliverAtOnce, testTeller());
        sdram.setMessageHandler([&messages](const std::string& msg, const std::string&) {
            messages << QString::fromStdString(msg);
        });
        std::int32_t status = 0;
        sdram.OpenSdram(&status);
        sdram.SelectBar(1, &status);
        sdram.SetOffset(8, &status);
        QVERIFY(!sdram.WriteNarrow(width, lane, 0xB2C3, 3, 2, &status).failed());
        sdram.CloseSdram();
        const std::vector<std::uint8_t> bytes = fileBytes(folder / "resource1");
        if (word.isEmpty()) {
            QCOMPARE(status, 0);
            QCOMPARE(messages, QStringList{QStringLiteral("WriteNarrow refused: %1 bytes do not "
                                                          "fit byte lane %2.")
                                               .arg(width)
                                               .arg(lane)});
            QVERIFY(
                std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0x5A; }));
            return;
        }
        QCOMPARE(status, 1);
        QVERIFY(messages.isEmpty());
        for (std::size_t i = 0; i < 24; ++i) {
            const bool written = i >= 8 && i < 20;
            const auto want = written ? static_cast<std::uint8_t>(word[int(i % 4)]) : 0x5A;
            QCOMPARE(int(bytes[i]), int(want));
        }
    }

    // The card's link and counters come first; counters that rose during the run are named
    // in its result, and an uncorrectable one fails the run.
    void errorCountersThatRoseAreNamed_data()
    {
        QTest::addColumn<int>("correctable");
        QTest::addColumn<int>("nonFatal");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("notes");
        QTest::newRow("none rose") << 0 << 0 << 0 << "";
        QTest::newRow("3 correctable")
            << 3 << 0 << 0 << "the card counted 3 correctable errors during the test\n";
        QTest::newRow("1 non-fatal")
            << 0 << 1 << 1 << "the card counted 1 non-fatal error during the test\n";
    }
    void errorCountersThatRoseAreNamed()
    {
        QFETCH(int, correctable);
        QFETCH(int, nonFatal);
        QFETCH(int, exitCode);
        QFETCH(QString, notes);
        QTemporaryDir dir;
        FakeDevice card;
        card.withPcieLink(5, 0, 0);
        const std::filesystem::path folder = card.makeUnder(dir.path().toStdString());
        const pci::DeviceRef ref = pci::resolveDevice(folder.string());
        PciSdram sdram(
            ref, [](const std::string&) { return true; }, deliverAtOnce, testTeller());
        memtest::RunPlan plan;
        plan.tests = {memtest::Test::DataBus};
        Quiet run;
        run.io.evidence = [&ref] {
            const pci::AerCounters aer = pci::readAerCounters(ref);
            return memtest::DeviceEvidence{ref.label,
                                           pci::formatLink(pci::readLink(ref)),
                                           {aer.correctable, aer.nonFatal, aer.fatal}};
        };
        // The card counts while the test runs (the run asks for a signal between blocks).
        run.io.stopSignal = [&] {
            card.withPcieLink(5 + std::uint64_t(correctable), std::uint64_t(nonFatal), 0);
            card.makeUnder(dir.path().toStdString());
            return 0;
        };
        QCOMPARE(memtest::runMemoryTest(sdram, plan, run.io), exitCode);
        const QString out = QString::fromStdString(run.out.str());
        QVERIFY2(out.startsWith(QStringLiteral("device 0000:03:00.0: link trained 5.0 GT/s x4 of "
                                               "8.0 GT/s x8; AER counters: 5 correctable, 0 "
                                               "non-fatal, 0 fatal\ndata-bus ... pass ")),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral(" MB/s\n") + notes + QStringLiteral("memory test: ") +
                              (exitCode ? "FAIL" : "PASS")),
                 qPrintable(out));
    }

    // A soak repeats passes until its time is up and starts none after: it ends within one
    // pass of its time, with a line for each pass.
    void soakEndsWithinOnePassOfItsTime()
    {
        SdramModel model;
        VirtualSdram sdram(model);
        memtest::RunPlan plan;
        plan.bars = {0};
        plan.tests = {memtest::Test::Device};
        plan.duration = 5;
        Quiet run;
        double now = 0;
        run.io.clock = {[&now] { return now; }, [&now](double s) { now += s; }};
        // Each block moves the clock on, as a card's accesses would.
        run.io.pump = [&now] { now += 0.01; };
        QCOMPARE(memtest::runMemoryTest(sdram, plan, run.io), 0);
        const QStringList lines = QString::fromStdString(run.out.str()).split(QLatin1Char('\n'));
        const QRegularExpression roundLine(
            QStringLiteral("^round (\\d+) \\.\\.\\. pass, 1 of 1 tests passed, ([0-9.]+) s$"));
        int rounds = 0;
        double longest = 0;
        for (const QString& line : lines)
            if (const QRegularExpressionMatch m = roundLine.match(line); m.hasMatch()) {
                QCOMPARE(m.captured(1).toInt(), ++rounds);
                longest = std::max(longest, m.captured(2).toDouble());
            }
        QVERIFY2(rounds > 10, qPrintable(lines.join('\n')));
        QVERIFY(now >= 5);
        // Past its time by no more than its last pass (whose line rounds to the hundredth)
        // and the pump of the close.
        QVERIFY2(now < 5 + longest + 0.035, qPrintable(QString::number(now)));
        QVERIFY2(lines.contains(QStringLiteral("memory test: PASS, %1 of %1 tests passed (BAR 0 "
                                               "1 KiB, %1 passes, seeds 1 to %1, one a round)")
                                    .arg(rounds)),
                 qPrintable(lines.join('\n')));
    }

    // A signal during a soak ends it in order: the passes that ran are reported, the one cut
    // short is named, the component closed.
    void signalDuringASoakEndsItInOrder()
    {
        SdramModel model;
        VirtualSdram sdram(model);
        memtest::RunPlan plan;
        plan.bars = {0};
        plan.tests = {memtest::Test::DataBus, memtest::Test::Device};
        plan.duration = 3600;
        Quiet run;
        double now = 0;
        run.io.clock = {[&now] { return now; }, [&now](double s) { now += s; }};
        run.io.pump = [&now] { now += 0.01; };
        run.io.stopSignal = [&now] { return now >= 1.0 ? 2 : 0; };
        QCOMPARE(memtest::runMemoryTest(sdram, plan, run.io), 128 + 2);
        QVERIFY(!model.isOpen());
        const QString out = QString::fromStdString(run.out.str());
        const int whole =
            int(out.count(QRegularExpression(QStringLiteral("(^|\\n)round \\d+ \\.\\.\\. pass"))));
        QVERIFY(whole > 2);
        const QString last = out.trimmed().split(QLatin1Char('\n')).last();
        QVERIFY2(last.startsWith(QStringLiteral("memory test: STOPPED, ")), qPrintable(last));
        QVERIFY2(
            last.contains(QStringLiteral("%1 passes begun, %2 whole").arg(whole + 1).arg(whole)),
            qPrintable(last));
        QVERIFY2(last.contains(QStringLiteral("; ended by SIGINT during the ")) &&
                     last.endsWith(QStringLiteral(" test (round %1)").arg(whole + 1)),
                 qPrintable(last));
    }

    // A card that goes away under its mapping: the first write is a bus error, which fails
    // the run there, in order, and the card is closed.
    void busErrorOnACardFailsTheRun()
    {
        QTemporaryDir dir;
        const std::filesystem::path folder = FakeDevice().makeUnder(dir.path().toStdString());
        PciSdram sdram(
            pci::resolveDevice(folder.string()), [](const std::string&) { return true; },
            deliverAtOnce, testTeller());
        Quiet run;
        // Asked once the card is open and mapped, before anything is written.
        run.io.confirm = [&folder](const std::string&) {
            std::filesystem::resize_file(folder / "resource1", 0);
            return true;
        };
        QCOMPARE(memtest::runMemoryTest(sdram, memtest::RunPlan{}, run.io), memtest::kExitFailed);
        const QStringList lines = QString::fromStdString(run.out.str()).split(QLatin1Char('\n'));
        QVERIFY2(lines.value(0).startsWith(QStringLiteral("data-bus ... fail 4 bytes ")),
                 qPrintable(lines.join('\n')));
        QCOMPARE(lines.value(1),
                 QStringLiteral("  WriteBlock failed: error 5: WriteBlock: bus error on BAR 1 of "
                                "0000:03:00.0: the device did not answer (it may have been removed "
                                "or switched off)."));
        QVERIFY(lines.value(2).startsWith(
            QStringLiteral("memory test: FAIL, 0 of 1 tests passed (BAR 1 4 MiB, 1 pass begun, 0 "
                           "whole, seed 1)")));
        QVERIFY(lines.value(2).endsWith(QStringLiteral("; ended by a failed component call")));
        QCOMPARE(sdram.windowBytes(1), std::uint64_t{0});
    }

    // A failed call (a bus error) fails the run where it happened: the tests after it do
    // not run, the component is closed once, last.
    void failedCallEndsTheRunInOrder()
    {
        SdramScript script;
        script.setOffsetStatus = [](std::int32_t offset) { return offset < 1024 ? 1 : 0; };
        script.fails = [](const QString& call) {
            return call.startsWith(QLatin1String("ReadBlock"));
        };
        RecordingSdram sdram(script);
        memtest::RunPlan plan;
        plan.tests = {memtest::Test::Device, memtest::Test::Patterns};
        Quiet run;
        QCOMPARE(memtest::runMemoryTest(sdram, plan, run.io), memtest::kExitFailed);
        const QString out = QString::fromStdString(run.out.str());
        QVERIFY2(out.startsWith(QStringLiteral("device ... fail 1 KiB ")), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("  ReadBlock failed: error -2147467259: "
                                            "ReadBlock(1024, 0) failed\n")));
        QVERIFY(!out.contains(QStringLiteral("patterns")));
        QVERIFY(out.contains(QStringLiteral("memory test: FAIL, 0 of 1 tests passed")));
        QCOMPARE(script.count(QStringLiteral("CloseSdram")), 1);
        QCOMPARE(script.calls.last(), QStringLiteral("CloseSdram"));
        QCOMPARE(script.calls.first(), QStringLiteral("OpenSdram"));
    }

    // A signal asks the run to end between two blocks: 128 + N, closed once, the summary
    // of what ran still written.
    void signalEndsTheRunAndClosesOnce()
    {
        SdramScript script;
        script.setOffsetStatus = [](std::int32_t offset) { return offset < 1024 ? 1 : 0; };
        script.word = [](std::int32_t index) { return 4 * index; };
        RecordingSdram sdram(script);
        memtest::RunPlan plan;
        plan.tests = {memtest::Test::Device};
        plan.passes = 3;
        Quiet run;
        int asks = 0;
        run.io.stopSignal = [&asks] { return ++asks > 0 ? 15 : 0; };
        QCOMPARE(memtest::runMemoryTest(sdram, plan, run.io), 128 + 15);
        QCOMPARE(QString::fromStdString(run.out.str()),
                 QStringLiteral("memory test: STOPPED, 0 of 0 tests passed (BAR 1 1 KiB, 1 pass "
                                "begun, 0 whole, seed 1); ended by SIGTERM during the device "
                                "test (round 1)\n"));
        QCOMPARE(QString::fromStdString(run.err.str()),
                 QStringLiteral("MemProbe: ended by SIGTERM during the device test (round 1).\n"));
        QCOMPARE(script.count(QStringLiteral("CloseSdram")), 1);
        QCOMPARE(script.calls.last(), QStringLiteral("CloseSdram"));
    }

    void componentThatDoesNotOpenIsExitThree()
    {
        SdramScript script;
        script.openStatus = 0;
        RecordingSdram sdram(script);
        Quiet run;
        QCOMPARE(memtest::runMemoryTest(sdram, memtest::RunPlan{}, run.io),
                 memtest::kExitNotOpened);
        QCOMPARE(script.calls,
                 (QStringList{QStringLiteral("OpenSdram"), QStringLiteral("CloseSdram")}));
        QCOMPARE(QString::fromStdString(run.err.str()),
                 QStringLiteral("MemProbe: the SDRAM did not open.\n"));
    }

    // What the test leaves out of a BAR is said, in the question and the notes: a BAR past
    // the offsets' reach, a tail that is not a whole word, a file shorter than the table.
    void whatIsLeftOutIsSaid_data()
    {
        QTest::addColumn<std::int64_t>("accepted");
        QTest::addColumn<std::uint64_t>("tableBytes");
        QTest::addColumn<std::uint64_t>("fileBytes");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("notes");
        QTest::newRow("8 GiB BAR")
            << std::int64_t{1} << (std::uint64_t{8} << 30) << (std::uint64_t{8} << 30)
            << "2 GiB of the 8 GiB of BAR 1"
            << "MemProbe: BAR 1: only the first 2 GiB of 8 GiB are tested; the SDRAM access "
               "offsets reach no further.\n";
        QTest::newRow("6-byte BAR")
            << std::int64_t{4} << std::uint64_t{6} << std::uint64_t{6}
            << "4 bytes of the 6 bytes of BAR 1"
            << "MemProbe: BAR 1: the last 2 bytes of its 6 bytes are not a whole word and are "
               "not tested.\n";
        QTest::newRow("100-byte file under a 4 KiB table")
            << std::int64_t{100} << std::uint64_t{4096} << std::uint64_t{100}
            << "100 bytes of the 4 KiB of BAR 1"
            << "MemProbe: BAR 1: resource1 reaches 100 bytes of the 4 KiB its resource table "
               "gives; only those are tested.\n";
        QTest::newRow("whole BAR") << std::int64_t{4096} << std::uint64_t{4096}
                                   << std::uint64_t{4096} << "all 4 KiB of BAR 1"
                                   << "";
    }
    void whatIsLeftOutIsSaid()
    {
        QFETCH(std::int64_t, accepted);
        QFETCH(std::uint64_t, tableBytes);
        QFETCH(std::uint64_t, fileBytes);
        QFETCH(QString, question);
        QFETCH(QString, notes);
        SdramScript script;
        // accepted 1: every offset the contract can name.
        script.setOffsetStatus = [accepted](std::int32_t offset) {
            return accepted == 1 || offset < accepted ? 1 : 0;
        };
        RecordingSdram sdram(script);
        Quiet run;
        run.io.barExtent = [&](int) {
            return std::optional<memtest::BarExtent>({tableBytes, fileBytes, "resource1"});
        };
        QString asked;
        run.io.confirm = [&asked](const std::string& what) {
            asked = QString::fromStdString(what);
            return false;
        };
        QCOMPARE(memtest::runMemoryTest(sdram, memtest::RunPlan{}, run.io), memtest::kExitUsage);
        QCOMPARE(asked, question);
        QVERIFY2(QString::fromStdString(run.err.str()).startsWith(notes), run.err.str().c_str());
    }

    // Each round prints the seed it used, and that seed given again repeats that round.
    void eachRoundsSeedRepeatsIt()
    {
        SdramModel model;
        VirtualSdram sdram(model);
        memtest::RunPlan plan;
        plan.tests = {memtest::Test::Patterns};
        plan.passes = 3;
        plan.seed = 40;
        Quiet run;
        QCOMPARE(memtest::runMemoryTest(sdram, plan, run.io), 0);
        const QString out = QString::fromStdString(run.out.str());
        for (int round = 1; round <= 3; ++round)
            QVERIFY2(
                out.contains(QStringLiteral("patterns (round %1) ... pass 4 MiB ").arg(round)) &&
                    out.contains(QStringLiteral("s (seed %1)\n").arg(39 + round)),
                qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("seeds 40 to 42, one a round)")), qPrintable(out));
        const std::vector<std::uint32_t> third(model.memory(1).begin(), model.memory(1).end());

        SdramModel again;
        VirtualSdram sdram2(again);
        plan.passes = 1;
        plan.seed = 42;
        Quiet rerun;
        QCOMPARE(memtest::runMemoryTest(sdram2, plan, rerun.io), 0);
        QVERIFY(std::equal(third.begin(), third.end(), again.memory(1).begin()));
        QCOMPARE(third.at(5), memtest::randomWord(42, 5));
    }

    // Declined: nothing is written, and the component is closed.
    void declinedQuestionWritesNothing()
    {
        SdramScript script;
        script.setOffsetStatus = [](std::int32_t offset) { return offset < 4194304 ? 1 : 0; };
        RecordingSdram sdram(script);
        Quiet run;
        QString asked;
        run.io.confirm = [&asked](const std::string& what) {
            asked = QString::fromStdString(what);
            return false;
        };
        QCOMPARE(memtest::runMemoryTest(sdram, memtest::RunPlan{}, run.io), memtest::kExitUsage);
        QCOMPARE(asked, QStringLiteral("all 4 MiB of BAR 1"));
        QCOMPARE(script.count(QStringLiteral("CloseSdram")), 1);
        for (const QString& call : script.calls)
            QVERIFY2(!call.startsWith(QLatin1String("WriteBlock")), qPrintable(call));
    }
};

QTEST_GUILESS_MAIN(TestMemtestPci)
#include "tst_memtest_pci.moc"
