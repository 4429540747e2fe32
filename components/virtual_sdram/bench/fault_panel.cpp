/*
 * Builds a grid of controls from the fault table and keeps it in step with the SDRAM model in both
 * directions. A change by the user goes through set(), which writes that row's fault into the
 * model; refresh() goes the other way and puts the model's faults into the controls. The model
 * holds the truth, and m_shown only ties each table row to its widgets.
 */
#include "components/virtual_sdram/bench/fault_panel.h"

#include "components/virtual_sdram/bench/fault_table.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "kits/formkit/named_combo_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QSpinBox>

SdramFaultPanel::SdramFaultPanel(SdramModel& model, QWidget* parent)
    : QGroupBox(QStringLiteral("Faults"), parent), m_model(model)
{
    // Its lists are read by their names, not by what they show.
    formkit::nameComboBoxesByTheirAccessibleNames();
    setObjectName(QStringLiteral("frmFaults"));
    auto* grid = new QGridLayout(this);
    const std::span<const SdramFaultRow> rows = sdramFaultTable();
    // Each row's controls are made before any is connected, so the connections can name the
    // row's place in m_shown, which no longer moves.
    m_shown.reserve(rows.size());
    int line = 0;
    for (const SdramFaultRow& fault : rows) {
        Shown shown{&fault};
        shown.box = new QCheckBox(fault.caption, this);
        shown.box->setObjectName(fault.objectName);
        grid->addWidget(shown.box, line, 0, 1, fault.valueCount == 0 ? 3 : 1);
        // Places past valueCount stay null. The casts in the connections, value() and show() turn
        // a null into a null, so a row with fewer than two values needs no case of its own.
        for (int i = 0; i < fault.valueCount; ++i) {
            const SdramFaultValue& v = fault.values[static_cast<std::size_t>(i)];
            QWidget* control = nullptr;
            if (v.kind == SdramFaultValue::Kind::Level) {
                auto* level = new QComboBox(this);
                level->addItem(QStringLiteral("at 0"));
                level->addItem(QStringLiteral("at 1"));
                control = level;
            } else {
                auto* number = new QSpinBox(this);
                number->setRange(v.minimum, v.maximum);
                number->setPrefix(v.prefix);
                control = number;
            }
            control->setObjectName(v.objectName);
            control->setAccessibleName(v.accessibleName);
            // A single value takes the room of two.
            grid->addWidget(control, line, 1 + i, 1, fault.valueCount == 1 ? 2 : 1);
            shown.values[static_cast<std::size_t>(i)] = control;
        }
        m_shown.push_back(shown);
        ++line;
    }
    // Connecting comes last because filling a combo box or setting a range above can change a
    // control's value, and that must not be written to the model.
    for (const Shown& shown : m_shown) {
        connect(shown.box, &QCheckBox::toggled, this, [this, &shown] { set(shown); });
        for (QWidget* control : shown.values) {
            if (auto* level = qobject_cast<QComboBox*>(control))
                connect(level, &QComboBox::currentIndexChanged, this,
                        [this, &shown] { set(shown); });
            else if (auto* number = qobject_cast<QSpinBox*>(control))
                connect(number, &QSpinBox::valueChanged, this, [this, &shown] { set(shown); });
        }
    }
    refresh();
}

// A level's list index is the level itself, since "at 0" was added first. A missing control gives
// 0, which fills the unused place in the pair set() passes on.
int SdramFaultPanel::Shown::value(std::size_t i) const
{
    if (auto* level = qobject_cast<QComboBox*>(values[i]))
        return level->currentIndex();
    if (auto* number = qobject_cast<QSpinBox*>(values[i]))
        return number->value();
    return 0;
}

void SdramFaultPanel::Shown::show(const SdramFaults& faults) const
{
    box->setChecked(row->isSet(faults));
    // A fault that is off keeps the values last chosen for it.
    if (!row->isSet(faults))
        return;
    const std::array<int, 2> shown = row->read(faults);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (auto* level = qobject_cast<QComboBox*>(values[i]))
            level->setCurrentIndex(shown[i]);
        else if (auto* number = qobject_cast<QSpinBox*>(values[i]))
            number->setValue(shown[i]);
    }
}

// Starts from the model's present faults, so what the other rows stand for is carried through. A
// value changed while the box is clear is written with the fault off.
void SdramFaultPanel::set(const Shown& shown)
{
    SdramFaults faults = m_model.faults();
    shown.row->write(faults, shown.box->isChecked(), {shown.value(0), shown.value(1)});
    m_model.setFaults(faults);
}

void SdramFaultPanel::refresh()
{
    for (const Shown& shown : m_shown) {
        // show() sets the box before the values. Unblocked, checking the box would call set() with
        // the old values still showing and overwrite the fault being shown. QSignalBlocker accepts
        // the null of an absent control.
        const QSignalBlocker box(shown.box), first(shown.values[0]), second(shown.values[1]);
        shown.show(m_model.faults());
    }
}
