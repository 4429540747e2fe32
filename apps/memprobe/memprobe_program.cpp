#include "apps/memprobe/memprobe_program.h"

#include "apps/memprobe/composition.h"
#include "apps/memprobe/pci_choice.h"
#include "components/virtual_sdram/bench/bench_window.h"
#include "components/virtual_sdram/bench/virtual_bench.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "kits/formkit/message_presenter.h"
#include "kits/programkit/placement.h"
#include "kits/programkit/signal_ending.h"
#include "windows/memprobe_panel/panel1.h"

#include <QApplication>

// In the order each needs the one before; let go in the reverse, the window before what it
// reaches and the view last.
struct MemProbeProgram::Parts
{
    MemProbeOptions options;
    Setup setup;
    VirtualSdramBench virtualSdram;
    formkit::MessageBoxPresenter boxes;
    // The view beside the window: what a real device has, else the virtual SDRAM's bench.
    PciChoice pci;
    std::unique_ptr<panel1> window;
    std::unique_ptr<formkit::SignalEnding> signalEnding;
};

MemProbeProgram::MemProbeProgram(const MemProbeOptions& options, Setup setup)
    : m_parts(std::make_unique<Parts>())
{
    Parts& p = *m_parts;
    p.options = options;
    p.setup = setup;
    p.virtualSdram.model().setFaults(options.virtualFaults);
    formkit::MessagePresenter& messages = setup.messages ? *setup.messages : p.boxes;
    Panel1Deps deps = panelOnVirtualSdram(p.virtualSdram, messages, [this](int code) {
        m_endedWith = code;
        QCoreApplication::exit(code);
    });
    if (!options.pciDevice.isEmpty()) {
        p.pci = choosePciDevice(options.pciDevice);
        deps.createSdram = std::move(p.pci.createSdram);
    }
    p.window = std::make_unique<panel1>(std::move(deps));
    formkit::scrollWhenLargerThanScreen(p.window.get());
    if (setup.ownsProcess)
        p.signalEnding = std::make_unique<formkit::SignalEnding>(p.window.get());
}

MemProbeProgram::~MemProbeProgram() = default;

std::optional<int> MemProbeProgram::start()
{
    Parts& p = *m_parts;
    p.window->load();
    // A fatal error during the start-up ends the program before its event loop runs.
    if (m_endedWith)
        return m_endedWith;
    p.window->show();
    if (!p.options.pciDevice.isEmpty())
        formkit::showBeside(p.pci.view.get(), p.window.get());
    else
        p.virtualSdram.showBeside(p.window.get());
    return std::nullopt;
}

int MemProbeProgram::finish(int exitStatus) const
{
    return m_parts->signalEnding ? m_parts->signalEnding->exitStatus(exitStatus) : exitStatus;
}

int MemProbeProgram::exec()
{
    if (const std::optional<int> ended = start())
        return *ended;
    return finish(QApplication::exec());
}

panel1& MemProbeProgram::window()
{
    return *m_parts->window;
}

QWidget* MemProbeProgram::companion() const
{
    if (m_parts->pci.view)
        return m_parts->pci.view.get();
    return m_parts->virtualSdram.view();
}
