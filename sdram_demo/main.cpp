/*
 * Answers what needs no window, connects panel1 to the virtual SDRAM or a PCI device, and runs the
 * event loop. The command line is read twice: first from argc and argv, before a QApplication
 * exists, then from QApplication::arguments(), from which Qt has taken its own options. The chosen
 * source supplies both the component's factory and the widget shown beside the window.
 */
#include "formkit/message_presenter.h"
#include "formkit/placement.h"
#include "formkit/program_identity.h"
#include "formkit/signal_ending.h"
#include "memprobe_command_line.h"
#include "panel1.h"
#include "pci_choice.h"
#include "sdram_bench_view.h"
#include "sdram_model.h"
#include "virtual_sdram.h"

#include <QApplication>

#include <iostream>
#include <optional>

int main(int argc, char* argv[])
{
    formkit::CommandLine commandLine = memProbeCommandLine();
    if (const auto answered = commandLine.answerBeforeApplication(argc, argv))
        return *answered;
    // The device list, like the help, needs no display.
    if (memProbeOptions(commandLine).listPci)
        return printPciDevices(std::cout, std::cerr);
    QApplication app(argc, argv);
    if (const auto outcome = commandLine.read(QApplication::arguments()); !outcome.run) {
        formkit::putOut(outcome);
        return outcome.exitCode;
    }
    const MemProbeOptions options = memProbeOptions(commandLine);
    formkit::identifyProgram(QStringLiteral("MemProbe"), QStringLiteral("org.velmora.MemProbe"));

    // The model, the presenter and ended are declared before the window because it reaches them by
    // pointer or reference; locals die in reverse order, so they outlive it.
    SdramModel sdramModel;
    formkit::MessageBoxPresenter messages;
    std::optional<int> ended;
    Panel1Deps deps;
    std::unique_ptr<QWidget> bench;
    if (!options.pciDevice.isEmpty()) {
        PciChoice pci = choosePciDevice(options.pciDevice);
        deps.createSdram = std::move(pci.createSdram);
        bench = std::move(pci.view);
    } else {
        deps.createSdram = [&sdramModel] { return std::make_unique<VirtualSdram>(sdramModel); };
        bench = std::make_unique<SdramBenchView>(sdramModel);
    }
    deps.messages = &messages;
    // exit() does nothing while no event loop runs, so the code is also kept in ended for the
    // check after load().
    deps.endProgram = [&ended](int code) {
        ended = code;
        QCoreApplication::exit(code);
    };

    panel1 window(std::move(deps));
    formkit::SignalEnding signalEnding(&window);
    window.load();
    // A fatal error during the start-up ends the program before its event loop runs.
    if (ended)
        return *ended;
    window.show();
    formkit::showBeside(bench.get(), &window);
    return signalEnding.exitStatus(QApplication::exec());
}
