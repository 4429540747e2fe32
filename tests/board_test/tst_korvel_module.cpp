// The Korvel window's module, seen from a process that does not link it, as the program
// does not: the chart library loads only when the window first opens, from where the program
// looks for the module, and a module that cannot be loaded leaves the main window going.

#include "fake_serial_port.h"
#include "kits/programkit/placement.h"
#include "message_recorder.h"
#include "panel_controls.h"
#include "recording_board.h"
#include "virtual_time.h"

#include "windows/test_panel/korvel_module.h"
#include "windows/test_panel/main_panel.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

// Both macros come from the build, not from this code, and each must expand to a string literal,
// because QStringLiteral accepts nothing else.
const QString kModule = QStringLiteral(VELMORA_KORVEL_MODULE_PATH);
const QString kProgram = QStringLiteral(VELMORA_TEST_APP_PATH);

// Asks the dynamic loader which shared objects this process has mapped. The match is on part of
// the path, so "libQt6Charts.so" also finds a file such as "/usr/lib/libQt6Charts.so.6", whatever
// its directory or version suffix.
bool processHolds(const char* library)
{
    struct Search
    {
        const char* name;
        bool found = false;
    } search{library};
    // dl_iterate_phdr takes a plain C function pointer, so the lambda may capture nothing and the
    // search travels through the data pointer. Returning 0 keeps the walk going; any other value
    // would end it early.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->name))
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

// The shared library that holds Qt Core, which has no Korvel window in it.
QString qtCorePath()
{
    // dladdr maps an address back to the file it was loaded from, so any function of Qt Core
    // serves as the probe. It returns 0 when no loaded object holds the address.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&qVersion), &info) == 0 || !info.dli_fname)
        return {};
    return QString::fromLocal8Bit(info.dli_fname);
}

// A MainPanel on a recording board, made but not loaded, so the Korvel button is enabled.
struct Rig
{
    // The panel gets raw pointers to messages and time, and its endProgram callback captures this.
    // The member order below matters: log comes before the board that is built from it, and panel
    // comes last, so it is destroyed first, while everything it points to still exists.
    explicit Rig(QStringList places)
    {
        MainPanelDeps deps;
        deps.createDriver = board->factory();
        deps.messages = &messages;
        deps.time = &time;
        deps.serialPort = std::make_unique<FakeSerialPort>(log);
        // Exit codes are recorded instead of ending the process, so a test can check that nothing
        // asked for an exit.
        deps.endProgram = [this](int code) { exitCodes << code; };
        deps.showWindow = formkit::showCentred;
        deps.korvelModulePlaces = std::move(places);
        panel = std::make_unique<MainPanel>(std::move(deps));
        panel->show();
    }

    void clickKorvel() const
    {
        QTest::mouseClick(named<QPushButton>(*panel, "btnKorvel"), Qt::LeftButton);
    }

    VirtualTime time;
    MessageRecorder messages;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<BoardScript> board = BoardScript::create(log);
    QList<int> exitCodes;
    std::unique_ptr<MainPanel> panel;
};

} // namespace

// Qt Test runs the slots in the order they are declared. That matters here:
// windowComesFromTheModuleOnFirstOpen begins by requiring that the chart library is absent from
// this process, so no test placed before it may open the window or load the module. The two tests
// above it look at a child process and at paths.
class TestKorvelModule : public QObject
{
    Q_OBJECT

private slots:
    void programStartsWithoutTheChartLibrary_data()
    {
        // The ".so" ending keeps the rows apart: "libQt6OpenGL.so" does not match
        // "libQt6OpenGLWidgets.so".
        QTest::addColumn<QString>("library");
        QTest::newRow("charts") << "libQt6Charts.so";
        QTest::newRow("OpenGL") << "libQt6OpenGL.so";
        QTest::newRow("OpenGL widgets") << "libQt6OpenGLWidgets.so";
    }
    void programStartsWithoutTheChartLibrary()
    {
        QFETCH(QString, library);
        // The dynamic loader lists every library the program loads at start, then stops.
        QProcess listing;
        // The variable goes into a copy of the environment that is given to the child, so this
        // process and the later tests are not affected by it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        listing.setProcessEnvironment(env);
        listing.start(kProgram, {});
        QVERIFY2(listing.waitForFinished(30000), qPrintable(listing.errorString()));
        const QString loaded = QString::fromLocal8Bit(listing.readAllStandardOutput());
        // This is the control for the next check. Empty or unexpected output would also lack the
        // chart library, so a library that the program must load has to be in the list first.
        QVERIFY2(loaded.contains(QLatin1String("libQt6Widgets.so")), qPrintable(loaded));
        QVERIFY2(!loaded.contains(library), qPrintable(loaded));
    }

