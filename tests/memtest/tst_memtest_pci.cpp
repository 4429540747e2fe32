#include "components/pci_sdram/pci_sdram.h"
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
        Quiet run;
        QCOMPARE(memtest::runMemoryTest(sdram, plan, run.io), 0);
        QCOMPARE(QString::fromStdString(run.err.str()), QString());
        QVERIFY(run.out.str().find("memory test: PASS, 8 of 8 tests passed (BAR 0 1 KiB, BAR 1 "
                                   "4 MiB, 1 pass, seed 4242)") != std::string::npos);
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
        QVERIFY2(lines.value(0).startsWith(QStringLiteral("data-bus ... fail 4 B ")),
                 qPrintable(lines.join('\n')));
        QCOMPARE(lines.value(1),
                 QStringLiteral("  WriteBlock failed: error 5: WriteBlock: bus error on BAR 1 of "
                                "0000:03:00.0: the device did not answer (it may have been removed "
                                "or switched off)."));
        QVERIFY(lines.value(2).startsWith(
            QStringLiteral("memory test: FAIL, 0 of 1 tests passed (BAR 1 4 MiB, 1 pass")));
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

    // A signal asks the run to end between two blocks: 128 + N, closed once.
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
        run.io.stopSignal = [&asks] { return ++asks > 2 ? 15 : 0; };
        QCOMPARE(memtest::runMemoryTest(sdram, plan, run.io), 128 + 15);
        QCOMPARE(QString::fromStdString(run.out.str()), QString());
        QVERIFY(run.err.str().find("ended by signal 15 during the device test") !=
                std::string::npos);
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
                 QStringLiteral("MemProbe: the SDRAM did not open (status 0).\n"));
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
