#include "components/virtual_sdram/bench/fault_table.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "components/virtual_sdram/model/virtual_sdram.h"
#include "engines/memtest/line_diagnosis.h"
#include "engines/memtest/memory_test.h"
#include "engines/memtest/memtest_run.h"
#include "engines/memtest/report.h"
#include "memtest_fixture.h"
#include "recording_sdram.h"
#include "virtual_time.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <map>
#include <sstream>

namespace {

using namespace memtestfixture;

QString hex(std::uint64_t v)
{
    return QStringLiteral("0x%1").arg(v, 0, 16);
}

QString stuckLineText(int line)
{
    const QString offset = hex(std::uint64_t{1} << line);
    return QStringLiteral("address line A%1 (byte offset %2) stuck low or high: %2 aliases 0x0")
        .arg(line)
        .arg(offset);
}

SdramFaults named(const char* argument)
{
    SdramFaults f;
    if (const formkit::Problem problem = applyFaultSwitch(QString::fromUtf8(argument), f);
        problem.found())
        qFatal("%s", qPrintable(problem.text()));
    return f;
}

// What retention names for cells that fade within its 10 s hold, told from the model's own
// choice of fading cells: the bit each loses from the ones written first.
QString fadedText(int bar)
{
    std::uint64_t words = 0;
    std::uint32_t bits = 0;
    std::uint64_t first = 0;
    for (std::size_t w = 0; w < std::size_t(SdramModel::barBytes(bar) / 4); ++w) {
        int bit = 0;
        if (!SdramModel::fades(bar, w, &bit))
            continue;
        if (words++ == 0)
            first = 4 * w;
        bits |= 1u << bit;
    }
    return QString::fromStdString(memtest::detail::fadeDiagnosis(words, 10, bits, first));
}

using Tests = QList<memtest::Test>;

} // namespace

