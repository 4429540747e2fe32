#pragma once

#include "record_kit.h"
#include "run_all_rig.h"

// A panel on fakes and virtual time with a recorder watching it from its load on; the
// recorder's clock is the rig's.
struct RecordedPanel
{
    explicit RecordedPanel(QString junitFile = {},
                           const std::function<void(records::RecorderSettings&)>& adjust = {})
        : kit([this] { return time ? time->elapsed() : 0.0; }, std::move(junitFile), adjust),
          r(kit.recorder.get())
    {
        time = &r.rig.time;
    }

    VirtualTime* time = nullptr;
    RecordKit kit;
    RunAllRig r;
};
