#include "components/virtual_sdram/sdram_fault_table.h"
#include "components/virtual_sdram/sdram_model.h"
#include "components/virtual_sdram/virtual_sdram.h"
#include "engines/memtest/line_diagnosis.h"
#include "engines/memtest/memory_test.h"
#include "engines/memtest/memtest_run.h"

#include <QtTest>

#include <sstream>

Q_DECLARE_METATYPE(SdramFaults)
Q_DECLARE_METATYPE(memtest::Test)

namespace {

using memtest::Test;

SdramFaults dataStuck(int bit, bool high)
{
    SdramFaults f;
    (high ? f.bitsStuckHigh : f.bitsStuckLow) = 1u << bit;
    return f;
}

SdramFaults dataShorted(int a, int b)
{
    SdramFaults f;
    f.shortedBits = std::pair{a, b};
    return f;
}

SdramFaults lineStuck(int line, bool high)
{
    SdramFaults f;
    (high ? f.linesStuckHigh : f.linesStuckLow) = 1u << line;
    return f;
}

SdramFaults linesShorted(int a, int b)
{
    SdramFaults f;
    f.shortedLines = std::pair{a, b};
    return f;
}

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

// An open virtual SDRAM with the given faults, and the tests on one of its BARs.
struct Bench
{
    SdramModel model;
    VirtualSdram sdram{model};

    explicit Bench(const SdramFaults& faults)
    {
        std::int32_t status = 0;
        sdram.OpenSdram(&status);
        model.setFaults(faults);
    }
    memtest::TestResult run(Test test, int bar = 1)
    {
        memtest::MemoryTester tester(sdram, bar,
                                     static_cast<std::uint64_t>(SdramModel::barBytes(bar)));
        tester.setSeed(99);
        return tester.run(test, 1);
    }
};

QStringList diagnoses(const memtest::TestResult& r)
{
    QStringList list;
    for (const std::string& d : r.diagnoses)
        list << QString::fromStdString(d);
    return list;
}

} // namespace

class TestMemoryTest : public QObject
{
    Q_OBJECT

private slots:
    // Each single fault is named, exactly and once, by the test meant for it; the other line
    // test passes; the patterns test fails on it without naming a cause. (The device test
    // misses a short of D0 and D31: no address has bit 31 set.)
    void singleFaultIsNamedByItsTest_data()
    {
        QTest::addColumn<SdramFaults>("faults");
        QTest::addColumn<int>("bar");
        QTest::addColumn<memtest::Test>("meantFor");
        QTest::addColumn<QStringList>("named");
        for (int bit : {0, 4, 17, 31})
            for (bool high : {false, true})
                QTest::addRow("D%d stuck at %d", bit, int(high))
                    << dataStuck(bit, high) << 1 << Test::DataBus
                    << QStringList{
                           QStringLiteral("data line D%1 stuck at %2").arg(bit).arg(int(high))};
        QTest::newRow("D9 and D10 shorted")
            << dataShorted(9, 10) << 1 << Test::DataBus
            << QStringList{QStringLiteral("data lines D9 and D10 shorted")};
        QTest::newRow("D31 and D0 shorted")
            << dataShorted(31, 0) << 1 << Test::DataBus
            << QStringList{QStringLiteral("data lines D0 and D31 shorted")};
        for (int line : {2, 3, 12, 21})
            for (bool high : {false, true})
                QTest::addRow("A%d stuck %s", line, high ? "high" : "low")
                    << lineStuck(line, high) << 1 << Test::AddressBus
                    << QStringList{stuckLineText(line)};
        QTest::newRow("A12 and A13 shorted")
            << linesShorted(12, 13) << 1 << Test::AddressBus
            << QStringList{QStringLiteral(
                   "address lines A12 and A13 shorted: 0x1000 and 0x2000 alias 0x0")};
        QTest::newRow("A2 and A21 shorted")
            << linesShorted(21, 2) << 1 << Test::AddressBus
            << QStringList{
                   QStringLiteral("address lines A2 and A21 shorted: 0x4 and 0x200000 alias 0x0")};
        // BAR 0's 1 KiB has lines A2 to A9 only.
        QTest::newRow("BAR 0: A9 stuck high")
            << lineStuck(9, true) << 0 << Test::AddressBus << QStringList{stuckLineText(9)};
        QTest::newRow("BAR 0: D7 stuck at 1")
            << dataStuck(7, true) << 0 << Test::DataBus
            << QStringList{QStringLiteral("data line D7 stuck at 1")};
    }
    void singleFaultIsNamedByItsTest()
    {
        QFETCH(SdramFaults, faults);
        QFETCH(int, bar);
        QFETCH(memtest::Test, meantFor);
        QFETCH(QStringList, named);
        Bench bench(faults);
        for (Test test : memtest::allTests()) {
            const memtest::TestResult r = bench.run(test, bar);
            QVERIFY2(r.error.empty(), r.error.c_str());
            if (test == meantFor) {
                QCOMPARE(diagnoses(r), named);
                // The diagnosis accounts for everything the test saw.
                QCOMPARE(r.failureCount, std::uint64_t{0});
            } else if (test == Test::DataBus || test == Test::AddressBus) {
                QVERIFY2(r.passed(), qPrintable(diagnoses(r).join(QLatin1Char('|'))));
            } else {
                QVERIFY(diagnoses(r).isEmpty());
                QVERIFY(r.failures.size() <= memtest::kMaxListedFailures);
                if (test == Test::Patterns)
                    QVERIFY(r.failureCount > 0);
            }
        }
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
            if (const auto reason = applyFaultArgument(g.toStdString(), f))
                refused = QString::fromStdString(*reason);
        QCOMPARE(refused, refusal);
        Bench bench(f);
        QCOMPARE(diagnoses(bench.run(Test::DataBus)), named);
    }