class TestMemoryTest : public QObject
{
    Q_OBJECT

private slots:
    // Each single fault is named, exactly and once, by the test meant for it; the tests it
    // touches may fail without naming a cause; every other test passes. (The device test
    // misses a short of D0 and D31: no address has bit 31 set.) A flickering read is named by
    // whichever test reads it, as transient, and by nothing else.
    void singleFaultIsNamedByItsTest_data()
    {
        QTest::addColumn<SdramFaults>("faults");
        QTest::addColumn<int>("bar");
        QTest::addColumn<memtest::Test>("meantFor");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<Tests>("touched");
        const Tests dataTouched{Test::ByteLanes, Test::Device, Test::Inversions, Test::Patterns,
                                Test::Retention};
        const Tests addressTouched{Test::Device, Test::Inversions, Test::Patterns};
        for (int bit : {0, 4, 17, 31})
            for (bool high : {false, true})
                QTest::addRow("D%d stuck at %d", bit, int(high))
                    << dataStuck(bit, high) << 1 << Test::DataBus
                    << QStringList{QStringLiteral("data line D%1 stuck at %2")
                                       .arg(bit)
                                       .arg(int(high))}
                    << dataTouched;
        QTest::newRow("D9 and D10 shorted")
            << dataShorted(9, 10) << 1 << Test::DataBus
            << QStringList{QStringLiteral("data lines D9 and D10 shorted")} << dataTouched;
        QTest::newRow("D31 and D0 shorted")
            << dataShorted(31, 0) << 1 << Test::DataBus
            << QStringList{QStringLiteral("data lines D0 and D31 shorted")} << dataTouched;
        for (int line : {2, 3, 12, 21})
            for (bool high : {false, true})
                QTest::addRow("A%d stuck %s", line, high ? "high" : "low")
                    << lineStuck(line, high) << 1 << Test::AddressBus
                    << QStringList{stuckLineText(line)} << addressTouched;
        QTest::newRow("A12 and A13 shorted")
            << linesShorted(12, 13) << 1 << Test::AddressBus
            << QStringList{QStringLiteral(
                   "address lines A12 and A13 shorted: 0x1000 and 0x2000 alias 0x0")}
            << addressTouched;
        QTest::newRow("A2 and A21 shorted")
            << linesShorted(21, 2) << 1 << Test::AddressBus
            << QStringList{QStringLiteral(
                   "address lines A2 and A21 shorted: 0x4 and 0x200000 alias 0x0")}
            << addressTouched;
        // BAR 0's 1 KiB has lines A2 to A9 only.
        QTest::newRow("BAR 0: A9 stuck high") << lineStuck(9, true) << 0 << Test::AddressBus
                                              << QStringList{stuckLineText(9)} << addressTouched;
        QTest::newRow("BAR 0: D7 stuck at 1")
            << dataStuck(7, true) << 0 << Test::DataBus
            << QStringList{QStringLiteral("data line D7 stuck at 1")} << dataTouched;
        // Whole-word writes reach a lane whose byte enable narrow writes never raise.
        const char* lanes[] = {"byte lane 0 (D0 to D7)", "byte lane 1 (D8 to D15)",
                               "byte lane 2 (D16 to D23)", "byte lane 3 (D24 to D31)"};
        for (int lane = 0; lane < 4; ++lane)
            QTest::addRow("lane %d ignores narrow writes", lane)
                << named(qPrintable(QStringLiteral("byte-lane-ignores-narrow-writes=%1").arg(lane)))
                << 1 << Test::ByteLanes
                << QStringList{QString::fromLatin1(lanes[lane]) +
                               QStringLiteral(" takes neither byte nor 16-bit writes")}
                << Tests{};
        QTest::newRow("BAR 0: lane 3 ignores narrow writes")
            << named("byte-lane-ignores-narrow-writes=3") << 0 << Test::ByteLanes
            << QStringList{QStringLiteral("byte lane 3 (D24 to D31) takes neither byte nor "
                                          "16-bit writes")}
            << Tests{};
        // Only retention waits: the other tests read what they wrote at once.
        QTest::newRow("cells fade after 5 s") << named("cells-fade-after=5") << 1 << Test::Retention
                                              << QStringList{fadedText(1)} << Tests{};
        // A write to a lower word flips a higher one: every rising block writes the higher one
        // after it, so only a narrow write (one lane of it) and the inversions show it.
        QTest::newRow("writing word 1000 flips word 1001")
            << named("coupled-cells=1000:1001") << 1 << Test::Inversions
            << QStringList{QStringLiteral("coupled cells: writing 0x00000fa0 flips bits "
                                          "0xffffffff of 0x00000fa4")}
            << Tests{Test::ByteLanes};
        QTest::newRow("writing word 2000 flips word 10")
            << named("coupled-cells=2000:10") << 1 << Test::Inversions
            << QStringList{QStringLiteral("coupled cells: writing 0x00001f40 flips bits "
                                          "0xffffffff of 0x00000028")}
            << Tests{Test::ByteLanes, Test::Device, Test::Patterns, Test::Retention};
        // Twenty words apart, the modulo passes write both as marked words: the inversions'
        // blocks must tell them apart, up and down, in one block and across two.
        QTest::newRow("writing word 1000 flips word 1020")
            << named("coupled-cells=1000:1020") << 1 << Test::Inversions
            << QStringList{QStringLiteral("coupled cells: writing 0x00000fa0 flips bits "
                                          "0xffffffff of 0x00000ff0")}
            << Tests{Test::ByteLanes};
        QTest::newRow("writing word 1020 flips word 1000")
            << named("coupled-cells=1020:1000") << 1 << Test::Inversions
            << QStringList{QStringLiteral("coupled cells: writing 0x00000ff0 flips bits "
                                          "0xffffffff of 0x00000fa0")}
            << Tests{Test::ByteLanes, Test::Device, Test::Patterns, Test::Retention};
        QTest::newRow("writing word 40 flips word 40040")
            << named("coupled-cells=40:40040") << 1 << Test::Inversions
            << QStringList{QStringLiteral("coupled cells: writing 0x000000a0 flips bits "
                                          "0xffffffff of 0x000271a0")}
            << Tests{Test::ByteLanes};
        QTest::newRow("writing word 40040 flips word 40")
            << named("coupled-cells=40040:40") << 1 << Test::Inversions
            << QStringList{QStringLiteral("coupled cells: writing 0x000271a0 flips bits "
                                          "0xffffffff of 0x000000a0")}
            << Tests{Test::ByteLanes, Test::Device, Test::Patterns, Test::Retention};
        // Below it, blocks away and not twenty words apart.
        QTest::newRow("writing word 40041 flips word 40")
            << named("coupled-cells=40041:40") << 1 << Test::Inversions
            << QStringList{QStringLiteral("coupled cells: writing 0x000271a4 flips bits "
                                          "0xffffffff of 0x000000a0")}
            << Tests{Test::ByteLanes, Test::Device, Test::Patterns, Test::Retention};
        QTest::newRow("BAR 0: writing word 200 flips word 7")
            << named("coupled-cells=200:7") << 0 << Test::Inversions
            << QStringList{QStringLiteral("coupled cells: writing 0x00000320 flips bits "
                                          "0xffffffff of 0x0000001c")}
            << Tests{Test::ByteLanes, Test::Device, Test::Patterns, Test::Retention};
    }
    void singleFaultIsNamedByItsTest()
    {
        QFETCH(SdramFaults, faults);
        QFETCH(int, bar);
        QFETCH(memtest::Test, meantFor);
        QFETCH(QStringList, named);
        QFETCH(Tests, touched);
        Bench bench(faults);
        for (Test test : memtest::allTests()) {
            const memtest::TestResult r = bench.run(test, bar);
            const QByteArray what = QByteArray(memtest::testName(test).data()) + ": " +
                                    diagnoses(r).join(QLatin1Char('|')).toUtf8() + " " +
                                    QByteArray::number(qulonglong(r.failureCount));
            QVERIFY2(r.error.empty(), r.error.c_str());
            QVERIFY2(r.skipped.empty(), r.skipped.c_str());
            QCOMPARE(r.transientCount, std::uint64_t{0});
            if (test == meantFor) {
                QCOMPARE(diagnoses(r), named);
                // The line diagnoses account for everything their test saw.
                if (test == Test::DataBus || test == Test::AddressBus)
                    QCOMPARE(r.failureCount, std::uint64_t{0});
            } else if (touched.contains(test)) {
                QVERIFY2(diagnoses(r).isEmpty(), what.constData());
                QVERIFY(r.failures.size() <= memtest::kMaxListedFailures);
                if (test == Test::Patterns)
                    QVERIFY(r.failureCount > 0);
            } else {
                QVERIFY2(r.passed(), what.constData());
            }
        }
    }

