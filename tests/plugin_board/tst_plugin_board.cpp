/*
 * Runs a board driver that lives in a shared library, first through the driver object alone and at
 * the end underneath the panel. A test loads the library before it makes a TestLibrary, which
 * looks up extra entry points in that same loaded copy to steer the simulated board and to read
 * back a log of the calls that reached it. Messages from the library travel through the event
 * loop, so the tests call processEvents before they expect one. The table-driven test in the
 * middle covers files that the loader has to turn down.
 */
#include "panel_controls.h"
#include "panel_rig.h"

#include "components/plugin_board/plugin_board_driver.h"
#include "kits/formkit/handler_guard.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>

#include <fstream>

namespace {

// The test library's own controls, reached through the handle the loader already holds.
struct TestLibrary
{
    // RTLD_NOLOAD gives a handle only if the library is already in memory, so loadOrDie has to run
    // first. The handle refers to the very copy the driver uses, and so to the same state.
    TestLibrary() : handle(dlopen(TEST_BOARD_LIBRARY, RTLD_NOW | RTLD_NOLOAD))
    {
        if (!handle)
            qFatal("the test library is not loaded: %s", dlerror());
        reset = symbol<void (*)()>("test_board_reset");
        setPresent = symbol<void (*)(std::int32_t)>("test_board_set_present");
        setCreatable = symbol<void (*)(std::int32_t)>("test_board_set_creatable");
        setSwitches = symbol<void (*)(std::int32_t)>("test_board_set_switches");
        failFromNow = symbol<void (*)(std::int32_t)>("test_board_fail_from_now");
        postLateMessage = symbol<void (*)()>("test_board_post_late_message");
        log = symbol<const char* (*)()>("test_board_log");
        // A test makes its TestLibrary before its driver, so the reset comes ahead of the "create"
        // that the log is expected to begin with.
        reset();
    }
    // Gives back the reference that dlopen added. The library stays loaded for as long as the
    // test's shared pointer holds it.
    ~TestLibrary() { dlclose(handle); }
    // F is the function pointer type to return. A missing name ends the whole program, so no null
    // pointer is left to be called later.
    template <class F> F symbol(const char* name)
    {
        void* found = dlsym(handle, name);
        if (!found)
            qFatal("the test library has no %s", name);
        // The detour through an integer is there because C++ leaves a direct cast from an object
        // pointer to a function pointer conditionally supported.
        return reinterpret_cast<F>(reinterpret_cast<std::uintptr_t>(found));
    }
    // The log separates its entries with ';'. Skipping empty parts makes an empty log an empty
    // list, not a list of one empty string, which the last test relies on.
    QStringList calls() const { return QString::fromLatin1(log()).split(';', Qt::SkipEmptyParts); }

    void* handle;
    void (*reset)();
    void (*setPresent)(std::int32_t);
    void (*setCreatable)(std::int32_t);
    void (*setSwitches)(std::int32_t);
    void (*failFromNow)(std::int32_t);
    void (*postLateMessage)();
    const char* (*log)();
};

// Ends the program on failure, because QVERIFY returns without a value and cannot be used in a
// function that has to return one.
std::shared_ptr<BoardDriverLibrary> loadOrDie(const char* path)
{
    std::string error;
    std::shared_ptr<BoardDriverLibrary> library = BoardDriverLibrary::load(path, &error);
    if (!library)
        qFatal("%s", error.c_str());
    return library;
}

// Folds a call's result and its output into one number, so that a single QCOMPARE covers both. A
// failure with code 5 yields -1005; a call that succeeds but writes nothing leaves -99.
std::int32_t yielded(const std::function<CallResult(std::int32_t*)>& call)
{
    std::int32_t value = -99;
    const CallResult result = call(&value);
    return result.failed() ? -1000 - result.code() : value;
}

} // namespace

