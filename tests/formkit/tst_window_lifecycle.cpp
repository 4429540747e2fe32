/*
 * Checks when a window's handlers may run, in what order a close or a fatal error ends the window,
 * and how deep handlers may nest. A Rig joins a real widget, a WindowLifecycle and a recorder that
 * stands in for message boxes. Its hooks append short entries such as "drop" or "end(0)" to one
 * log, so a single list comparison proves both which steps ran and their order. Closing the widget
 * enters the lifecycle through closeEvent, handlers enter through run and posted messages through
 * runMessage. The nesting tests need no real clicks: they hold the guard's letEventsIn and call
 * run again from inside.
 */
#include "kits/formkit/window_lifecycle.h"
#include "message_recorder.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QWidget>
#include <QtTest>

#include <functional>

using formkit::HandlerGuard;
using formkit::WindowLifecycle;
using Source = HandlerGuard::Source;

namespace {

// A window whose close runs its lifecycle's close, as both programs' windows do.
class Window final : public QWidget
{
public:
    // Empty until the Rig has built its lifecycle; a close before that is accepted and does
    // nothing more.
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The callback is not given the event, so nothing it does can refuse the close.
        event->accept();
        if (onClose)
            onClose();
    }
};

// A lifecycle on a window, a message recorder and a log of what its hooks did.
struct Rig
{
    // With std::nullopt an ordinary close makes no endProgram call; with a number, that number is
    // what the call receives.
    explicit Rig(std::optional<int> closeExitCode = 0)
    {
        WindowLifecycle::Setup setup;
        setup.window = &window;
        setup.messages = &messages;
        setup.programName = QStringLiteral("Program");
        setup.endProgram = [this](int code) { log << QStringLiteral("end(%1)").arg(code); };
        setup.closeComponent = [this](bool report) {
            log << (report ? QStringLiteral("close(report)") : QStringLiteral("close(quiet)"));
            if (onCloseComponent)
                onCloseComponent();
            // The entry is logged before the throw, so a failing close still appears as
            // close(report). A quiet close does not throw, whatever closeFails says.
            if (report && closeFails)
                throw formkit::ComponentError{5, QStringLiteral("close failed")};
        };
        setup.dropComponent = [this] { log << QStringLiteral("drop"); };
        setup.afterFatalEnd = [this] { log << QStringLiteral("afterFatalEnd"); };
        setup.closeExitCode = closeExitCode;
        setup.onRefused = [this] { log << QStringLiteral("beep"); };
        // The hooks capture this, so the Rig has to stay at the address where it was built.
        life = std::make_unique<WindowLifecycle>(std::move(setup));
        window.onClose = [this] { life->close(); };
        // Keeps the first line of the text only: an error box with its code on line one and the
        // description below is logged as box(Error 5 (0x00000005)).
        messages.onShow = [this](const MessageRecorder::Message& m) {
            log << QStringLiteral("box(%1)").arg(m.text.section(QLatin1Char('\n'), 0, 0));
        };
    }

    // A component message raised now and delivered later by the event loop, as a
    // component on the GUI thread delivers it.
    void postMessage(const QString& text)
    {
        // The queued call runs when events are next processed, after this function has returned,
        // so the text is captured by value. With the window as context object, Qt drops the call
        // if the window is destroyed first.
        QMetaObject::invokeMethod(
            &window,
            [this, text] {
                life->runMessage(
                    [&] { life->showComponentMessageOrUnwind(QStringLiteral("src"), text); });
            },
            Qt::QueuedConnection);
    }

    // Members are destroyed in reverse order, so life goes first, while the window, recorder and
    // log that its hooks refer to still exist. Keep it last.
    Window window;
    MessageRecorder messages;
    QStringList log;
    bool closeFails = false;
    std::function<void()> onCloseComponent;
    std::unique_ptr<WindowLifecycle> life;
};

} // namespace

class TestWindowLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void handlersRunOnlyWhileRunning()
    {
        Rig rig;
        int ran = 0;
        rig.life->run([&] { ++ran; });
        QCOMPARE(ran, 1);
        QCOMPARE(rig.life->state(), WindowLifecycle::State::Running);
        rig.window.close();
        QCOMPARE(rig.life->state(), WindowLifecycle::State::Gone);
        // A gone window refuses even component handlers, which the nesting limit lets through, so
        // the count stays at 1.
        for (const Source source : {Source::User, Source::Timer, Source::Component})
            rig.life->run([&] { ++ran; }, source);
        rig.life->runMessage([&] { ++ran; });
        QCOMPARE(ran, 1);
        QVERIFY_THROWS_EXCEPTION(formkit::Abandoned, rig.life->stillThereOrUnwind());
    }

    void closeEndsInOrderAndOnce()
    {
        Rig rig;
        // A message the component raises in its last call still arrives before it goes.
        rig.onCloseComponent = [&] { rig.postMessage(QStringLiteral("closing")); };
        // The hook posts its message during close(report), and the box must come before "drop":
        // the close has to deliver queued events between those two steps.
        rig.window.close();
        QCOMPARE(rig.log, (QStringList{"close(report)", "box(closing)", "drop", "end(0)"}));
        // Neither a second close nor a release after it may call a hook again, so the log keeps
        // its four entries.
        rig.life->close();
        rig.life->releaseQuietly();
        QCOMPARE(rig.log.size(), 4);
    }

    void closeWithoutAnExitCodeLeavesTheEndToTheEventLoop()
    {
        Rig rig(std::nullopt);
        rig.window.close();
        QCOMPARE(rig.log, (QStringList{"close(report)", "drop"}));
    }

    void closeRequestedFromOutsideGivesItsExitCode()
    {
        Rig rig;
        rig.window.show();
        // The requested code replaces the 0 from the setup, and the widget is hidden as well, not
        // just the component dropped.
        rig.life->requestClose(143);
        QCOMPARE(rig.log, (QStringList{"close(report)", "drop", "end(143)"}));
        QVERIFY(!rig.window.isVisible());
    }

    void failedCloseIsReportedAndEndsWithOne()
    {
        Rig rig;
        rig.closeFails = true;
        // The hook's exception must not escape the close. It becomes a box titled with the program
        // name, the component is still dropped, and the exit code turns from 0 into 1.
        rig.window.close();
        QCOMPARE(rig.log, (QStringList{"close(report)", "box(Error 5 (0x00000005))", "drop",
                                       "afterFatalEnd", "end(1)"}));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("Program"));
    }

    void fatalErrorShowsPendingMessagesFirstThenEndsOnce()
    {
        Rig rig;
        int ran = 0;
        // Still queued when the handler below throws; its box must come before the error's, so the
        // queue is emptied before the error is reported.
        rig.postMessage(QStringLiteral("board removed"));
        rig.life->run([&] {
            // Inside the report a click and a tick find the window ending; a message does not.
            rig.messages.onShow = [&](const MessageRecorder::Message& m) {
                rig.log << QStringLiteral("box(%1)").arg(m.text.section(QLatin1Char('\n'), 0, 0));
                rig.life->run([&] { ++ran; });
                rig.life->run([&] { ++ran; }, Source::Timer);
            };
            throw formkit::ComponentError{19, QStringLiteral("No such device")};
        });
        // The callback ran for two boxes and tried a click and a tick in each, yet none of the
        // four handlers ran.
        QCOMPARE(ran, 0);
        QCOMPARE(rig.log, (QStringList{"box(board removed)", "box(Error 19 (0x00000013))",
                                       "close(quiet)", "drop", "afterFatalEnd", "end(1)"}));
        // A second failure, a close and a late message change nothing.
        rig.life->fail({1, QStringLiteral("again")});
        rig.window.close();
        rig.postMessage(QStringLiteral("late"));
        // Delivers the late message, which reaches runMessage on a gone lifecycle and must show no
        // box.
        QCoreApplication::processEvents();
        QCOMPARE(rig.log.size(), 6);
        QVERIFY(rig.life->gone());
    }

    void messageBoxReturnsIntoAHandlerOnlyWhileRunning_data()
    {
        QTest::addColumn<bool>("closeInside");
        QTest::newRow("window stays") << false;
        QTest::newRow("window closed while the box is open") << true;
    }
    void messageBoxReturnsIntoAHandlerOnlyWhileRunning()
    {
        QFETCH(bool, closeInside);
        Rig rig;
        rig.messages.onShow = [&](const MessageRecorder::Message&) {
            if (closeInside)
                rig.window.close();
        };
        bool after = false;
        // If the window closed under the box, the call unwinds out of the handler instead of
        // returning, so the line after it is skipped; run absorbs that exception.
        rig.life->run([&] {
            rig.life->showMessageOrUnwind(QStringLiteral("t"), QStringLiteral("x"));
            after = true;
        });
        QCOMPARE(after, !closeInside);
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
    }

    void confirmationIsABoxOfTheWindow_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("closeInside");
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true << false << true;
        QTest::newRow("no") << false << false << false;
        QTest::newRow("yes, window closed while the box is open") << true << true << false;
    }
    void confirmationIsABoxOfTheWindow()
    {
        QFETCH(bool, yes);
        QFETCH(bool, closeInside);
        QFETCH(bool, answer);
        Rig rig;
        // No real count is negative, so -1 remaining here would show that the box never opened.
        int nestingWhileOpen = -1;
        rig.messages.onConfirm = [&](const MessageRecorder::Message&) {
            nestingWhileOpen = rig.life->guard().nesting();
            // Set while the question is open, so it is the answer to this same question.
            rig.messages.setNextAnswer(yes);
            if (closeInside)
                rig.window.close();
        };
        // Starts as the opposite of the expected answer, so a confirm that unwound instead of
        // returning would fail the comparison. In the closed-window row it starts true and must
        // come back false, although Yes was chosen.
        bool answered = !answer;
        rig.life->run(
            [&] { answered = rig.life->confirm(QStringLiteral("t"), QStringLiteral("Go?")); });
        QCOMPARE(answered, answer);
        // Counted as every box is, so the nesting limit holds inside it too.
        QCOMPARE(nestingWhileOpen, 1);
        QCOMPARE(rig.life->guard().nesting(), 0);
        QCOMPARE(rig.messages.questions.size(), std::size_t(1));
        QCOMPARE(rig.messages.questions[0].title, QStringLiteral("t"));
        QCOMPARE(rig.messages.questions[0].text, QStringLiteral("Go?"));

        // A window that has gone asks nothing more.
        rig.window.close();
        QVERIFY(!rig.life->confirm(QStringLiteral("t"), QStringLiteral("Again?")));
        QCOMPARE(rig.messages.questions.size(), std::size_t(1));
    }

    void releaseQuietlyIgnoresAFailedClose()
    {
        Rig rig;
        rig.closeFails = true;
        // A quiet release leaves no end entry and shows no box, unlike close(), which reports.
        rig.life->releaseQuietly();
        QCOMPARE(rig.log, (QStringList{"close(quiet)", "drop"}));
        QVERIFY(rig.messages.messages.empty());
    }

    void nestingBeyondTheLimit_data()
    {
        // The source travels as an int, which QFETCH handles without registering the enum.
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<int>("beeps");
        QTest::newRow("click refused with a beep") << int(Source::User) << false << 1;
        QTest::newRow("tick skipped quietly") << int(Source::Timer) << false << 0;
        QTest::newRow("component message shown") << int(Source::Component) << true << 0;
    }
    void nestingBeyondTheLimit()
    {
        QFETCH(int, source);
        QFETCH(bool, runs);
        QFETCH(int, beeps);
        Rig rig;
        HandlerGuard& guard = rig.life->guard();
        // Handlers that each let events in and start one more inside, as clicks into waits do.
        int deepest = 0;
        bool innermostRan = false;
        std::function<void(int)> nest = [&](int depth) {
            deepest = std::max(deepest, depth);
            // Must be held until the scope ends: its destruction lowers the count again, which the
            // check for 0 after the run relies on.
            const auto nesting = guard.letEventsIn();
            // With a limit of 3, depths 0, 1 and 2 would each hold one wait, deepest would be 2,
            // and the handler started from depth 2 would be the one over the limit. That last one
            // carries the source under test.
            if (depth + 1 < guard.maxNesting())
                rig.life->run([&] { nest(depth + 1); });
            else
                rig.life->run([&] { innermostRan = true; }, Source(source));
        };
        rig.life->run([&] { nest(0); });
        QCOMPARE(deepest, HandlerGuard::kMaxNesting - 1);
        QCOMPARE(innermostRan, runs);
        QCOMPARE(rig.log.count(QStringLiteral("beep")), beeps);
        QCOMPARE(guard.nesting(), 0);
        // Within the limit again, a click runs.
        bool ran = false;
        rig.life->run([&] { ran = true; });
        QVERIFY(ran);
    }

    void aStormOfNestedClicksStaysBounded()
    {
        Rig rig;
        HandlerGuard& guard = rig.life->guard();
        int running = 0;
        int deepest = 0;
        int attempts = 0;
        // Every handler "waits", and inside its wait the clicks keep coming: without a bound
        // ten thousand of them would nest ten thousand deep.
        std::function<void()> click = [&] {
            ++running;
            deepest = std::max(deepest, running);
            const auto nesting = guard.letEventsIn();
            // The counter is shared by all levels. The innermost handler uses up the remaining
            // attempts, so the outer loops find 10000 reached and end as they unwind.
            while (attempts < 10000) {
                ++attempts;
                rig.life->run(click);
            }
            --running;
        };
        rig.life->run(click);
        QCOMPARE(deepest, HandlerGuard::kMaxNesting);
        // The first click is not an attempt. With a limit of 3, two attempts would run nested and
        // the other 9998 would be refused with a beep.
        QCOMPARE(int(rig.log.count(QStringLiteral("beep"))),
                 10000 - (HandlerGuard::kMaxNesting - 1));
        QCOMPARE(guard.nesting(), 0);
    }
};

QTEST_MAIN(TestWindowLifecycle)
#include "tst_window_lifecycle.moc"
