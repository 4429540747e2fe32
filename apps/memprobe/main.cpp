#include "apps/memprobe/memprobe_command_line.h"
#include "apps/memprobe/memprobe_program.h"
#include "apps/memprobe/memtest_command.h"
#include "apps/memprobe/pci_choice.h"
#include "kits/programkit/program_identity.h"
#include "kits/programkit/qt_messages.h"

#include <QApplication>

#include <csignal>
#include <iostream>
#include <optional>

int main(int argc, char* argv[])
{
    formkit::holdClosedStandardStreams();
    const formkit::ProgramIdentity identity = memProbeIdentity();
    MemProbeOptions options;
    if (const auto outcome = readMemProbeCommandLine(formkit::argumentsOf(argc, argv), &options);
        !outcome.run)
        return formkit::putOut(outcome, identity.name);
    // A reader that went away (`| head`) is an output error, told once at the end after the
    // component was closed in order, not a signal that ends the program inside a block.
    std::signal(SIGPIPE, SIG_IGN);
    // The device list, like the help, needs no display.
    if (options.listPci)
        return formkit::finishStandardOutput(
            identity.name, printPciDevices(formkit::standardOutputStream(), std::cerr));
    if (options.listTests) {
        formkit::standardOutputStream() << memoryTestList(options.listJson);
        return formkit::finishStandardOutput(identity.name, 0);
    }
    // The memory test, too, runs with no window and no display.
    if (options.memtest)
        return runMemtestCommand(options);
    formkit::ApplicationArguments qtArguments(options.qtArguments);
    std::optional<formkit::DisplayOpening> opening(std::in_place, identity.name);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    opening.reset();
    formkit::identifyProgram(QStringLiteral("MemProbe"), QStringLiteral("org.velmora.MemProbe"));
    // The program, its window and its view go before the application does.
    MemProbeProgram::Setup setup;
    setup.ownsProcess = true;
    MemProbeProgram program(options, setup);
    return program.exec();
}
