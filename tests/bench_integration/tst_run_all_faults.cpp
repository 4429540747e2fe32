// Run All end to end on virtual time: the real panel, the bench's board and its serial cable
// (the UART's pacing and the cable's timers on the same virtual clock), and a quick person
// who answers the panel's prompts through the bench window. Each fault given at the bench
// fails its own test and no other.
#include "bench_rig.h"

#include "virtual_time.h"

#include <QtTest>

class TestRunAllFaults : public QObject
{
    Q_OBJECT

private slots:
    void runAllWithFault_data()
    {
        // The bench window's control that gives the fault (none for a good board), and the
        // status board afterwards: LED, button, DIP, display, serial.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("verdicts");

        const QString pass = QStringLiteral("Pass");
        const QString fail = QStringLiteral("Fail");
        QTest::newRow("no-fault") << QString() << QStringList{pass, pass, pass, pass, pass};
        QTest::newRow("led-stuck") << "chkLedStuck" << QStringList{fail, pass, pass, pass, pass};
        QTest::newRow("display-drops-a-bit")
            << "chkDigitDropsBit" << QStringList{pass, pass, pass, fail, pass};
        // Its register reads back right: only a person looking at it sees (--visual-checks).
        QTest::newRow("a-segment-never-lights")
            << "chkSegmentDark" << QStringList{pass, pass, pass, pass, pass};
        QTest::newRow("line-loses-a-byte")
            << "radLineLoses" << QStringList{pass, pass, pass, pass, fail};
        QTest::newRow("line-alters-a-byte")
            << "radLineAlters" << QStringList{pass, pass, pass, pass, fail};
        QTest::newRow("line-adds-a-byte")
            << "radLineAdds" << QStringList{pass, pass, pass, pass, fail};
        QTest::newRow("loopback-never-starts")
            << "chkLoopbackNeverStarts" << QStringList{pass, pass, pass, pass, fail};
    }
    void runAllWithFault()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, verdicts);

        VirtualTime time;
        BenchRig rig(time, [&time] { return time.elapsed(); });
        const double length = ::runAllWithFault(rig, time, fault, verdicts);
        qInfo("Run All took %.2f s of virtual time", length);
    }
};

QTEST_MAIN(TestRunAllFaults)
#include "tst_run_all_faults.moc"
