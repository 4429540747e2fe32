// Reading the two programs' command lines, without starting either.

#include "board_test/test_app_command_line.h"
#include "sdram_demo/memprobe_command_line.h"

#include <QtTest>

namespace {

QStringList withProgram(const QString& program, const QStringList& args)
{
    return QStringList{QStringLiteral("/usr/bin/") + program} + args;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void testAppDevices_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("com1");
        QTest::addColumn<QString>("com2");
        QTest::newRow("no options") << QStringList() << QString() << QString();
        QTest::newRow("--com1") << QStringList{"--com1", "/dev/ttyUSB0"} << "/dev/ttyUSB0"
                                << QString();
        QTest::newRow("--com2=") << QStringList{"--com2=/dev/ttyS1"} << QString() << "/dev/ttyS1";
        QTest::newRow("both") << QStringList{"--com2", "/dev/b", "--com1", "/dev/a"} << "/dev/a"
                              << "/dev/b";
        QTest::newRow("the last one counts")
            << QStringList{"--com1", "/dev/a", "--com1", "/dev/b"} << "/dev/b" << QString();
    }
    void testAppDevices()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, com1);
        QFETCH(QString, com2);
        formkit::CommandLine commandLine = testAppCommandLine();
        const formkit::CommandLineOutcome outcome =
            commandLine.read(withProgram(QStringLiteral("VelmoraTestApp"), args));
        QVERIFY2(outcome.run, qPrintable(outcome.standardError));
        QVERIFY(outcome.standardOutput.isEmpty());
        QVERIFY(outcome.standardError.isEmpty());
        const TestAppOptions options = testAppOptions(commandLine);
        QCOMPARE(options.com1Device, com1);
        QCOMPARE(options.com2Device, com2);
    }

    void answersAndRefusals_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString hint = QStringLiteral("\nTry '%1 --help' for more information.\n");
        QTest::newRow("version") << "VelmoraTestApp" << QStringList{"--version"} << 0
                                 << "VelmoraTestApp 1.8\n"
                                 << QString();
        QTest::newRow("MemProbe version")
            << "MemProbe" << QStringList{"-v"} << 0 << "MemProbe 2.0.1\n"
            << QString();
        QTest::newRow("version wins over a device")
            << "VelmoraTestApp" << QStringList{"--com1", "/dev/a", "--version"} << 0
            << "VelmoraTestApp 1.8\n"
            << QString();
        QTest::newRow("unknown") << "VelmoraTestApp" << QStringList{"--colour"} << 2 << QString()
                                 << "VelmoraTestApp: Unknown option 'colour'." +
                                        hint.arg("VelmoraTestApp");
        // Before the QApplication an unknown option may be Qt's own, so the answer wins there;
        // it does here too.
        QTest::newRow("version beside an unknown option")
            << "MemProbe" << QStringList{"--bogus", "--version"} << 0 << "MemProbe 2.0.1\n"
            << QString();
        QTest::newRow("positional")
            << "MemProbe" << QStringList{"dump.txt"} << 2 << QString()
            << "MemProbe: Unexpected argument 'dump.txt'." + hint.arg("MemProbe");
        QTest::newRow("value missing")
            << "VelmoraTestApp" << QStringList{"--com2"} << 2 << QString()
            << "VelmoraTestApp: Missing value after '--com2'." + hint.arg("VelmoraTestApp");
        QTest::newRow("value empty")
            << "VelmoraTestApp" << QStringList{"--com1="} << 2 << QString()
            << "VelmoraTestApp: The option 'com1' needs a value." + hint.arg("VelmoraTestApp");
    }
    void answersAndRefusals()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        formkit::CommandLine commandLine =
            program == QLatin1String("MemProbe") ? memProbeCommandLine() : testAppCommandLine();
        const formkit::CommandLineOutcome outcome = commandLine.read(withProgram(program, args));
        QVERIFY(!outcome.run);
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.standardOutput, out);
        QCOMPARE(outcome.standardError, err);
    }

    void helpNamesTheProgramNotItsPath()
    {
        formkit::CommandLine commandLine = testAppCommandLine();
        const formkit::CommandLineOutcome outcome =
            commandLine.read(withProgram(QStringLiteral("VelmoraTestApp"), {"-h"}));
        QVERIFY(!outcome.run);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(
            outcome.standardOutput.startsWith(QLatin1String("Usage: VelmoraTestApp [options]\n")));
        QVERIFY(!outcome.standardOutput.contains(QLatin1String("/usr/bin")));
        QVERIFY(outcome.standardError.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
