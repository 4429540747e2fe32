#pragma once

#include "kits/programkit/placement.h"

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class SdramModel;
struct SdramFaultRow;
struct SdramFaults;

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
    // The controls of one row of the fault table.
    struct FaultControls
    {
        const SdramFaultRow* row = nullptr;
        QCheckBox* box = nullptr;
        std::array<QWidget*, 2> values{};

        int value(std::size_t i) const;
        void show(const SdramFaults& faults) const;
    };
    std::vector<FaultControls> m_faults;
};
