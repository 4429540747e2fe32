/*
 * Starts the VelmoraTestApp executable once for each table row and compares its exit code and both
 * output streams with what the row expects. The rows are written before the files they refer to
 * exist, so they hold placeholders such as %MAP%. For each row the test makes a new fake card and
 * a set of bad map files beside it, puts the real paths into both the arguments and the expected
 * line, and only then starts the process.
 */
#include "fake_card.h"

#include <QProcess>
#include <QtTest>

#include <fstream>

// VelmoraTestApp's options for a real board, as processes without a display: a command line
// that cannot be used is one line on standard error and exit 2, before any window.
class TestRealBoardCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void refusesWhatCannotBeUsed_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");
        QTest::newRow("--pci alone") << QStringList{"--pci", "%DEVICE%"}
                                     << "VelmoraTestApp: --pci needs --board-map FILE, the card's "
                                        "register map";
        QTest::newRow("--board-map alone")
            << QStringList{"--board-map", "%MAP%"}
            << "VelmoraTestApp: --board-map needs --pci DEVICE, the card it maps";
        // The library path need not exist: the clash between the two options has to be reported
        // before any attempt to load it.
        QTest::newRow("both ways to a board")
            << QStringList{"--pci", "%DEVICE%",       "--board-map",
                           "%MAP%", "--board-driver", "/nonexistent.so"}
            << "VelmoraTestApp: --board-driver and --pci each name the board: give one of them";
        QTest::newRow("a map that is no JSON")
            << QStringList{"--pci", "%DEVICE%", "--board-map", "%NOTJSON%"}
            << "VelmoraTestApp: %NOTJSON%:2: not JSON: 'one' is not a value (column 13)";
        // Opening a FIFO for reading normally blocks until a writer comes, so the file's kind has
        // to be checked without waiting on it.
        QTest::newRow("a map that is a FIFO")
            << QStringList{"--pci", "%DEVICE%", "--board-map", "%FIFO%"}
            << "VelmoraTestApp: %FIFO%: is not a regular file";
        QTest::newRow("a map given as a link to /dev/zero")
            << QStringList{"--pci", "%DEVICE%", "--board-map", "%ZERO%"}
            << "VelmoraTestApp: %ZERO%: is not a regular file";
        // 4095 bytes hold 1023 whole 4-byte words, which end at 1023 * 4 = 4092 = 0xffc. A
        // register at offset 4092 therefore starts just past the last usable word, though three
        // bytes of the file remain.
        QTest::newRow("a register in the last bytes of a BAR of 4095")
            << QStringList{"--pci", "%DEVICE%", "--board-map", "%TAIL%"}
            << "VelmoraTestApp: %TAIL%:15: echoed.offset 0xffc lies outside BAR 0 (4095 bytes, "
               "of which whole words reach 4092 bytes)";
        QTest::newRow("a register outside the card's BAR")
            << QStringList{"--pci", "%DEVICE%", "--board-map", "%OUTSIDE%"}
            << "VelmoraTestApp: %OUTSIDE%:4: led.offset 0x2000 lies outside BAR 0 (4 KiB)";
        QTest::newRow("a map that is not there")
            << QStringList{"--pci", "%DEVICE%", "--board-map", "/nonexistent/board.json"}
            << "VelmoraTestApp: /nonexistent/board.json: cannot be read (No such file or "
               "directory)";
        // The path appears twice because the text after the first colon is the system loader's own
        // message, which names the file again.
        QTest::newRow("a library that is not there")
            << QStringList{"--board-driver", "/nonexistent/libboard.so"}
            << "VelmoraTestApp: the board driver /nonexistent/libboard.so cannot be loaded: "
               "/nonexistent/libboard.so: cannot open shared object file: No such file or "
               "directory";
    }
    void refusesWhatCannotBeUsed()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        FakeCard card;
        const QString map = QString::fromStdString(card.writeMap());
        const QString dir = QString::fromStdString(card.folder.parent_path().string());
        const QString notJson = dir + QStringLiteral("/notjson.json");
        // The stream is a temporary, destroyed at the end of the statement, so the text is flushed
        // and the file closed before the program reads it.
        std::ofstream(notJson.toStdString()) << "{\n  \"format\": one\n}\n";
        const QString outside = dir + QStringLiteral("/outside.json");
        QByteArray text = FakeCard::kMap;
        // replace() changes nothing when the text is not found, so this must match the spelling
        // and spacing in kMap exactly.
        text.replace(R"("offset": "0x10")", R"("offset": "0x2000")");
        std::ofstream(outside.toStdString()) << text.toStdString();
        const QString fifo = dir + QStringLiteral("/fifo.json");
        makeHostile(fifo.toStdString(), HostileFile::Fifo);
        const QString zero = dir + QStringLiteral("/zero.json");
        makeHostile(zero.toStdString(), HostileFile::LinkToZero);
        const QString tail = dir + QStringLiteral("/tail.json");
        text = FakeCard::kMap;
        text.replace(R"("echoed": { "offset": 36 })",
                     R"("echoed": { "offset": 4092, "width": 8 })");
        std::ofstream(tail.toStdString()) << text.toStdString();
        // Must run before the placeholders are replaced, as it finds its row by the %TAIL%
        // argument. The other rows keep the full size: the one for %OUTSIDE% expects BAR 0 to be
        // reported as 4 KiB.
        if (arguments.contains(QStringLiteral("%TAIL%")))
            std::filesystem::resize_file(card.resource(0), 4095);
        const auto placeholders = [&](QString& s) {
            s.replace(QStringLiteral("%DEVICE%"), QString::fromStdString(card.folder.string()))
                .replace(QStringLiteral("%MAP%"), map)
                .replace(QStringLiteral("%NOTJSON%"), notJson)
                .replace(QStringLiteral("%OUTSIDE%"), outside)
                .replace(QStringLiteral("%FIFO%"), fifo)
                .replace(QStringLiteral("%ZERO%"), zero)
                .replace(QStringLiteral("%TAIL%"), tail);
        };
        for (QString& argument : arguments)
            placeholders(argument);
        placeholders(line);

        QProcess program;
        // No display at all: had the program made a window, it could not have started.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too, since an inherited value such as offscreen would let a window
        // be made without a display.
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
            environment.remove(QLatin1String(name));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VELMORA_TEST_APP_PATH), arguments);
        // False if the program did not start or still runs after 20 seconds, so a hang on the FIFO
        // or on endless zeros fails the row.
        QVERIFY(program.waitForFinished(20000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        // The whole stream is compared, so one extra warning from Qt or the loader fails the row.
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), line + QLatin1Char('\n'));
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
    }
};

// Uses no GUI application object, so the test itself also runs without a display.
QTEST_GUILESS_MAIN(TestRealBoardCommandLine)
#include "tst_real_board_command_line.moc"
