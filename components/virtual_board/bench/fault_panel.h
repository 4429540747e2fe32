#pragma once

#include "components/virtual_board/bench/fault_table.h"

#include <QGroupBox>

#include <vector>

class QAbstractButton;
class QComboBox;
class QSpinBox;

namespace virtualboard {

class BoardModel;

// "Faults": the controls of boardFaultRows(), each following the board's faults and setting
// them.
class FaultPanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit FaultPanel(BoardModel& board, QWidget* parent = nullptr);

    // Shows the board's faults as they are now.
    void refresh();

private:
    struct Shown
    {
        const FaultControl* control = nullptr;
        QAbstractButton* check = nullptr;
        QComboBox* list = nullptr;
        QSpinBox* number = nullptr;
        std::vector<QAbstractButton*> options{};
    };

    void set(const FaultControl& control, int value);

    BoardModel& m_board;
    std::vector<Shown> m_shown;
};

} // namespace virtualboard
