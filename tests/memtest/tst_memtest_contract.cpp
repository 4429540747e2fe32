// The memory test through the SDRAM contract and through the component's own class: the
// two ways in (GetValue for each word, or the block scanned in place) find the same.

#include "memtest_fixture.h"

#include <QtTest>

using namespace memtestfixture;

class TestMemtestContract : public QObject
{
    Q_OBJECT

private slots:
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
            own.setClock(bench.clock());
            contract.setClock(bench.clock());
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
};

QTEST_GUILESS_MAIN(TestMemtestContract)
#include "tst_memtest_contract.moc"
