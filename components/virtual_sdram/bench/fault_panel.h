#pragma once

#include <QGroupBox>

#include <array>
#include <vector>

class QCheckBox;
class SdramModel;
struct SdramFaultRow;
struct SdramFaults;

// "Faults": the controls of sdramFaultTable(), a check box and its values per row, each
// following the SDRAM's faults and setting them.
class SdramFaultPanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit SdramFaultPanel(SdramModel& model, QWidget* parent = nullptr);

    // Shows the SDRAM's faults as they are now.
    void refresh();

private:
    // The controls of one row of the fault table.
    struct Shown
    {
        const SdramFaultRow* row = nullptr;
        QCheckBox* box = nullptr;
        std::array<QWidget*, 2> values{};

        int value(std::size_t i) const;
        void show(const SdramFaults& faults) const;
    };

    // Sets the row's fault as its controls show it, leaving the others as they are (a
    // second stuck line named on the command line stays).
    void set(const Shown& shown);

    SdramModel& m_model;
    std::vector<Shown> m_shown;
};
