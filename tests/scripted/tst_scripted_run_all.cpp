// The whole Run All as a CI job runs it on a station with nobody there and no display:
// VelmoraTestApp --run all --virtual-operator, on the system clock, about 35 s. The virtual
// operator answers the prompts, so every stage passes; the seed it was given is printed.
#include "scripted_process.h"

#include <QtTest>

class TestScriptedRunAll : public QObject
{
    Q_OBJECT

private slots:
    void runAllPassesWithNobodyThere()
    {
        ScriptedProcess run({"--run", "all", "--virtual-operator", "--seed", "20261221"});
        QVERIFY(run.finish(120000));
        QVERIFY2(run.exitCode() == 0, qPrintable(run.err().join(QLatin1Char('\n'))));
        QCOMPARE(run.out().size(), 7);
        QCOMPARE(run.out().first(), QStringLiteral("Virtual operator: seed 20261221"));
        const QStringList stages{"LED", "Button", "DIP", "Display", "Serial"};
        for (int i = 0; i < stages.size(); ++i)
            QVERIFY2(run.out()[i + 1].startsWith(stages[i] + QStringLiteral(" ... pass ")),
                     qPrintable(run.out()[i + 1]));
        QVERIFY2(run.out().last().startsWith(QStringLiteral("Summary: 5 passed, 0 failed in ")),
                 qPrintable(run.out().last()));
        QCOMPARE(run.junitCases(), (QStringList{"LED Test: ok", "Button Test: ok", "DIP Test: ok",
                                                "7-Segment Test: ok", "Serial Port Test: ok"}));
        QCOMPARE(run.junitSchemaErrors(), QString());
        QCOMPARE(run.records(), QStringList{"run_all completed: led=pass button=pass dip=pass "
                                            "display=pass serial=pass"});
    }
};

QTEST_GUILESS_MAIN(TestScriptedRunAll)
#include "tst_scripted_run_all.moc"
