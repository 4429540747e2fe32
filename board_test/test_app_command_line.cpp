#include "board_test/test_app_command_line.h"

#include "board_test/records/record_options.h"

namespace {

const QString kCom1 = QStringLiteral("com1");
const QString kCom2 = QStringLiteral("com2");

} // namespace

formkit::CommandLine testAppCommandLine(const QList<QCommandLineOption>& composedOptions)
{
    QList<QCommandLineOption> options = {
        {kCom1,
         QStringLiteral("Makes COM1 the real serial device DEVICE, such as /dev/ttyS0 or "
                        "/dev/ttyUSB0; the virtual board's cable starts unplugged from it."),
         QStringLiteral("DEVICE")},
        {kCom2, QStringLiteral("Makes COM2 the real serial device DEVICE, as --com1 does."),
         QStringLiteral("DEVICE")},
    };
    // Test records, read by the records' own code once the command line has been read.
    options += records::recordCommandLineOptions();
    options += composedOptions;
    return formkit::CommandLine(
        {QStringLiteral("VelmoraTestApp"), QStringLiteral(VELMORATESTAPP_VERSION),
         QStringLiteral("Tests a Velmora PCI development board: LED, button, DIP switches, "
                        "display and serial loopback. Runs on the virtual board.")},
        options);
}

TestAppOptions testAppOptions(const formkit::CommandLine& commandLine)
{
    const QCommandLineParser& parser = commandLine.parser();
    TestAppOptions options;
    options.com1Device = parser.value(kCom1);
    options.com2Device = parser.value(kCom2);
    return options;
}
