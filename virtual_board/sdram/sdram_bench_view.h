#pragma once

#include "programkit/placement.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class SdramModel;

// The bench window of the virtual SDRAM: which window is selected and the offset last
// accepted, live, and the faults to inject. It scrolls when the screen leaves it less room.
class SdramBenchView final : public formkit::ScrollingWindow
{
    Q_OBJECT

public:
    explicit SdramBenchView(SdramModel& model, QWidget* parent = nullptr);
    ~SdramBenchView() override;

private:
    void refresh();
    void applyFaults();

    SdramModel& m_model;
    QLabel* m_state = nullptr;
    QLabel* m_bar = nullptr;
    QLabel* m_offset = nullptr;
    QCheckBox* m_bar0Refused = nullptr;
    QCheckBox* m_offsetsRefused = nullptr;
    QCheckBox* m_getValueFails = nullptr;
    QSpinBox* m_failIndex = nullptr;
    QCheckBox* m_stuckBit = nullptr;
    QSpinBox* m_stuckBitNumber = nullptr;
    QComboBox* m_stuckLevel = nullptr;
};
