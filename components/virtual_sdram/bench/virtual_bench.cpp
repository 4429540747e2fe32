/*
 * Owns one SDRAM model and builds what works on it: access objects for callers, and a single bench
 * window made the first time it is asked for.
 */
#include "components/virtual_sdram/bench/virtual_bench.h"

#include "components/virtual_sdram/bench/bench_window.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "components/virtual_sdram/model/virtual_sdram.h"
#include "kits/programkit/placement.h"

VirtualSdramBench::VirtualSdramBench() : m_model(std::make_unique<SdramModel>()) {}

// The view watches the model, so it goes first.
VirtualSdramBench::~VirtualSdramBench()
{
    // The waiting callback captures this, so it must be gone before the bench is.
    delete m_pendingView;
    m_view.reset();
}

std::unique_ptr<SdramAccess> VirtualSdramBench::createSdram()
{
    return std::make_unique<VirtualSdram>(*m_model);
}

SdramBenchWindow* VirtualSdramBench::view()
{
    if (!m_view)
        m_view = std::make_unique<SdramBenchWindow>(*m_model);
    return m_view.get();
}

void VirtualSdramBench::showBeside(QWidget* window)
{
    delete m_pendingView;
    m_pendingView = formkit::showBesideOnceShown(window, [this]() -> QWidget* { return view(); });
}

SdramModel& VirtualSdramBench::model()
{
    return *m_model;
}
