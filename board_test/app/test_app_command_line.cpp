/*
 * Defines the program's command line and reads it into TestAppOptions. The parser is built from
 * the identity and the option list, which joins the two serial device options with the shared
 * record options; readTestAppCommandLine() then reads both groups back.
 */
#include "board_test/app/test_app_command_line.h"

namespace {

const QString kCom1 = QStringLiteral("com1");
const QString kCom2 = QStringLiteral("com2");

QList<QCommandLineOption> testAppOptionList()
{
    QList<QCommandLineOption> options = {
        {kCom1,
         QStringLiteral("Makes COM1 the real serial device DEVICE, such as /dev/ttyS0 or "
                        "/dev/ttyUSB0; the virtual board's cable starts unplugged from it."),
         QStringLiteral("DEVICE")},
        {kCom2, QStringLiteral("Makes COM2 the real serial device DEVICE, as --com1 does."),
         QStringLiteral("DEVICE")},
    };
    options += records::recordCommandLineOptions();
    return options;
}

} // namespace

formkit::ProgramIdentity testAppIdentity()
{
    return {QStringLiteral("VelmoraTestApp"), QStringLiteral(VELMORATESTAPP_VERSION),
            QStringLiteral("Tests a Velmora PCI development board: LED, button, DIP switches, "
                           "display and serial loopback. Runs on the virtual board.")};
}

formkit::CommandLineOutcome readTestAppCommandLine(const QStringList& args, TestAppOptions* options)
{
    formkit::CommandLine commandLine(testAppIdentity(), testAppOptionList());
    const formkit::CommandLineOutcome outcome = commandLine.read(args);
    // Nothing is left to run, so the caller gets the outcome and its options stay untouched.
    if (!outcome.run)
        return outcome;
    const QCommandLineParser& parser = commandLine.parser();
    // Filled apart from *options and moved there at the end, so a usage error in the record
    // options leaves the caller's values as they were.
    TestAppOptions read;
    // An option that was not given reads as an empty string.
    read.com1Device = parser.value(kCom1);
    read.com2Device = parser.value(kCom2);
    if (const QString problem = records::readRecordOptions(parser, &read.records);
        !problem.isEmpty())
        return commandLine.usageError(problem);
    read.qtArguments = commandLine.qtArguments();
    *options = std::move(read);
    return outcome;
}
