#pragma once

#include <QGroupBox>
#include <QString>
#include <QStringList>

#include <vector>

class QAbstractButton;
class QComboBox;
class QSpinBox;

namespace virtualboard {

class BoardModel;
struct BoardFaults;

// One control of the board's fault panel and the part of BoardFaults it shows and sets, as
// a number: a check box 0 or 1, a list or a group of options the index chosen, a number box
// its value.
struct FaultControl
{
    enum class Kind
    {
        Check,
        List,
        Number,
        Options
    };
    Kind kind = Kind::Check;
    // The control's objectName; for options, the group's.
    QString name{};
    // A check box's text, the label before a number box, the title of a group of options;
    // with its mnemonic.
    QString caption{};
    // For a list or a number box: what it is to someone who cannot see it.
    QString accessibleName{};
    // A list's entries or the options' captions.
    QStringList choices{};
    // The options' objectNames; the number box label's.
    QStringList choiceNames{};
    int low = 0;
    int high = 0;
    int (*read)(const BoardFaults&) = nullptr;
    void (*write)(BoardFaults&, int) = nullptr;
};

// A line of the fault panel: its controls side by side.
using FaultRow = std::vector<FaultControl>;

// The board's faults as the panel shows them, top to bottom. Adding a fault to the bench is
// a BoardFaults member read where it acts, and a row here.
const std::vector<FaultRow>& boardFaultRows();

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