class TestPluginBoard : public QObject
{
    Q_OBJECT

private slots:
    void callsGoThroughTheLibrary()
    {
        std::shared_ptr<BoardDriverLibrary> library = loadOrDie(TEST_BOARD_LIBRARY);
        TestLibrary lab;
        std::unique_ptr<PluginBoardDriver> driver = PluginBoardDriver::create(library);
        QVERIFY(driver);
        BoardDriver& d = *driver;
        // 1 stands for a board that was found; with setPresent(0) the same call yields 0 in the
        // next test.
        QCOMPARE(yielded([&](std::int32_t* s) { return d.OpenBoard(s); }), 1);
        QCOMPARE(yielded([&](std::int32_t* s) { return d.GetLed(s); }), 1);
        QVERIFY(!d.SetLed(0).failed());
        QCOMPARE(yielded([&](std::int32_t* s) { return d.GetLed(s); }), 0);
        QVERIFY(!d.SetSevenSegDigit(1, 11).failed());
        QCOMPARE(yielded([&](std::int32_t* v) { return d.GetSevenSegDigit(1, v); }), 11);
        // The value is set behind the driver's back, so reading 0x5A shows that it comes from the
        // library.
        lab.setSwitches(0x5A);
        QCOMPARE(yielded([&](std::int32_t* v) { return d.GetDipSwitches(v); }), 0x5A);
        QCOMPARE(yielded([&](std::int32_t* v) { return d.GetUserButton(v); }), 1);
        QVERIFY(!d.StartSerialLoopback(28800, 255).failed());
        QCOMPARE(yielded([&](std::int32_t* v) { return d.StopSerialLoopback(v); }), 256);
        QVERIFY(!d.CloseBoard().failed());

        // A failed call carries the library's code and description.
        const CallResult refused = d.SetSevenSegDigit(2, 1);
        QVERIFY(refused.failed());
        QCOMPARE(refused.code(), 22);
        QCOMPARE(QString::fromStdString(refused.description()),
                 QStringLiteral("Invalid argument: digit 2 (the display has digits 0 and 1)"));
        // From here on the library's calls fail with the given code, which turns up again in the
        // description.
        lab.failFromNow(5);
        std::int32_t led = 0;
        const CallResult failed = d.GetLed(&led);
        QCOMPARE(failed.code(), 5);
        QCOMPARE(QString::fromStdString(failed.description()),
                 QStringLiteral("The test library fails (5)"));
        // The driver has to go before the log is read, or "destroy" would be missing from it. The
        // library stays loaded through the shared pointer.
        driver.reset();
        // Reads such as GetLed leave no entry, and neither do the digit calls, so the list is
        // shorter than the calls made above.
        QCOMPARE(lab.calls(),
                 (QStringList{"create", "open_board", "set_led", "start_serial_loopback(28800,255)",
                              "stop_serial_loopback", "close_board", "destroy"}));
    }

