// Through the window, the message presenter standing for the box. --ask-serial: before each
// Run All the panel asks for the board's serial, refuses one its pattern does not take and
// asks again, records the serial in that run's record, and leaves the last result on the
// screen until the next serial is given; a box closed unanswered runs nothing.
// --visual-checks: a wrong answer, or none, fails the stage with its reason.
#include "panel_controls.h"
#include "panel_rig.h"
#include "record_kit.h"

#include <QApplication>
#include <QCheckBox>
#include <QtTest>

namespace {

// The verdict boxes, Pass or Fail, as letters: "PFFPF".
QString verdicts(const MainPanel& p)
{
    QString letters;
    // One letter per pair, in the order verdictPairs gives them. Pass is looked at first, and a
    // pair with neither box ticked gives a dash, so a stage without a verdict stays visible in the
    // string.
    for (const QList<QCheckBox*>& pair : verdictPairs(p))
        letters += pair[0]->isChecked()   ? QLatin1Char('P')
                   : pair[1]->isChecked() ? QLatin1Char('F')
                                          : QLatin1Char('-');
    return letters;
}

// The port's reply to whatever is written to it: the same bytes, as a working loopback would send
// them, so the serial stage passes in these tests.
QByteArray echo(const QByteArray& written)
{
    return written;
}

// A loaded panel that asks for serials, with a recorder watching. rig comes before kit because the
// kit's clock reads rig.time, which has to exist before the recorder does.
struct SerialPanel
{
    SerialPanel()
    {
        rig.observer = kit.recorder.get();
        rig.askSerial = true;
        // VB- and exactly six digits: "VB-000042" fits, "VB-12" with its two digits does not.
        rig.serialPattern = QStringLiteral("VB-[0-9]{6}");
        rig.load();
        rig.port->reply = echo;
    }
    PanelRig rig;
    RecordKit kit{[this] { return rig.time.elapsed(); }};
};

} // namespace

// Makes the optional usable as a test data column below. It has to stand outside every namespace
// and before the first addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestAskSerial : public QObject
{
    Q_OBJECT

private slots:
    void aMistypedSerialIsRefusedAndTheRightOneRecorded()
    {
        SerialPanel s;
        QStringList typed{QStringLiteral("VB-12"), QStringLiteral("VB-000042")};
        // Each box takes the next entry, so the first is answered with VB-12 and the second with
        // VB-000042. The list is then empty: the panel may ask twice and no more.
        s.rig.messages.answer = [&](const QStringList&) {
            return std::optional<QString>(typed.takeFirst());
        };
        s.rig.click(QStringLiteral("btnRunAll"));
        QCOMPARE(s.rig.messages.asked.size(), std::size_t{2});
        QCOMPARE(s.rig.messages.asked[0].text, QStringLiteral("Scan or type the board's serial:"));
        QCOMPARE(s.rig.messages.texts(),
                 QStringList{QStringLiteral("\"VB-12\" is not a board serial of this station "
                                            "(they match VB-[0-9]{6}). Scan it again.")});
        // Two boxes but one record: the refused serial started no run and left no trace in the
        // records.
        QCOMPARE(s.kit.records().size(), 1);
        QCOMPARE(s.kit.lastRecord().value(QLatin1String("board_serial")).toString(),
                 QStringLiteral("VB-000042"));
        QCOMPARE(s.kit.lastRecord().value(QLatin1String("test")).toString(),
                 QStringLiteral("run_all"));
    }

    void theResultStaysUntilTheNextSerial()
    {
        SerialPanel s;
        s.rig.messages.answer = [](const QStringList&) {
            return std::optional<QString>(QStringLiteral("VB-000042"));
        };
        s.rig.click(QStringLiteral("btnRunAll"));
        // Nobody pressed the button or set the switches: those two failed.
        const QString first = verdicts(*s.rig.panel);
        // The letters stand for LED, button, switches, display and serial, so the two in the
        // middle that need hands are the F's.
        QCOMPARE(first, QStringLiteral("PFFPP"));

        // The next board: while its serial is asked for, the last board's result is shown.
        QString shownWhileAsked;
        // This runs while the box is open, so it sees the window as the operator would between two
        // boards. Looking after the second run would prove nothing, since that run has nobody at
        // the button or the switches either.
        s.rig.messages.answer = [&](const QStringList&) {
            shownWhileAsked = verdicts(*s.rig.panel);
            return std::optional<QString>(QStringLiteral("VB-000043"));
        };
        s.rig.click(QStringLiteral("btnRunAll"));
        QCOMPARE(shownWhileAsked, first);
        const QList<QJsonObject> all = s.kit.records();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].value(QLatin1String("board_serial")).toString(),
                 QStringLiteral("VB-000042"));
        QCOMPARE(all[1].value(QLatin1String("board_serial")).toString(),
                 QStringLiteral("VB-000043"));
    }

    void aBoxClosedUnansweredRunsNothing()
    {
        // A complete run comes first, so that there is a result on the screen which the unanswered
        // box could wrongly clear.
        SerialPanel s;
        s.rig.messages.answer = [](const QStringList&) {
            return std::optional<QString>(QStringLiteral("VB-000042"));
        };
        s.rig.click(QStringLiteral("btnRunAll"));
        const QString before = verdicts(*s.rig.panel);
        // Emptied here so that the check on board calls below sees what the second click did and
        // nothing of the first run.
        s.rig.log->clear();
        s.rig.messages.answer = [](const QStringList&) { return std::optional<QString>(); };
        s.rig.click(QStringLiteral("btnRunAll"));
        QCOMPARE(verdicts(*s.rig.panel), before);
        // The one record is the first run's; the abandoned one writes none, not even as a run that
        // was cut.
        QCOMPARE(s.kit.records().size(), 1);
        QCOMPARE(s.rig.boardCalls(false), QStringList());
        // The operator has to be able to start again after closing the box by mistake.
        QVERIFY(named<QPushButton>(*s.rig.panel, QStringLiteral("btnRunAll"))->isEnabled());
    }
};

