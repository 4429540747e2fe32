// The one whole Run All on the system clock: the real panel, the bench's board and its
// serial cable over a real pseudo-terminal in real time, and a quick person at the bench
// window. The fault cases run the same sequence on virtual time; this one shows that the
// parts keep time together when nothing is virtual. It takes about 30 s.
#include "bench_rig.h"

#include "kits/programkit_core/timing.h"

#include <QElapsedTimer>
#include <QtTest>

class TestRunAllRealTime : public QObject
{
    Q_OBJECT

private slots:
    void goodBoardPassesEveryTest()
    {
        formkit::SystemTimeSource time;
        QElapsedTimer clock;
        clock.start();
        BenchRig rig(time, [&clock] { return clock.elapsed() / 1000.0; });
        const QString pass = QStringLiteral("Pass");
        const double length = runAllWithFault(rig, time, {}, {pass, pass, pass, pass, pass});
        qInfo("Run All took %.1f s", length);
    }
};

QTEST_MAIN(TestRunAllRealTime)
#include "tst_run_all_real_time.moc"