    void moduleSitsWhereTheProgramLooks()
    {
        // The first place is relative to the running program; beside the real program it
        // names the module that was built.
        const QString place = korvel::modulePlaces().value(0);
        const QString here = QCoreApplication::applicationDirPath();
        QVERIFY2(place.startsWith(here + QLatin1Char('/')), qPrintable(place));
        // Swaps this test's directory for the program's and keeps the rest of the path. With here
        // "/b/tests" and place "/b/tests/m.so", mid() leaves "/m.so", which is then appended to
        // the program's directory.
        const QString besideProgram = QFileInfo(kProgram).absolutePath() + place.mid(here.size());
        // canonicalFilePath resolves links and ".." parts, so two spellings of the same file
        // compare equal.
        QCOMPARE(QFileInfo(besideProgram).canonicalFilePath(),
                 QFileInfo(kModule).canonicalFilePath());
    }

    void windowComesFromTheModuleOnFirstOpen()
    {
        QVERIFY(!processHolds("libQt6Charts.so"));
        Rig rig({kModule});
        QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
        // Checked again once the main window is on screen, so that the load can be pinned to the
        // click and not to building or showing the panel.
        QVERIFY(!processHolds("libQt6Charts.so"));

        rig.clickKorvel();
        QWidget* korvel = rig.panel->korvelPanel();
        QVERIFY(korvel);
        QVERIFY(processHolds("libQt6Charts.so"));
        // The class is compared by name through the meta-object, because this process does not
        // link KorvelPanel and so cannot qobject_cast to it.
        QVERIFY(korvel->inherits("KorvelPanel"));
        QCOMPARE(korvel->windowTitle(), QStringLiteral("Korvel Analog Board Test"));
        QVERIFY(korvel->isVisible());
        QVERIFY(!rig.panel->isVisible());
        QVERIFY(rig.messages.messages.empty());

        // Closing it reaches the main window through the module's wiring.
        QVERIFY(korvel->close());
        QVERIFY(rig.panel->isVisible());
        rig.clickKorvel();
        // The same pointer shows that closing only hid the window and that the second click reused
        // it instead of creating another.
        QCOMPARE(rig.panel->korvelPanel(), korvel);
        QVERIFY(korvel->isVisible());
        QVERIFY(rig.exitCodes.isEmpty());
    }

    void moduleThatCannotLoadLeavesTheMainWindow_data()
    {
        // An empty place is a marker: the test then writes its own file to try. The reason is text
        // that must appear in the message, which for the first two rows is the path or file name
        // that was tried.
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such file") << "/nonexistent/velmora/libvelmora-korvel.so"
                                      << "/nonexistent/velmora/libvelmora-korvel.so";
        QTest::newRow("not a library") << ""
                                       << "libvelmora-korvel.so";
        // Qt Core is a genuine library, so loading succeeds and the failure comes from the missing
        // function.
        QTest::newRow("no entry point")
            << qtCorePath() << "no entry point velmoraCreateKorvelPanel";
    }
    void moduleThatCannotLoadLeavesTheMainWindow()
    {
        QFETCH(QString, place);
        QFETCH(QString, reason);
        // Declared before the rig, so the directory and the file in it outlast the panel that
        // tries to load it.
        QTemporaryDir dir;
        if (place.isEmpty()) {
            QVERIFY(dir.isValid());
            place = dir.filePath(QStringLiteral("libvelmora-korvel.so"));
            // The QFile lives in this inner block, so its destructor flushes and closes the file
            // before the rig tries to load it.
            QFile text(place);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("not a library\n");
        }
        QVERIFY(!place.isEmpty());
        Rig rig({place});
        rig.clickKorvel();
        QVERIFY(!rig.panel->korvelPanel());
        QVERIFY(rig.panel->isVisible());
        QVERIFY(rig.exitCodes.isEmpty());
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("VelmoraTestApp"));
        const QString text = rig.messages.messages[0].text;
        QVERIFY2(text.startsWith(
                     QLatin1String("The Korvel Analog Board Test window cannot be opened: ")),
                 qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));

        // Each click tries again.
        rig.clickKorvel();
        QCOMPARE(rig.messages.messages.size(), std::size_t(2));
        QVERIFY(!rig.panel->korvelPanel());
    }

    void firstPlaceThatHoldsTheModuleServes()
    {
        QObject context;
        QString error;
        int unloaded = 0;
        // The first place does not exist, so a returned panel proves that the search went on to
        // the second. The callback counts the closing of the window, which must be reported
        // exactly once.
        auto panel = korvel::createPanel(
            {QStringLiteral("/nonexistent/libvelmora-korvel.so"), kModule}, &context,
            [&unloaded] { ++unloaded; }, &error);
        QVERIFY2(panel, qPrintable(error));
        panel->show();
        QVERIFY(panel->close());
        QCOMPARE(unloaded, 1);
    }

    void noPlaceSaysSo()
    {
        QObject context;
        QString error;
        // An empty list leaves no load failure to report, so the error has its own text instead of
        // naming a path.
        QVERIFY(!korvel::createPanel(
            {}, &context, [] {}, &error));
        QCOMPARE(error, QStringLiteral("no place is given for it"));
    }
};

QTEST_MAIN(TestKorvelModule)
#include "tst_korvel_module.moc"