    // Every fault of the SDRAM's fault table, named as the command line names it, is caught
    // by the memory test meant for it, which passes on the same SDRAM without it. Driven
    // from the table: a fault added there without a row pinned here fails.
    void everyFaultOfTheTableIsCaught_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("bar");
        QTest::addColumn<memtest::Test>("meantFor");

        struct Pinned
        {
            const char* given;
            int bar;
            Test test;
        };
        const std::map<QString, Pinned> pinned{
            {"bar0-refused", {"bar0-refused", 0, Test::DataBus}},
            {"offsets-refused", {"offsets-refused", 1, Test::DataBus}},
            {"getvalue-fails-at", {"getvalue-fails-at=7", 1, Test::Device}},
            {"data-bit-stuck", {"data-bit-stuck=4:1", 1, Test::DataBus}},
            {"data-bits-shorted", {"data-bits-shorted=9:10", 1, Test::DataBus}},
            {"address-line-stuck", {"address-line-stuck=12:0", 1, Test::AddressBus}},
            {"address-lines-shorted", {"address-lines-shorted=12:13", 1, Test::AddressBus}},
            {"byte-lane-ignores-narrow-writes",
             {"byte-lane-ignores-narrow-writes=2", 1, Test::ByteLanes}},
            {"cells-fade-after", {"cells-fade-after=5", 1, Test::Retention}},
            {"coupled-cells", {"coupled-cells=1000:1001", 1, Test::Inversions}},
            {"reads-flicker", {"reads-flicker=1", 1, Test::DataBus}},
        };
        for (const SdramFaultRow& row : sdramFaultTable()) {
            const auto found = pinned.find(row.name);
            if (found == pinned.end())
                QTest::newRow(qPrintable(row.name)) << row.name << -1 << Test::DataBus;
            else
                QTest::newRow(qPrintable(row.name)) << QString::fromLatin1(found->second.given)
                                                    << found->second.bar << found->second.test;
        }
    }
    void everyFaultOfTheTableIsCaught()
    {
        QFETCH(QString, given);
        QFETCH(int, bar);
        QFETCH(memtest::Test, meantFor);
        QVERIFY2(bar >= 0, "no memory test pinned for this fault of the table");
        QVERIFY(Bench(SdramFaults{}).run(meantFor, bar).passed());
        SdramFaults f;
        QCOMPARE(applyFaultSwitch(given, f).text(), QString());
        QVERIFY(f != SdramFaults{});
        const memtest::TestResult r = Bench(f).run(meantFor, bar);
        QVERIFY2(!r.passed(), qPrintable(given));
    }

    // A read that flickers is told from a stored fault by its second read: every failing
    // word of a flicker reads right again, and the test says so and names nothing else; a
    // stuck bit reads wrong twice and is stored.
    void rereadTellsAFlickerFromAStoredFault_data()
    {
        QTest::addColumn<SdramFaults>("faults");
        QTest::addColumn<bool>("flicker");
        QTest::newRow("reads flicker, one in 100000") << named("reads-flicker=100000") << true;
        QTest::newRow("D4 stuck at 0") << dataStuck(4, false) << false;
    }
    void rereadTellsAFlickerFromAStoredFault()
    {
        QFETCH(SdramFaults, faults);
        QFETCH(bool, flicker);
        Bench bench(faults);
        std::uint64_t seen = 0;
        for (Test test : memtest::allTests()) {
            const memtest::TestResult r = bench.run(test);
            // The tests that read millions of words see it; no test names anything else.
            const bool reads = test == Test::Device || test == Test::Inversions ||
                               test == Test::Patterns || test == Test::ByteLanes;
            QVERIFY(r.failureCount > 0 || !reads);
            if (r.failureCount == 0) {
                QVERIFY(r.passed() || !flicker);
                continue;
            }
            seen += r.failureCount;
            for (const memtest::WordFailure& f : r.failures) {
                QCOMPARE(f.transient(), flicker);
                QCOMPARE(f.reread == f.read, !flicker);
            }
            if (flicker) {
                QCOMPARE(r.transientCount, r.failureCount);
                QCOMPARE(diagnoses(r),
                         QStringList{QStringLiteral("reads flicker: %1 of the %1 failing words "
                                                    "read right when read again")
                                         .arg(r.failureCount)});
            } else {
                QCOMPARE(r.transientCount, std::uint64_t{0});
                QVERIFY(diagnoses(r).isEmpty());
            }
        }
        // About one read in 100000 of the millions the three tests make.
        if (flicker)
            QVERIFY2(seen > 10 && seen < 800, qPrintable(QString::number(seen)));
        // The stored words are right all along: the flicker is in the reads. (Retention, the
        // last test, leaves zeros.)
        if (flicker)
            QVERIFY(std::all_of(bench.model.memory(1).begin(), bench.model.memory(1).end(),
                                [](std::uint32_t w) { return w == 0; }));
    }

    // The summary's figures over a small fixture worked out by hand: D4 stuck at 0 under the
    // device test on BAR 0's 256 words. The addresses 4i with bit 4 set fail the first read
    // (i = 4 to 7, 12 to 15, ...: 128 words), the inverses of the others fail the second
    // (i = 0 to 3, 8 to 11, ...: 128 more); every run is 4 words long; only bit 4 is wrong.
    void errorSummaryFiguresOfASmallFixture()
    {
        Bench bench(dataStuck(4, false));
        const memtest::TestResult r = bench.run(Test::Device, 0);
        QCOMPARE(r.failureCount, std::uint64_t{256});
        QCOMPARE(r.lowestFailing, std::uint64_t{0x0});
        QCOMPARE(r.highestFailing, std::uint64_t{0x3fc});
        QCOMPARE(r.bitsInError, 0x10u);
        QCOMPARE(r.longestRun, std::uint64_t{4});
        QCOMPARE(r.transientCount, std::uint64_t{0});
        memtest::RunSummary summary;
        summary.errors.add(r);
        summary.errors.add(bench.run(Test::Patterns, 0));
        // Patterns: solid ones, 0x55555555 (bit 4 set) and half the random words fail on D4.
        QCOMPARE(summary.errors.byTest.size(), std::size_t{2});
        QCOMPARE(summary.errors.byTest[0].first, Test::Device);
        QCOMPARE(summary.errors.byTest[0].second, std::uint64_t{256});
        QCOMPARE(summary.errors.byTest[1].first, Test::Patterns);
        QVERIFY(summary.errors.byTest[1].second >= 2 * 256);
        QCOMPARE(summary.errors.bitsInError, 0x10u);
        // Solid ones fail in every word: a run of the whole BAR.
        QCOMPARE(summary.errors.longestRun, std::uint64_t{256});
        summary.testsRun = 2;
        summary.testsFailed = 2;
        summary.rounds = summary.roundsWhole = 1;
        summary.bars = {{0, 1024, 1024}};
        const QString text = QString::fromStdString(memtest::summaryText(summary));
        QVERIFY2(text.contains(QStringLiteral("\nerrors: %1 failing words (0 transient, %1 "
                                              "stored), lowest 0x00000000, highest 0x000003fc, "
                                              "bits in error 0x00000010, longest run 256 words; "
                                              "by test: device 256, patterns %2\n")
                                   .arg(summary.errors.failingWords)
                                   .arg(summary.errors.byTest[1].second)),
                 qPrintable(text));
        const QJsonObject errors = QJsonDocument::fromJson(memtest::summaryJson(summary).c_str())
                                       .object()
                                       .value("summary")
                                       .toObject()
                                       .value("errors")
                                       .toObject();
        QCOMPARE(errors.value("lowest").toString(), QStringLiteral("0x00000000"));
        QCOMPARE(errors.value("highest").toString(), QStringLiteral("0x000003fc"));
        QCOMPARE(errors.value("bits_in_error").toString(), QStringLiteral("0x00000010"));
        QCOMPARE(errors.value("longest_run").toInt(), 256);
        QCOMPARE(errors.value("by_test").toObject().value("device").toInt(), 256);
    }

    // The virtual SDRAM's narrow writes, as PciSdram's (tst_memtest_pci): one store of its
    // width into its lane of each word; a width that does not fit its lane is refused, told.
    void virtualNarrowWritesReachOnlyTheirBytes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lane");
        QTest::addColumn<std::uint32_t>("word");
        QTest::newRow("byte, lane 0") << 1 << 0 << 0x5A5A5AC3u;
        QTest::newRow("byte, lane 3") << 1 << 3 << 0xC35A5A5Au;
        QTest::newRow("16 bits, lane 2") << 2 << 2 << 0xB2C35A5Au;
        QTest::newRow("16 bits, lane 1") << 2 << 1 << 0u;
        QTest::newRow("3 bytes") << 3 << 0 << 0u;
    }
    void virtualNarrowWritesReachOnlyTheirBytes()
    {
        QFETCH(int, width);
        QFETCH(int, lane);
        QFETCH(std::uint32_t, word);
        Bench bench({});
        QStringList messages;
        bench.sdram.setMessageHandler([&messages](const std::string& msg, const std::string&) {
            messages << QString::fromStdString(msg);
        });
        std::int32_t status = 0;
        bench.sdram.SetIncrement(0);
        bench.sdram.WriteBlock(0x5A5A5A5A, 24, 0, &status);
        bench.sdram.SetOffset(8, &status);
        QVERIFY(!bench.sdram.WriteNarrow(width, lane, 0xB2C3, 3, 2, &status).failed());
        QCoreApplication::processEvents();
        const auto memory = bench.model.memory(1);
        for (std::size_t i = 0; i < 6; ++i)
            QCOMPARE(memory[i], word != 0 && i >= 2 && i < 5 ? word : 0x5A5A5A5Au);
        QCOMPARE(status, word != 0 ? 1 : 0);
        QCOMPARE(messages, word != 0 ? QStringList{}
                                     : QStringList{QStringLiteral("WriteNarrow refused: %1 bytes "
                                                                  "do not fit byte lane %2.")
                                                       .arg(width)
                                                       .arg(lane)});
    }

    // Without narrow writes the byte-lane test does not run, and says why.
    void byteLanesSkippedWithoutNarrowWrites()
    {
        SdramScript script;
        script.setOffsetStatus = [](std::int32_t offset) { return offset < 1024 ? 1 : 0; };
        RecordingSdram sdram(script);
        std::int32_t status = 0;
        sdram.OpenSdram(&status);
        memtest::MemoryTester tester(sdram, 1, 1024);
        const memtest::TestResult r = tester.run(Test::ByteLanes, 1);
        QCOMPARE(QString::fromStdString(r.skipped),
                 QStringLiteral("the SDRAM component has no 8- or 16-bit writes"));
        QVERIFY(r.passed());
        for (const QString& call : script.calls)
            QVERIFY2(!call.startsWith(QLatin1String("WriteBlock")), qPrintable(call));
        memtest::ReportShape shape;
        QCOMPARE(QString::fromStdString(memtest::resultText(r, shape)),
                 QStringLiteral("byte-lanes ... skipped: the SDRAM component has no 8- or 16-bit "
                                "writes\n"));
    }

    // A fault given again is held beside the first where the model can hold both (two stuck
    // lines), else refused as given twice; the first stays as it was.
    void repeatedFaultsAreHeldOrRefused_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("two stuck data lines")
            << QStringList{"data-bit-stuck=4:0", "data-bit-stuck=5:1"} << QString()
            << QStringList{"data line D4 stuck at 0", "data line D5 stuck at 1"};
        QTest::newRow("one line stuck both ways")
            << QStringList{"data-bit-stuck=4:0", "data-bit-stuck=4:1"}
            << "fault \"data-bit-stuck=4:1\": data line D4 cannot be stuck at both 0 and 1"
            << QStringList{"data line D4 stuck at 0"};
        QTest::newRow("two shorts")
            << QStringList{"data-bits-shorted=1:2", "data-bits-shorted=7:8"}
            << "fault \"data-bits-shorted\" given twice: the virtual SDRAM holds one of it; name "
               "it once"
            << QStringList{"data lines D1 and D2 shorted"};
    }
    void repeatedFaultsAreHeldOrRefused()
    {
        QFETCH(QStringList, given);
        QFETCH(QString, refusal);
        QFETCH(QStringList, named);
        SdramFaults f;
        QString refused;
        for (const QString& g : given)
            if (const formkit::Problem reason = applyFaultSwitch(g, f); reason.found())
                refused = reason.text();
        QCOMPARE(refused, refusal);
        Bench bench(f);
        QCOMPARE(diagnoses(bench.run(Test::DataBus)), named);
    }

    // Two address lines stuck are both named.
    void twoStuckAddressLinesAreBothNamed()
    {
        SdramFaults f;
        QVERIFY(!applyFaultSwitch(QStringLiteral("address-line-stuck=5:0"), f).found());
        QVERIFY(!applyFaultSwitch(QStringLiteral("address-line-stuck=9:1"), f).found());
        Bench bench(f);
        QCOMPARE(diagnoses(bench.run(Test::AddressBus)),
                 (QStringList{stuckLineText(5), stuckLineText(9)}));
    }

    // The random words come in runs that the component writes as one block each: a run
    // rises by one odd increment, so D0 changes at every word, and the run after an even one
    // is its inverse, so every data line takes both levels in each pair of runs.
    void randomRunsDriveEveryDataLineBothWays_data()
    {
        QTest::addColumn<std::uint32_t>("seed");
        QTest::addColumn<std::uint64_t>("words");
        QTest::newRow("seed 1, BAR 0") << 1u << std::uint64_t{256};
        QTest::newRow("seed 99, BAR 1") << 99u << std::uint64_t{1048576};
        QTest::newRow("seed 0xFFFFFFFF, BAR 1") << 0xFFFFFFFFu << std::uint64_t{1048576};
    }

    void randomRunsDriveEveryDataLineBothWays()
    {
        QFETCH(std::uint32_t, seed);
        QFETCH(std::uint64_t, words);
        constexpr std::uint64_t kRun = memtest::kRandomRunWords;
        std::uint32_t lastStart = 0;
        std::uint32_t lastRise = 0;
        for (std::uint64_t run = 0; run * kRun < words; run += 2) {
            const std::uint64_t first = run * kRun;
            const std::uint32_t start = memtest::randomWord(seed, first);
            // Unsigned subtraction gives the increment even when the second word has wrapped: from
            // 0xFFFFFFFE to 0x00000001 the rise is 3.
            const std::uint32_t rise = memtest::randomWord(seed, first + 1) - start;
            QVERIFY2(rise % 2 == 1, qPrintable(QStringLiteral("run %1").arg(run)));
            // Each pair of runs is drawn anew.
            if (run > 0)
                QVERIFY(start != lastStart || rise != lastRise);
            lastStart = start;
            lastRise = rise;
            // Word k of the run has to be start + rise * k modulo 2^32, and word k of the next run
            // its inverse. With start 5 and rise 3 the words go 5, 8, 11 and the next run
            // 0xFFFFFFFA, 0xFFFFFFF7, 0xFFFFFFF4.
            for (std::uint64_t k = 0; k < kRun; ++k) {
                const std::uint32_t word = memtest::randomWord(seed, first + k);
                if (word != start + rise * static_cast<std::uint32_t>(k) ||
                    memtest::randomWord(seed, first + kRun + k) != ~word)
                    QFAIL(qPrintable(QStringLiteral("run %1 word %2").arg(run).arg(k)));
            }
        }
        // A run is fixed by its first word and its rise, so one difference in the first two words
        // is enough. At seed 0xFFFFFFFF the addition wraps to 0.
        QVERIFY(memtest::randomWord(seed, 0) != memtest::randomWord(seed + 1, 0) ||
                memtest::randomWord(seed, 1) != memtest::randomWord(seed + 1, 1));
    }

    // The check of a rising block: every length about the vector rounds, and one wrong bit at
    // each word (the first, the last of a lane, of a round, of the tail) found.
    void risingCheckFindsAWrongBitAtEveryWord_data()
    {
        QTest::addColumn<std::uint32_t>("first");
        QTest::addColumn<std::uint32_t>("step");
        QTest::newRow("solid") << 0x55555555u << 0u;
        QTest::newRow("addresses") << 0u << 4u;
        // 0xFFFFFFFC is -4 modulo 2^32, so the words go 0xFFFFFFFF, 0xFFFFFFFB, 0xFFFFFFF7, the
        // inverses of 0, 4 and 8.
        QTest::newRow("inverse addresses, wrapping") << 0xFFFFFFFFu << 0xFFFFFFFCu;
        QTest::newRow("odd step past FFFFFFFF") << 0xFFFFFFF0u << 0x9E3779B9u;
    }
    void risingCheckFindsAWrongBitAtEveryWord()
    {
        QFETCH(std::uint32_t, first);
        QFETCH(std::uint32_t, step);
        for (std::size_t count : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 33}) {
            std::vector<std::uint32_t> words(count);
            for (std::size_t i = 0; i < count; ++i)
                words[i] = first + step * static_cast<std::uint32_t>(i);
            // The right block has to pass first; a check that refused everything would otherwise
            // get through the loop below.
            QVERIFY2(memtest::wordsRise(words, first, step), qPrintable(QString::number(count)));
            for (std::size_t i = 0; i < count; ++i)
                for (std::uint32_t bit : {0u, 31u}) {
                    // Flips one bit; the same XOR after the check puts it back, so the next
                    // position starts from a right block again.
                    words[i] ^= 1u << bit;
                    if (memtest::wordsRise(words, first, step))
                        QFAIL(qPrintable(QStringLiteral("%1 words, bit %2 of word %3")
                                             .arg(count)
                                             .arg(bit)
                                             .arg(i)));
                    words[i] ^= 1u << bit;
                }
        }
    }

    // The check of a modulo pass's block: every length about its rounds of forty words, from
    // a first index on and off the stride, and one wrong bit at each word found.
    void markedCheckFindsAWrongBitAtEveryWord_data()
    {
        QTest::addColumn<quint64>("start");
        QTest::addColumn<quint64>("from");
        QTest::newRow("start 0, from 0") << quint64{0} << quint64{0};
        QTest::newRow("start 0, from 20") << quint64{0} << quint64{20};
        QTest::newRow("start 7, from 13") << quint64{7} << quint64{13};
        QTest::newRow("start 19, from 8219") << quint64{19} << quint64{8219};
    }
    void markedCheckFindsAWrongBitAtEveryWord()
    {
        QFETCH(quint64, start);
        QFETCH(quint64, from);
        const memtest::Marked expected{start, 20, 0x55555555u, 0xAAAAAAAAu};
        for (std::size_t count : {0, 1, 19, 20, 21, 39, 40, 41, 79, 80, 81, 123}) {
            std::vector<std::uint32_t> words(count);
            for (std::size_t i = 0; i < count; ++i)
                words[i] = expected(from + i);
            QVERIFY2(memtest::wordsMarked(words, from, expected),
                     qPrintable(QString::number(count)));
            for (std::size_t i = 0; i < count; ++i)
                for (std::uint32_t bit : {0u, 31u}) {
                    words[i] ^= 1u << bit;
                    if (memtest::wordsMarked(words, from, expected))
                        QFAIL(qPrintable(QStringLiteral("%1 words, bit %2 of word %3")
                                             .arg(count)
                                             .arg(bit)
                                             .arg(i)));
                    words[i] ^= 1u << bit;
                }
            // A marked word where the other belongs, and the other where a marked one does.
            for (std::size_t i = 0; i < count; ++i) {
                words[i] = expected(from + i) == expected.marked ? expected.other : expected.marked;
                QVERIFY2(!memtest::wordsMarked(words, from, expected),
                         qPrintable(QStringLiteral("%1 words, word %2").arg(count).arg(i)));
                words[i] = expected(from + i);
            }
        }
    }

    void faultFreeRunPassesEveryTestOnBothBars()
    {
        Bench bench({});
        for (int bar : {0, 1})
            for (Test test : memtest::allTests()) {
                const memtest::TestResult r = bench.run(test, bar);
                QVERIFY2(r.passed(), r.error.c_str());
                QCOMPARE(r.bar, bar);
            }
    }

    // A stuck bit makes every word fail: 20 of them are listed with their XOR, the rest
    // counted.
    void wordFailuresAreListedTwentyThenCounted()
    {
        Bench bench(dataStuck(4, false));
        const memtest::TestResult r = bench.run(Test::Device, 0);
        QCOMPARE(r.failures.size(), memtest::kMaxListedFailures);
        // Half of BAR 0's 256 words have bit 4 set in their address, the other half in its
        // inverse.
        QCOMPARE(r.failureCount, std::uint64_t{256});
        // The words at 0x0 to 0xC have bit 4 clear in their address and read back right; 0x10 is
        // the first that needs the bit, and without it reads 0x0.
        QCOMPARE(r.failures[0].byteAddress, std::uint64_t{0x10});
        QCOMPARE(r.failures[0].expected, 0x10u);
        QCOMPARE(r.failures[0].read, 0x0u);
    }

    void getValueRefusalEndsTheTestWithItsReason()
    {
        SdramFaults f;
        f.getValueFailsAt = 3;
        Bench bench(f);
        const memtest::TestResult r = bench.run(Test::Device, 0);
        QVERIFY(!r.passed());
        // A refused GetValue ends the test through error alone; callFailed stays false.
        QVERIFY(!r.callFailed);
        QCOMPARE(QString::fromStdString(r.error),
                 QStringLiteral("GetValue refused index 3 of the block of 256 words read at "
                                "byte offset 0x0"));
    }

    void refusedBarAndOffsetsAreReported_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("error");
        QTest::newRow("BAR 0 refused") << "bar0-refused" << 0 << "SelectBar refused BAR 0";
        QTest::newRow("offsets refused")
            << "offsets-refused" << 1 << "SetOffset refused byte offset 0x0";
    }
    void refusedBarAndOffsetsAreReported()
    {
        QFETCH(QString, fault);
        QFETCH(int, bar);
        QFETCH(QString, error);
        SdramFaults f;
        QVERIFY(!applyFaultSwitch(fault, f).found());
        Bench bench(f);
        const memtest::TestResult r = bench.run(Test::DataBus, bar);
        QCOMPARE(QString::fromStdString(r.error), error);
    }

    // A data line wrong in a way no single fault explains is named by nothing.
    void dataDiagnosisNamesNoCauseItCannotProve()
    {
        // Each reading is the word written and the word read. Bit 6 reads 1 for a written 1 among
        // the walking ones, 0 for a written 1 among the walking zeros (0xFFFFFFFE comes back as
        // 0xFFFFFFBE), and 1 for a written 0 in the last reading. So neither level fits, and no
        // second line fails with it as in a short.
        std::vector<memtest::DataReading> readings;
        for (int bit = 0; bit < 32; ++bit) {
            const std::uint32_t one = 1u << bit;
            // Bit 6 reads as written only for the walking ones: neither stuck nor shorted.
            readings.push_back({one, one});
            readings.push_back({~one, bit == 6 ? ~one : ~one & ~(1u << 6)});
        }
        readings.push_back({0u, 1u << 6});
        const memtest::DataDiagnosis found = memtest::diagnoseDataLines(readings);
        QVERIFY(found.diagnoses.empty());
        QCOMPARE(found.explainedBits, 0u);
    }

    // Two stuck lines are two faults, not a short: their offsets together reach the base too.
    void twoStuckLinesAreNotCalledAShort()
    {
        // probes and lines go together by index: -1 marks the base, and 0x4, 0x8 and 0x10 belong
        // to A2, A3 and A4.
        const std::vector<std::uint64_t> probes{0, 0x4, 0x8, 0x10};
        const std::vector<int> lines{-1, 2, 3, 4};
        std::vector<std::uint32_t> cells(8, 0);
        // A2 and A3 both stuck low.
        auto cell = [](std::uint64_t offset) { return (offset & ~std::uint64_t{0xC}) / 4; };
        // Plays the board: background at the offsets, then the marker at one of them, then a read
        // of them in order. The marker comes last, or an alias would overwrite it with background.
        // Marking 0x4 lands in cell 0, so 0x0, 0x4 and 0x8 read the marker, while 0x10 is cell 4
        // and reads background.
        memtest::AddressProbe probe = [&](const std::vector<std::uint64_t>& offsets,
                                          std::size_t marked, std::vector<std::uint32_t>* reads) {
            for (std::uint64_t o : offsets)
                cells[cell(o)] = memtest::kAddressBackground;
            if (marked < offsets.size())
                cells[cell(offsets[marked])] = memtest::kAddressMarker;
            reads->clear();
            for (std::uint64_t o : offsets)
                reads->push_back(cells[cell(o)]);
        };
        // 0x4 and 0x8 both reach the base, as they would with a short. 0xC tells the cases apart:
        // here it reaches cell 0 too, but with A2 and A3 shorted both lines are driven high and it
        // keeps a cell of its own.
        const memtest::AddressDiagnosis found = memtest::diagnoseAddressLines(probes, lines, probe);
        QCOMPARE(found.diagnoses.size(), std::size_t{2});
        QCOMPARE(QString::fromStdString(found.diagnoses[0]), stuckLineText(2));
        QCOMPARE(QString::fromStdString(found.diagnoses[1]), stuckLineText(3));
    }

    void windowIsMeasuredByTheOffsetsItAccepts()
    {
        Bench bench({});
        for (int bar : {0, 1}) {
            std::int32_t status = 0;
            bench.sdram.SelectBar(bar, &status);
            std::uint64_t bytes = 0;
            QVERIFY(!memtest::measureWindow(bench.sdram, &bytes).failed());
            QCOMPARE(bytes, static_cast<std::uint64_t>(SdramModel::barBytes(bar)));
            QCOMPARE(bench.model.acceptedOffset(), std::int64_t{0});
        }
    }

    void runReportsEachTestAndClosesOnce()
    {
        Bench bench(lineStuck(5, false));
        bench.sdram.CloseSdram();
        memtest::RunPlan plan;
        plan.bars = {0};
        plan.seed = 5;
        std::ostringstream out;
        std::ostringstream err;
        memtest::RunIo io;
        io.clock = bench.clock();
        io.out = &out;
        io.err = &err;
        QCOMPARE(memtest::runMemoryTest(bench.sdram, plan, io), memtest::kExitFailed);
        QVERIFY(!bench.model.isOpen());
        const QStringList lines = QString::fromStdString(out.str()).split(QLatin1Char('\n'));
        QVERIFY2(lines.value(0).startsWith(QStringLiteral("data-bus ... pass 4 bytes 0.00 s ")) &&
                     lines.value(0).endsWith(QStringLiteral(" MB/s")),
                 qPrintable(lines.value(0)));
        QVERIFY(lines.value(1).startsWith(QStringLiteral("address-bus ... fail 1 KiB ")));
        QCOMPARE(lines.value(2), QStringLiteral("  ") + stuckLineText(5));
        QVERIFY(out.str().find("memory test: FAIL, 3 of 7 tests passed (BAR 0 1 KiB, 1 pass, "
                               "seed 5)") != std::string::npos);
        QCOMPARE(QString::fromStdString(err.str()), QString());
    }
};

QTEST_GUILESS_MAIN(TestMemoryTest)
#include "tst_memory_test.moc"
