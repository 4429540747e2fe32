#pragma once

#include "kits/programkit/placement.h"

class QLabel;
class SdramFaultPanel;
class SdramModel;

// The bench window of the virtual SDRAM: which window is selected and the offset last
// accepted, live, and the faults to inject. It scrolls when the screen leaves it less room.
class SdramBenchWindow final : public formkit::ScrollingWindow
{
    Q_OBJECT

public:
    explicit SdramBenchWindow(SdramModel& model, QWidget* parent = nullptr);
    ~SdramBenchWindow() override;

private:
    void refresh();

    SdramModel& m_model;
    QLabel* m_state = nullptr;
    QLabel* m_bar = nullptr;
    QLabel* m_offset = nullptr;
    SdramFaultPanel* m_faults = nullptr;
};