// --visual-checks through the window and its records: what the operator answers against what
// the board was told, and the reason a wrong answer gives.
class TestVisualCheckRecords : public QObject
{
    Q_OBJECT

private slots:
    void aWrongAnswerFailsTheStageWithItsReason_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("stage");
        // An empty optional stands for a box closed without an answer, which is different from an
        // answer with no text.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("reason");
        QTest::newRow("LED seen lit") << "btnLED"
                                      << "led" << std::optional<QString>("Lit") << "pass"
                                      << "";
        QTest::newRow("LED seen dark") << "btnLED"
                                       << "led" << std::optional<QString>("Dark") << "fail"
                                       << "operator saw dark, the board was told lit";
        // No answer counts as a fail with a reason of its own, not as a stage that did not run.
        QTest::newRow("LED not answered") << "btnLED"
                                          << "led" << std::optional<QString>() << "fail"
                                          << "the operator gave no answer, the board was told lit";
        QTest::newRow("display read right") << "btn7Seg"
                                            << "display" << std::optional<QString>("88") << "pass"
                                            << "";
        // Spaces around the answer do not count against it: " 88 " passes as 88 does.
        QTest::newRow("display answered with spaces around")
            << "btn7Seg"
            << "display" << std::optional<QString>(" 88 ") << "pass"
            << "";
        // An 8 whose middle segment is dark looks like a 0, so an operator facing that fault would
        // type 80.
        QTest::newRow("display with a segment dark")
            << "btn7Seg"
            << "display" << std::optional<QString>("80") << "fail"
            << "operator saw 80, the board was told 88";
    }
    void aWrongAnswerFailsTheStageWithItsReason()
    {
        QFETCH(QString, button);
        QFETCH(QString, stage);
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, verdict);
        QFETCH(QString, reason);
        PanelRig rig;
        RecordKit kit([&rig] { return rig.time.elapsed(); });
        rig.observer = kit.recorder.get();
        rig.visualChecks = true;
        rig.load();
        rig.messages.answer = [&](const QStringList&) { return answer; };
        rig.click(button);
        // One question for each click, whatever the answer: a wrong or missing one is taken as it
        // is and not asked again, unlike a refused serial.
        QCOMPARE(rig.messages.asked.size(), std::size_t{1});
        const QJsonObject s = RecordKit::stage(kit.lastRecord(), stage);
        QCOMPARE(s.value(QLatin1String("verdict")).toString(), verdict);
        QCOMPARE(s.value(QLatin1String("reason")).toString(), reason);
        // The check is kept as evidence in passed stages too, so "told" is compared for every row.
        const QJsonObject check = s.value(QLatin1String("evidence"))
                                      .toObject()
                                      .value(QLatin1String("operator_check"))
                                      .toObject();
        QCOMPARE(check.value(QLatin1String("told")).toString(),
                 stage == QLatin1String("led") ? QStringLiteral("lit") : QStringLiteral("88"));
        // The window's own verdict agrees.
        const QList<QCheckBox*> pair = controlGroup<QCheckBox>(
            *rig.panel,
            stage == QLatin1String("led") ? QStringLiteral("chkLED") : QStringLiteral("chk7Seg"));
        // Both boxes are compared, so a pair with both ticked or neither ticked fails here as
        // well.
        QCOMPARE(pair[0]->isChecked(), verdict == QLatin1String("pass"));
        QCOMPARE(pair[1]->isChecked(), verdict == QLatin1String("fail"));
    }

    void withoutTheOptionNothingIsAsked()
    {
        // visualChecks is left as the rig sets it; the LED stage then gets its Pass with no
        // question.
        PanelRig rig;
        rig.load();
        rig.click(QStringLiteral("btnLED"));
        QVERIFY(rig.messages.asked.empty());
        QVERIFY(named<QCheckBox>(*rig.panel, QStringLiteral("chkLED"), 0)->isChecked());
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Two test classes share this program, so it has a main of its own. qExec returns the number
    // of failures; joining them with |= keeps the status non-zero if either class failed, but it
    // is no count: 1 and 1 give 1.
    int status = 0;
    {
        TestAskSerial serial;
        status |= QTest::qExec(&serial, argc, argv);
    }
    {
        TestVisualCheckRecords visual;
        status |= QTest::qExec(&visual, argc, argv);
    }
    return status;
}
#include "tst_ask_serial.moc"
