// Both programs built in-process as their main builds them, on each board: the window and the
// view beside it, a fatal error at the start, and the window's close ending the program with 0
// and letting every window go with the program (the processes in tests/desktop prove the same
// of main, against a real X server).
#include "message_recorder.h"
#include "program_rig.h"

#include "apps/memprobe/memprobe_command_line.h"
#include "apps/memprobe/memprobe_program.h"
#include "apps/velmora_test_app/board_source.h"
#include "components/pci_board_view/pci_board_view.h"
#include "components/virtual_board/bench/bench_window.h"
#include "fake_card.h"
#include "windows/memprobe_panel/panel1.h"
#include "windows/test_panel/main_panel.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

namespace {

// For "virtual" the list stays empty, and the program takes its bench by default. An absent card's
// path is the real one with the last character replaced by 7, so it is still shaped like a device
// address.
QStringList boardArguments(const QString& board, const FakeCard& card, bool withMap)
{
    QStringList args;
    const QString folder = QString::fromStdString(card.folder.string());
    if (board == QLatin1String("pci") || board == QLatin1String("absent pci")) {
        // The folder's name is a device address; one beside it that is not there.
        args << QStringLiteral("--pci")
             << (board == QLatin1String("pci") ? folder : folder.left(folder.size() - 1) + "7");
        if (withMap)
            args << QStringLiteral("--board-map") << QString::fromStdString(card.writeMap());
    }
    return args;
}

} // namespace

class TestProgramWindows : public QObject
{
    Q_OBJECT

private slots:
    // The companion is given as a class name for inherits(); only the absent card is expected to
    // bring up a message, its fatal error at the start.
    void testAppClosesInOrder_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("companion");
        QTest::addColumn<int>("messages");
        QTest::newRow("virtual") << "virtual"
                                 << "virtualboard::BenchWindow" << 0;
        QTest::newRow("pci") << "pci"
                             << "PciBoardView" << 0;
        QTest::newRow("absent pci") << "absent pci"
                                    << "PciBoardView" << 1;
    }
    void testAppClosesInOrder()
    {
        QFETCH(QString, board);
        QFETCH(QString, companion);
        QFETCH(int, messages);
        FakeCard card;
        MessageRecorder shown;
        TestAppProgram::Setup setup;
        setup.messages = &shown;
        // A QPointer turns null when its widget is destroyed. These two and the recorder are
        // declared outside the block, so they outlive the program and can be examined after it.
        QPointer<QWidget> beside;
        QPointer<QWidget> panel;
        {
            ProgramRig rig(boardArguments(board, card, true), false, std::move(setup));
            QVERIFY2(rig.program(), qPrintable(rig.usageError()));
            rig.pass(1);
            panel = &rig.program()->panel();
            QVERIFY(panel->isVisible());
            beside = rig.program()->board().companion();
            QVERIFY(beside);
            QVERIFY2(beside->inherits(companion.toLatin1()), beside->metaObject()->className());
            // Showing a window takes real time, not the rig's virtual time, so this polls instead
            // of testing once.
            QTRY_VERIFY(beside->isVisible());
            QCOMPARE(int(shown.messages.size()), messages);
            QVERIFY(!rig.program()->endedWith());
            panel->close();
            // pass() has already started the program, so this run() goes on from there and gets
            // the status that the close set.
            QCOMPARE(rig.run(5), std::optional<int>(0));
        }
        // Every window went with the program, before the application.
        QVERIFY(!panel);
        QVERIFY(!beside);
    }

    void memProbeClosesInOrder_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<int>("messages");
        QTest::newRow("virtual") << "virtual" << 0;
        QTest::newRow("pci") << "pci" << 0;
        QTest::newRow("absent pci") << "absent pci" << 1;
    }
    // Built without a rig: the test starts the program, polls with QTRY_VERIFY and calls finish()
    // itself, steps that run() takes in the test above.
    void memProbeClosesInOrder()
    {
        QFETCH(QString, board);
        QFETCH(int, messages);
        FakeCard card;
        MemProbeOptions options;
        QStringList args = boardArguments(board, card, false);
        // The command line reader takes the program's name as the first argument.
        args.prepend(QStringLiteral("MemProbe"));
        QVERIFY(readMemProbeCommandLine(args, &options).run);
        MessageRecorder shown;
        MemProbeProgram::Setup setup;
        setup.messages = &shown;
        QPointer<QWidget> beside;
        QPointer<QWidget> window;
        {
            MemProbeProgram program(options, setup);
            // No value means that the start did not end the program; with the absent card too it
            // runs on, its message recorded.
            QCOMPARE(program.start(), std::nullopt);
            window = &program.window();
            QTRY_VERIFY(program.companion() && program.companion()->isVisible());
            beside = program.companion();
            QVERIFY(window->isVisible());
            QCOMPARE(int(shown.messages.size()), messages);
            window->close();
            // A hidden window is enough to go on; if no status has been set by then, finish() is
            // given 0.
            QTRY_VERIFY(program.endedWith() || !window->isVisible());
            QCOMPARE(program.finish(program.endedWith().value_or(0)), 0);
        }
        QVERIFY(!window);
        QVERIFY(!beside);
    }
};

QTEST_MAIN(TestProgramWindows)
#include "tst_program_windows.moc"