    void theLibrarysMessageArrivesAfterTheCall()
    {
        std::shared_ptr<BoardDriverLibrary> library = loadOrDie(TEST_BOARD_LIBRARY);
        TestLibrary lab;
        // An absent card is no failed call: OpenBoard succeeds, yields 0 and explains itself in a
        // message.
        lab.setPresent(0);
        std::unique_ptr<PluginBoardDriver> driver = PluginBoardDriver::create(library);
        QStringList messages;
        driver->setMessageHandler([&](const std::string& msg, const std::string& src) {
            messages << QString::fromStdString(src + ": " + msg);
        });
        QCOMPARE(yielded([&](std::int32_t* s) { return driver->OpenBoard(s); }), 0);
        // The handler must not run inside OpenBoard; the message waits until events are processed.
        QVERIFY(messages.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(messages, QStringList{"Lab driver: No card answers on the lab's bus."});
    }

    // A library that keeps the context after destroy and posts to it: the message is dropped,
    // reaching neither the driver that went (freed memory) nor the one made after it, which
    // may sit at the same address.
    void aMessageAfterDestroyIsDropped()
    {
        std::shared_ptr<BoardDriverLibrary> library = loadOrDie(TEST_BOARD_LIBRARY);
        TestLibrary lab;
        // Each driver gets a list of its own, so a stray message shows which handler it reached.
        // Both lists are declared before the driver whose handler refers to them.
        QStringList gone;
        std::unique_ptr<PluginBoardDriver> driver = PluginBoardDriver::create(library);
        driver->setMessageHandler([&](const std::string& msg, const std::string&) {
            gone << QString::fromStdString(msg);
        });
        driver.reset();
        QStringList next;
        std::unique_ptr<PluginBoardDriver> newer = PluginBoardDriver::create(library);
        QVERIFY(newer);
        newer->setMessageHandler([&](const std::string& msg, const std::string&) {
            next << QString::fromStdString(msg);
        });
        // Posting alone shows nothing yet. A wrong delivery would appear once the events have run,
        // so the lists are checked after that.
        lab.postLateMessage();
        QCoreApplication::processEvents();
        QVERIFY2(gone.isEmpty(), qPrintable(gone.join(';')));
        QVERIFY2(next.isEmpty(), qPrintable(next.join(';')));
        // The newer driver still hears its own messages.
        lab.setPresent(0);
        QCOMPARE(yielded([&](std::int32_t* s) { return newer->OpenBoard(s); }), 0);
        QCoreApplication::processEvents();
        QCOMPARE(next, QStringList{"No card answers on the lab's bus."});
    }

    // %TEXT% stands for a temporary file whose path is unknown while the table is built, and %1 in
    // a message for the row's own path.
    void aLibraryThatCannotBeUsedIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such file")
            << "/nonexistent/libboard.so"
            << "the board driver /nonexistent/libboard.so cannot be loaded: "
               "/nonexistent/libboard.so: cannot open shared object file: No such file or "
               "directory";
        QTest::newRow("not a library")
            << "%TEXT%"
            << "the board driver %TEXT% cannot be loaded: %TEXT%: invalid ELF header";
        QTest::newRow("no entry") << NO_ENTRY_LIBRARY
                                  << "the board driver %1 has no entry velmora_board_driver: %1: "
                                     "undefined symbol: velmora_board_driver";
        QTest::newRow("another interface version")
            << OTHER_VERSION_LIBRARY
            << "the board driver %1 speaks interface version 2; this program speaks version 1";
    }
    void aLibraryThatCannotBeUsedIsRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The stream that writes this file is a temporary, so the file is flushed and closed
        // before the library loader opens it.
        const QString text = dir.filePath(QStringLiteral("notes.so"));
        // Longer than an ELF header, so the loader reads it as one.
        std::ofstream(text.toStdString()) << std::string(256, '#') << "\n";
        // The path is completed first, since the message takes the finished path for its %1.
        path.replace(QStringLiteral("%TEXT%"), text);
        message.replace(QStringLiteral("%TEXT%"), text).replace(QStringLiteral("%1"), path);
        std::string error;
        QVERIFY(!BoardDriverLibrary::load(path.toStdString(), &error));
        QCOMPARE(QString::fromStdString(error), message);
    }

    void thePanelsTestsOnALibrarysBoard()
    {
        std::shared_ptr<BoardDriverLibrary> library = loadOrDie(TEST_BOARD_LIBRARY);
        TestLibrary lab;
        PanelRig rig;
        // The lambda holds its own shared pointer, so the library stays loaded for any driver the
        // rig makes.
        rig.createDriver = [library] { return PluginBoardDriver::create(library); };
        MainPanel& p = rig.make();
        // The port answers with the bytes written to it, as a loopback would.
        rig.port->reply = [](const QByteArray& written) { return written; };
        p.load();
        QCOMPARE(p.state().boardOpen, qint16(-1));
        rig.click(QStringLiteral("btnLED"));
        // Both boxes are checked, so a result that ticks neither or both fails here.
        QVERIFY(named<QCheckBox>(p, "chkLED", 0)->isChecked() &&
                !named<QCheckBox>(p, "chkLED", 1)->isChecked());
        rig.click(QStringLiteral("btn7Seg"));
        QVERIFY(named<QCheckBox>(p, "chk7Seg", 0)->isChecked() &&
                !named<QCheckBox>(p, "chk7Seg", 1)->isChecked());
        rig.click(QStringLiteral("btnSerial"));
        QVERIFY(named<QCheckBox>(p, "chkSerial", 0)->isChecked() &&
                !named<QCheckBox>(p, "chkSerial", 1)->isChecked());
        QVERIFY(lab.calls().contains(QStringLiteral("start_serial_loopback(9600,255)")));
        // A failed call ends the program as every failed call does.
        lab.failFromNow(19);
        // No button is clicked: letting half a second pass on the rig's clock is enough for the
        // panel to make a call, which now fails with 19.
        rig.time.advance(0.5);
        QCOMPARE(rig.exitCodes, QList<int>{1});
        QCOMPARE(rig.messages.messages.size(), std::size_t{1});
        QCOMPARE(rig.messages.messages[0].text,
                 formkit::fatalErrorText({19, QStringLiteral("The test library fails (19)")}));
    }

    void aLibraryThatMakesNoInstanceFailsTheStart()
    {
        std::shared_ptr<BoardDriverLibrary> library = loadOrDie(TEST_BOARD_LIBRARY);
        TestLibrary lab;
        lab.setCreatable(0);
        QVERIFY(!PluginBoardDriver::create(library));
        // The panel reports it as a component that could not be created, and ends.
        PanelRig rig;
        rig.createDriver = [library] { return PluginBoardDriver::create(library); };
        rig.load();
        QCOMPARE(rig.exitCodes, QList<int>{1});
        QCOMPARE(rig.messages.messages.size(), std::size_t{1});
        // Both attempts, the direct one and the panel's, leave the log empty, so a refused
        // creation is followed by no other logged call.
        QCOMPARE(lab.calls(), QStringList());
    }
};

// The panel tests use widgets, so the program needs a full application object and not just a core
// one.
QTEST_MAIN(TestPluginBoard)
#include "tst_plugin_board.moc"
