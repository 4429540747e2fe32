// The virtual operator at the bench on virtual time: whatever its seed, it answers Run All's
// prompts in time on the bench's board, so a good board passes every stage, twice in a row
// (the second Run All starts with the prompts the first one left); its delays follow the
// seed alone; and with a fault named as on the command line, only that fault's test fails.
#include "bench_rig.h"

#include "virtual_time.h"

#include "apps/velmora_test_app/virtual_operator.h"
#include "components/virtual_board/bench/fault_table.h"

#include <QPushButton>
#include <QtTest>

#include <map>

namespace {

// When the operator's hands moved on the board: the button and the switches, as changes of
// the board seen on the bench.
QList<double> handMoves(BenchRig& rig, VirtualTime& time, quint32 seed)
{
    QList<double> moves;
    bool pressed = rig.board().isButtonPressed();
    int dip = rig.board().dipRegister();
    const QMetaObject::Connection watching =
        QObject::connect(&rig.board(), &virtualboard::BoardModel::changed, &rig.board(), [&] {
            // Eight switches set at once are one move.
            const bool moved =
                rig.board().isButtonPressed() != pressed || rig.board().dipRegister() != dip;
            if (moved && (moves.isEmpty() || moves.last() != time.elapsed()))
                moves << time.elapsed();
            pressed = rig.board().isButtonPressed();
            dip = rig.board().dipRegister();
        });
    VirtualOperator hands(rig.board(), time, seed);
    hands.watch(rig.panel.get());
    QTest::mouseClick(named<QPushButton>(*rig.panel, "btnRunAll"), Qt::LeftButton);
    QObject::disconnect(watching);
    return moves;
}

} // namespace

class TestVirtualOperator : public QObject
{
    Q_OBJECT

private slots:
    void everySeedPassesRunAllTwice_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {0u, 7u, 123456789u, 4294967295u})
            QTest::addRow("seed-%u", seed) << seed;
    }
    void everySeedPassesRunAllTwice()
    {
        QFETCH(quint32, seed);
        VirtualTime time;
        BenchRig rig(time, [&time] { return time.elapsed(); });
        const QStringList allPass(5, QStringLiteral("Pass"));
        for (int round = 0; round < 2; ++round) {
            const QList<double> moves = handMoves(rig, time, seed);
            QCOMPARE(rig.verdicts(), allPass);
            // Press, release, then the switches ON, OFF and ON again; the second time they
            // are ON already.
            QCOMPARE(moves.size(), round == 0 ? 5 : 4);
            QVERIFY(!rig.board().isButtonPressed());
            for (int n = 1; n <= 8; ++n)
                QVERIFY(rig.board().isSwitchOn(n));
        }
        QVERIFY(rig.messages.messages.empty());
        QVERIFY(rig.exitCodes.isEmpty());
    }

    void delaysFollowTheSeedAlone()
    {
        QList<QList<double>> runs;
        for (quint32 seed : {5u, 5u, 6u}) {
            VirtualTime time;
            BenchRig rig(time, [&time] { return time.elapsed(); });
            runs << handMoves(rig, time, seed);
        }
        QCOMPARE(runs[0], runs[1]);
        QVERIFY(runs[0] != runs[2]);
    }

    // The same names as --virtual-fault takes, from the board's fault table; each fails its
    // own test and no other. A fault added to the table without its verdicts pinned fails.
    void namedFaultFailsItsOwnTest_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("verdicts");

        const QString pass = QStringLiteral("Pass");
        const QString fail = QStringLiteral("Fail");
        const QStringList serialFails{pass, pass, pass, pass, fail};
        const std::map<QString, std::pair<QString, QStringList>> pinned{
            {"led-stuck", {"led-stuck", {fail, pass, pass, pass, pass}}},
            {"display-drops-bit", {"display-drops-bit=0:1", {pass, pass, pass, fail, pass}}},
            // Its register reads back right: only the visual checks below see it.
            {"segment-dark", {"segment-dark=1:g", {pass, pass, pass, pass, pass}}},
            {"line-loses", {"line-loses", serialFails}},
            {"line-alters", {"line-alters", serialFails}},
            {"line-adds", {"line-adds", serialFails}},
            {"loopback-never-starts", {"loopback-never-starts", serialFails}},
        };
        for (const QString& form : virtualboard::faultSwitchForms()) {
            const QString name = form.section(u'=', 0, 0);
            // A pulled board ends Run All at its next call, not one test.
            if (name == QLatin1String("pull-board-after"))
                continue;
            const auto found = pinned.find(name);
            if (found == pinned.end())
                QTest::newRow(qPrintable(name)) << form << QStringList{"no verdicts pinned"};
            else
                QTest::newRow(qPrintable(name)) << found->second.first << found->second.second;
        }
    }
    void namedFaultFailsItsOwnTest()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, verdicts);

        VirtualTime time;
        const auto faults = virtualboard::readFaultSwitches({fault});
        QVERIFY2(faults.ok(), qPrintable(faults.problem().text()));
        BenchRig rig(time, [&time] { return time.elapsed(); });
        rig.bench.startWith(faults.value());
        handMoves(rig, time, 3);
        QCOMPARE(rig.verdicts(), verdicts);
    }

    // --visual-checks: the operator reads the LED and the display off the bench's picture. A
    // segment that never lights fails only the display's visual check: its register reads
    // back right.
    void visualChecksReadTheBenchsPicture_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<QString>("displaySaw");
        const QString pass = QStringLiteral("Pass");
        const QString fail = QStringLiteral("Fail");
        QTest::newRow("a good board") << QString() << QStringList(5, pass) << "88";
        QTest::newRow("the right digit's middle segment dark")
            << "segment-dark=1:g" << QStringList{pass, pass, pass, fail, pass} << "80";
        QTest::newRow("the left digit's top-right segment dark: it looks a 6")
            << "segment-dark=0:b" << QStringList{pass, pass, pass, fail, pass} << "68";
        QTest::newRow("the left digit's top segment dark: no glyph at all")
            << "segment-dark=0:a" << QStringList{pass, pass, pass, fail, pass} << "?8";
        QTest::newRow("a stuck LED fails its read-back first")
            << "led-stuck" << QStringList{fail, pass, pass, pass, pass} << "88";
    }
    void visualChecksReadTheBenchsPicture()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, verdicts);
        QFETCH(QString, displaySaw);
        VirtualTime time;
        BenchRig rig(
            time, [&time] { return time.elapsed(); }, nullptr, true);
        if (!fault.isEmpty()) {
            const auto faults = virtualboard::readFaultSwitches({fault});
            QVERIFY2(faults.ok(), qPrintable(faults.problem().text()));
            rig.bench.startWith(faults.value());
        }
        VirtualOperator person(rig.board(), time, 3);
        QStringList answers;
        rig.messages.answer = [&](const QStringList& choices) {
            answers << person.answer(choices);
            return std::optional<QString>(answers.last());
        };
        handMoves(rig, time, 3);
        QCOMPARE(rig.verdicts(), verdicts);
        // Run All's LED test asks twice (on, then off), unless its read-back failed first;
        // the display asks once, when every digit read back right.
        const QStringList led = fault == QLatin1String("led-stuck")
                                    ? QStringList{}
                                    : QStringList{QStringLiteral("Lit"), QStringLiteral("Dark")};
        QCOMPARE(answers, led + QStringList{displaySaw});
        QCOMPARE(rig.board().digit(0), 8);
        QCOMPARE(rig.board().digit(1), 8);
    }
};

QTEST_MAIN(TestVirtualOperator)
#include "tst_virtual_operator.moc"
