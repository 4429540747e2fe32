#include "apps/memprobe/composition.h"

#include "components/virtual_sdram/bench/virtual_bench.h"

Panel1Deps panelOnVirtualSdram(VirtualSdramBench& bench, formkit::MessagePresenter& messages,
                               std::function<void(int)> endProgram)
{
    Panel1Deps deps;
    // The virtual SDRAM has nothing to ask: its memory is no device's.
    deps.createSdram = [&bench](const Panel1Deps::AskUser&) { return bench.createSdram(); };
    deps.messages = &messages;
    deps.endProgram = std::move(endProgram);
    return deps;
}
