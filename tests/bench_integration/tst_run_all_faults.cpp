// Run All end to end on the system clock: the real panel, the bench's board and its serial
// cable, and a quick person who answers the panel's prompts through the bench window. Each
// fault given at the bench fails its own test and no other. A run takes about 30 s (16 s of
// display steps, 9 s of serial runs), so CTest runs each case as a test of its own.
#include "bench_rig.h"

#include "formkit/timing.h"
#include "virtual_board/serial_cable.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Looks at the panel every 50 ms and does at once what its prompts ask, with the mouse on
// the bench's push-button, the mouse on the switches to set them ON and keys 1 to 8 to set
// them OFF.
class QuickPerson : public QObject
{
public:
    explicit QuickPerson(BenchRig& rig) : m_rig(rig) { lookAgainSoon(); }

private:
    void lookAgainSoon()
    {
        QTimer::singleShot(50, this, [this] {
            look();
            lookAgainSoon();
        });
    }

    void look()
    {
        const MainPanel* panel = m_rig.panel.get();
        if (!panel || panel->isGone())
            return;
        answerButtonPrompt(*panel);
        answerDipPrompt(*panel);
    }

    void answerButtonPrompt(const MainPanel& panel)
    {
        if (panel.lblBtnTest->isHidden()) {
            m_pressedAndReleased = false;
            return;
        }
        const QString says = panel.lblBtnTest->text();
        const bool down = m_rig.board().isButtonPressed();
        if (says == QLatin1String("Press User Button") && !down && !m_pressedAndReleased) {
            m_rig.pressButton();
        } else if (says == QLatin1String("Release Button") && down) {
            m_rig.releaseButton();
            m_pressedAndReleased = true;
        }
    }

    void answerDipPrompt(const MainPanel& panel)
    {
        if (panel.lblDIPTest->isHidden()) {
            m_dipStep = 0;
            return;
        }
        const bool askedOn = panel.lblDIPTest->text() == QLatin1String("Set all switches ON");
        // ON, then OFF once the prompt asks for it, then ON again.
        if ((m_dipStep == 0 || m_dipStep == 2) == askedOn && m_dipStep < 3) {
            for (int n = 1; n <= 8; ++n) {
                if (m_rig.board().isSwitchOn(n) == askedOn)
                    continue;
                askedOn ? m_rig.clickSwitch(n) : m_rig.typeSwitch(n);
            }
            ++m_dipStep;
        }
    }

    BenchRig& m_rig;
    bool m_pressedAndReleased = false;
    int m_dipStep = 0;
};

} // namespace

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

        formkit::SystemTimeSource time;
        QElapsedTimer clock;
        clock.start();
        BenchRig rig(time, [&clock] { return clock.elapsed() / 1000.0; });
        QVERIFY(rig.panel->boardOpen != 0);
        if (fault.startsWith(QLatin1String("chk")))
            rig.clickBenchBox(fault);
        else if (!fault.isEmpty())
            rig.clickBench(fault);
        QuickPerson person(rig);

        const qint64 started = clock.elapsed();
        QTest::mouseClick(rig.panel->btnRunAll, Qt::LeftButton);
        qInfo("Run All took %.1f s", (clock.elapsed() - started) / 1000.0);

        QCOMPARE(rig.verdicts(), verdicts);
        const bool serialPassed = verdicts.last() == QLatin1String("Pass");
        QCOMPARE(rig.panel->shpSerialStatus->fillColor(),
                 serialPassed ? formkit::rgb(0, 255, 0) : formkit::rgb(255, 0, 0));
        QVERIFY(rig.panel->shpSerialStatus->isSolid());
        QCOMPARE(rig.panel->lblSerialStatus->text(), QStringLiteral("Test Complete"));
        QVERIFY(rig.panel->btnRunAll->isEnabled());
        QVERIFY(!rig.panel->MSComm1->isOpen());
        QVERIFY(rig.messages.messages.empty());
        QVERIFY(rig.exitCodes.isEmpty());
        // The three serial runs each sent the whole message down the cable.
        QCOMPARE(rig.bench.cable().bytesFromPc(), qint64(3 * 256));
    }
};

QTEST_MAIN(TestRunAllFaults)
#include "tst_run_all_faults.moc"
