/*
 * Builds a widget, or a group of radio buttons, for each entry of boardFaultRows() and ties it to
 * the board in both directions. A change by hand runs through set(), which writes the new number
 * into the board's faults. refresh() goes the other way and puts the board's present faults into
 * the widgets with signals blocked, so showing a fault does not set it again. The table's entries
 * speak in ints, so one set() serves check boxes, lists, numbers and options alike.
 */
#include "components/virtual_board/bench/fault_panel.h"

#include "components/virtual_board/model/board_model.h"
#include "kits/formkit/named_combo_box.h"
#include "kits/formkit/units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace virtualboard {

FaultPanel::FaultPanel(BoardModel& board, QWidget* parent)
    : QGroupBox(QStringLiteral("Faults"), parent), m_board(board)
{
    // Its lists are read by their names, not by what they show.
    formkit::nameComboBoxesByTheirAccessibleNames();
    formkit::nameControl(this, QStringLiteral("frmFaults"));
    auto* layout = new QVBoxLayout(this);
    using Kind = FaultControl::Kind;
    // The lambdas and m_shown keep references and pointers to these entries long after the
    // constructor ends; they hold because boardFaultRows() returns one static vector.
    for (const FaultRow& row : boardFaultRows()) {
        auto* line = new QHBoxLayout;
        for (const FaultControl& control : row) {
            Shown shown;
            shown.control = &control;
            switch (control.kind) {
            case Kind::Check: {
                auto* box = new QCheckBox(control.caption);
                connect(box, &QCheckBox::toggled, this,
                        [this, &control](bool on) { set(control, on ? 1 : 0); });
                shown.check = box;
                line->addWidget(box);
                break;
            }
            case Kind::List: {
                auto* list = new QComboBox;
                list->addItems(control.choices);
                list->setAccessibleName(control.accessibleName);
                // Connected after addItems(), since filling an empty list moves its index from -1
                // to 0, and an earlier connection would write that 0 over the board's fault.
                connect(list, &QComboBox::currentIndexChanged, this,
                        [this, &control](int index) { set(control, index); });
                shown.list = list;
                line->addWidget(list);
                break;
            }
            case Kind::Number: {
                auto* number = new QSpinBox;
                number->setRange(control.low, control.high);
                number->setAccessibleName(control.accessibleName);
                auto* label = new QLabel(control.caption);
                label->setBuddy(number);
                // A number has no choices, so the first of its choiceNames goes to its label, as
                // with lblDropBit.
                formkit::nameControl(label, control.choiceNames.value(0));
                connect(number, &QSpinBox::valueChanged, this,
                        [this, &control](int value) { set(control, value); });
                shown.number = number;
                line->addWidget(label);
                line->addWidget(number);
                break;
            }
            case Kind::Options: {
                auto* group = new QGroupBox(control.caption);
                formkit::nameControl(group, control.name);
                group->setAccessibleName(control.caption);
                auto* options = new QHBoxLayout(group);
                for (int i = 0; i < control.choices.size(); ++i) {
                    auto* choice = new QRadioButton(control.choices[i]);
                    formkit::nameControl(choice, control.choiceNames.value(i));
                    connect(choice, &QRadioButton::toggled, this, [this, &control, i](bool on) {
                        // Picking one button also toggles the previous one off; without this test
                        // that one would write its own index too.
                        if (on)
                            set(control, i);
                    });
                    options->addWidget(choice);
                    shown.options.push_back(choice);
                }
                line->addWidget(group);
                break;
            }
            }
            // Options leave check, list and number all null, and the group has its name already.
            if (control.kind != Kind::Options) {
                QWidget* made = shown.check  ? static_cast<QWidget*>(shown.check)
                                : shown.list ? static_cast<QWidget*>(shown.list)
                                             : static_cast<QWidget*>(shown.number);
                formkit::nameControl(made, control.name);
            }
            m_shown.push_back(std::move(shown));
        }
        if (row.size() > 1)
            line->addStretch();
        layout->addLayout(line);
    }
    refresh();
}

void FaultPanel::set(const FaultControl& control, int value)
{
    // The whole set goes back to the board, so the other fields must be carried along: moving the
    // bit to 2 while its check box is off stores dropBit 2 and leaves digitDropsBit false.
    BoardFaults faults = m_board.faults();
    control.write(faults, value);
    m_board.setFaults(faults);
}

void FaultPanel::refresh()
{
    const BoardFaults& faults = m_board.faults();
    for (const Shown& shown : m_shown) {
        const int value = shown.control->read(faults);
        if (shown.check) {
            const QSignalBlocker quiet(shown.check);
            shown.check->setChecked(value != 0);
        } else if (shown.list) {
            const QSignalBlocker quiet(shown.list);
            shown.list->setCurrentIndex(value);
        } else if (shown.number) {
            const QSignalBlocker quiet(shown.number);
            shown.number->setValue(value);
        }
        // Empty for the other kinds. For the line fault, a value of 2 checks the third button.
        for (std::size_t i = 0; i < shown.options.size(); ++i) {
            const QSignalBlocker quiet(shown.options[i]);
            shown.options[i]->setChecked(int(i) == value);
        }
    }
}

} // namespace virtualboard