    // Two address lines stuck are both named.
    void twoStuckAddressLinesAreBothNamed()
    {
        SdramFaults f;
        QVERIFY(!applyFaultArgument("address-line-stuck=5:0", f));
        QVERIFY(!applyFaultArgument("address-line-stuck=9:1", f));
        Bench bench(f);
        QCOMPARE(diagnoses(bench.run(Test::AddressBus)),
                 (QStringList{stuckLineText(5), stuckLineText(9)}));
    }

    // Through the contract or through the component's own class, the tests make the same
    // calls and find the same.
    void contractAndOwnClassFindTheSame_data()
    {
        QTest::addColumn<SdramFaults>("faults");
        QTest::addColumn<int>("bar");
        QTest::newRow("no fault") << SdramFaults{} << 1;
        QTest::newRow("D4 stuck at 0") << dataStuck(4, false) << 1;
        QTest::newRow("D9 and D10 shorted") << dataShorted(9, 10) << 1;
        QTest::newRow("A12 stuck high") << lineStuck(12, true) << 1;
        QTest::newRow("A12 and A13 shorted") << linesShorted(12, 13) << 1;
        QTest::newRow("BAR 0: A5 stuck low") << lineStuck(5, false) << 0;
        SdramFaults failing;
        failing.getValueFailsAt = 300;
        QTest::newRow("GetValue fails at 300") << failing << 1;
    }

    void contractAndOwnClassFindTheSame()
    {
        QFETCH(SdramFaults, faults);
        QFETCH(int, bar);
        Bench bench(faults);
        const auto bytes = static_cast<std::uint64_t>(SdramModel::barBytes(bar));
        for (Test test : memtest::allTests()) {
            memtest::MemoryTester own(bench.sdram, bar, bytes);
            memtest::MemoryTester contract(static_cast<SdramAccess&>(bench.sdram), bar, bytes);
            own.setSeed(7);
            contract.setSeed(7);
            const memtest::TestResult a = own.run(test, 1);
            const memtest::TestResult b = contract.run(test, 1);
            QCOMPARE(diagnoses(a), diagnoses(b));
            QCOMPARE(a.error, b.error);
            QCOMPARE(a.failureCount, b.failureCount);
            QCOMPARE(a.failures.size(), b.failures.size());
            for (std::size_t i = 0; i < a.failures.size(); ++i) {
                QCOMPARE(a.failures[i].byteAddress, b.failures[i].byteAddress);
                QCOMPARE(a.failures[i].expected, b.failures[i].expected);
                QCOMPARE(a.failures[i].read, b.failures[i].read);
            }
        }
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
            const std::uint32_t rise = memtest::randomWord(seed, first + 1) - start;
            QVERIFY2(rise % 2 == 1, qPrintable(QStringLiteral("run %1").arg(run)));
            // Each pair of runs is drawn anew.
            if (run > 0)
                QVERIFY(start != lastStart || rise != lastRise);
            lastStart = start;
            lastRise = rise;
            for (std::uint64_t k = 0; k < kRun; ++k) {
                const std::uint32_t word = memtest::randomWord(seed, first + k);
                if (word != start + rise * static_cast<std::uint32_t>(k) ||
                    memtest::randomWord(seed, first + kRun + k) != ~word)
                    QFAIL(qPrintable(QStringLiteral("run %1 word %2").arg(run).arg(k)));
            }
        }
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
            QVERIFY2(memtest::wordsRise(words, first, step), qPrintable(QString::number(count)));
            for (std::size_t i = 0; i < count; ++i)
                for (std::uint32_t bit : {0u, 31u}) {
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
        QVERIFY(!applyFaultArgument(fault.toStdString(), f));
        Bench bench(f);
        const memtest::TestResult r = bench.run(Test::DataBus, bar);
        QCOMPARE(QString::fromStdString(r.error), error);
    }

    // A data line wrong in a way no single fault explains is named by nothing.
    void dataDiagnosisNamesNoCauseItCannotProve()
    {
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
        const std::vector<std::uint64_t> probes{0, 0x4, 0x8, 0x10};
        const std::vector<int> lines{-1, 2, 3, 4};
        std::vector<std::uint32_t> cells(8, 0);
        // A2 and A3 both stuck low.
        auto cell = [](std::uint64_t offset) { return (offset & ~std::uint64_t{0xC}) / 4; };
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
        io.out = &out;
        io.err = &err;
        QCOMPARE(memtest::runMemoryTest(bench.sdram, plan, io), memtest::kExitFailed);
        QVERIFY(!bench.model.isOpen());
        const QStringList lines = QString::fromStdString(out.str()).split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("data-bus ... pass 4 bytes 0.00 s"));
        QVERIFY(lines.value(1).startsWith(QStringLiteral("address-bus ... fail 1 KiB ")));
        QCOMPARE(lines.value(2), QStringLiteral("  ") + stuckLineText(5));
        QVERIFY(out.str().find("memory test: FAIL, 1 of 4 tests passed (BAR 0 1 KiB, 1 pass, "
                               "seed 5)") != std::string::npos);
        QCOMPARE(QString::fromStdString(err.str()), QString());
    }
};

QTEST_GUILESS_MAIN(TestMemoryTest)
#include "tst_memory_test.moc"
