// Run All end to end on virtual time: the real panel, the bench's board and its serial cable
// (the UART's pacing and the cable's timers on the same virtual clock), and a quick person
// who answers the panel's prompts through the bench window. Each fault given at the bench
// fails its own test and no other.
#include "bench_rig.h"
#include "components/virtual_board/bench/fault_table.h"

#include "virtual_time.h"

#include <QtTest>

#include <map>

class TestRunAllFaults : public QObject
{
    Q_OBJECT

private slots:
    // Driven from the board's fault table: each fault it names, given at the bench control
    // the table makes for it; a fault added there without its verdicts pinned here fails.
    void runAllWithFault_data()
    {
        // The bench window's control that gives the fault (none for a good board), and the
        // status board afterwards: LED, button, DIP, display, serial.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("verdicts");

        const QString pass = QStringLiteral("Pass");
        const QString fail = QStringLiteral("Fail");
        const QStringList serialFails{pass, pass, pass, pass, fail};
        const std::map<QString, QStringList> pinned{
            {"led-stuck", {fail, pass, pass, pass, pass}},
            {"display-drops-bit", {pass, pass, pass, fail, pass}},
            // Its register reads back right: only a person looking at it sees (--visual-checks).
            {"segment-dark", {pass, pass, pass, pass, pass}},
            {"line-loses", serialFails},
            {"line-alters", serialFails},
            {"line-adds", serialFails},
            {"loopback-never-starts", serialFails},
        };
        QTest::newRow("no-fault") << QString() << QStringList{pass, pass, pass, pass, pass};
        using Kind = virtualboard::FaultControl::Kind;
        for (const virtualboard::FaultRow& row : virtualboard::boardFaultRows()) {
            for (const virtualboard::FaultControl& control : row) {
                for (std::size_t i = 0; i < control.switches.size(); ++i) {
                    const QString name = control.switches[i].name;
                    // A pulled board ends Run All at its next call, not one test:
                    // tst_fault_table and the scripted runs hold what it does.
                    if (name == QLatin1String("pull-board-after"))
                        continue;
                    // The options' first choice is the good line; the faults follow it.
                    const QString bench = control.kind == Kind::Options
                                              ? control.choiceNames.value(qsizetype(i) + 1)
                                              : control.name;
                    const auto found = pinned.find(name);
                    QTest::newRow(qPrintable(name))
                        << bench
                        << (found == pinned.end() ? QStringList{"no verdicts pinned"}
                                                  : found->second);
                }
            }
        }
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
