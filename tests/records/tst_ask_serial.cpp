// --ask-serial through the window: before each Run All the panel asks for the board's serial
// (the message presenter stands for the box), refuses one its pattern does not take and asks
// again, records the serial in that run's record, and leaves the last result on the screen
// until the next serial is given; a box closed unanswered runs nothing.
#include "main_panel_access.h"
#include "panel_rig.h"
#include "record_kit.h"

#include <QCheckBox>
#include <QtTest>

namespace {

// The verdict boxes, Pass or Fail, as letters: "PFFPF".
QString verdicts(const MainPanel& p)
{
    QString letters;
    for (const auto* pair : {&inside(p).chkLED, &inside(p).chkButton, &inside(p).chkDIP,
                             &inside(p).chk7Seg, &inside(p).chkSerial})
        letters += (*pair)[0]->isChecked()   ? QLatin1Char('P')
                   : (*pair)[1]->isChecked() ? QLatin1Char('F')
                                             : QLatin1Char('-');
    return letters;
}

QByteArray echo(const QByteArray& written)
{
    return written;
}

struct SerialPanel
{
    SerialPanel()
    {
        rig.observer = kit.recorder.get();
        rig.askSerial = true;
        rig.serialPattern = QStringLiteral("VB-[0-9]{6}");
        rig.load();
        rig.port->reply = echo;
    }
    PanelRig rig;
    RecordKit kit{[this] { return rig.time.elapsed(); }};
};

} // namespace

class TestAskSerial : public QObject
{
    Q_OBJECT

private slots:
    void aMistypedSerialIsRefusedAndTheRightOneRecorded()
    {
        SerialPanel s;
        QStringList typed{QStringLiteral("VB-12"), QStringLiteral("VB-000042")};
        s.rig.messages.answer = [&](const QStringList&) {
            return std::optional<QString>(typed.takeFirst());
        };
        s.rig.click(QStringLiteral("btnRunAll"));
        QCOMPARE(s.rig.messages.asked.size(), std::size_t{2});
        QCOMPARE(s.rig.messages.asked[0].text, QStringLiteral("Scan or type the board's serial:"));
        QCOMPARE(s.rig.messages.texts(),
                 QStringList{QStringLiteral("\"VB-12\" is not a board serial of this station "
                                            "(they match VB-[0-9]{6}). Scan it again.")});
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
        QCOMPARE(first, QStringLiteral("PFFPP"));

        // The next board: while its serial is asked for, the last board's result is shown.
        QString shownWhileAsked;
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
        SerialPanel s;
        s.rig.messages.answer = [](const QStringList&) {
            return std::optional<QString>(QStringLiteral("VB-000042"));
        };
        s.rig.click(QStringLiteral("btnRunAll"));
        const QString before = verdicts(*s.rig.panel);
        s.rig.log->clear();
        s.rig.messages.answer = [](const QStringList&) { return std::optional<QString>(); };
        s.rig.click(QStringLiteral("btnRunAll"));
        QCOMPARE(verdicts(*s.rig.panel), before);
        QCOMPARE(s.kit.records().size(), 1);
        QCOMPARE(s.rig.boardCalls(false), QStringList());
        QVERIFY(inside(*s.rig.panel).btnRunAll->isEnabled());
    }
};

QTEST_MAIN(TestAskSerial)
#include "tst_ask_serial.moc"
