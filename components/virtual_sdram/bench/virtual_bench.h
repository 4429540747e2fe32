#pragma once

#include "contracts/sdram_access.h"

#include <QPointer>

#include <memory>

class QWidget;
class SdramBenchWindow;
class SdramModel;

// The virtual SDRAM on the bench: its memory and faults, and the view through which a person
// watches and breaks it. Everything runs on the GUI thread.
class VirtualSdramBench
{
public:
    VirtualSdramBench();
    ~VirtualSdramBench();

    VirtualSdramBench(const VirtualSdramBench&) = delete;
    VirtualSdramBench& operator=(const VirtualSdramBench&) = delete;

    // A component on this bench's SDRAM; it must not outlive the bench.
    std::unique_ptr<SdramAccess> createSdram();
    // The bench view, made on first use.
    SdramBenchWindow* view();
    // Shows the bench view beside window, which keeps its place and size; a view not made
    // yet is made once window is on the screen, so that window is shown first.
    void showBeside(QWidget* window);

    SdramModel& model();

private:
    std::unique_ptr<SdramModel> m_model;
    std::unique_ptr<SdramBenchWindow> m_view;
    // Waits for the window's first showing to make the view.
    QPointer<QObject> m_pendingView;
};
