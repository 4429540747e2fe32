#include "apps/memprobe/composition.h"
#include "apps/memprobe/memprobe_command_line.h"
#include "apps/memprobe/memtest_command.h"
#include "apps/memprobe/pci_choice.h"
#include "components/virtual_sdram/sdram_bench_view.h"
#include "components/virtual_sdram/virtual_sdram_bench.h"
#include "kits/formkit/message_presenter.h"
#include "kits/programkit/placement.h"
#include "kits/programkit/program_identity.h"
#include "kits/programkit/qt_messages.h"
#include "kits/programkit/signal_ending.h"
#include "windows/memprobe_panel/panel1.h"

#include "components/virtual_sdram/sdram_model.h"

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

    VirtualSdramBench virtualSdram;
    virtualSdram.model().setFaults(options.virtualFaults);
    formkit::MessageBoxPresenter messages;
    std::optional<int> ended;
    Panel1Deps deps = panelOnVirtualSdram(virtualSdram, messages, [&ended](int code) {
        ended = code;
        QCoreApplication::exit(code);
    });
    // The view beside the window: what a real device has, else the virtual SDRAM's bench.
    PciChoice pci;
    if (!options.pciDevice.isEmpty()) {
        pci = choosePciDevice(options.pciDevice);
        deps.createSdram = std::move(pci.createSdram);
    }

    panel1 window(std::move(deps));
    formkit::scrollWhenLargerThanScreen(&window);
    formkit::SignalEnding signalEnding(&window);
    window.load();
    // A fatal error during the start-up ends the program before its event loop runs.
    if (ended)
        return *ended;
    window.show();
    if (!options.pciDevice.isEmpty())
        formkit::showBeside(pci.view.get(), &window);
    else
        virtualSdram.showBeside(&window);
    return signalEnding.exitStatus(QApplication::exec());
}
