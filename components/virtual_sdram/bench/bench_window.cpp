#include "components/virtual_sdram/bench/bench_window.h"

#include "components/virtual_sdram/bench/fault_table.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "kits/formkit/named_combo_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

template <class T> T* named(T* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

} // namespace

SdramBenchView::SdramBenchView(SdramModel& model, QWidget* parent)
    : formkit::ScrollingWindow(parent), m_model(model)
{
    // Its lists are read by their names, not by what they show.
    formkit::nameComboBoxesByTheirAccessibleNames();
    setObjectName(QStringLiteral("SdramBenchView"));
    setWindowTitle(QStringLiteral("Virtual SDRAM"));
    // Beside the program, never in its way: it takes no focus when shown and does not keep
    // the program alive once the program's window has closed.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAccessibleName(windowTitle());

    auto* content = named(new QWidget, "benchContent");
    content->setAccessibleName(QStringLiteral("SDRAM bench"));
    auto* state = named(new QGroupBox(QStringLiteral("State"), content), "frmState");
    auto* stateForm = new QFormLayout(state);
    m_state = named(new QLabel(state), "lblOpen");
    m_bar = named(new QLabel(state), "lblBar");
    m_offset = named(new QLabel(state), "lblOffset");
    // Each value is read with what it is: "SDRAM state: open".
    m_state->setAccessibleName(QStringLiteral("SDRAM state"));
    m_bar->setAccessibleName(QStringLiteral("Selected window"));
    m_offset->setAccessibleName(QStringLiteral("Accepted offset"));
    // Room for the longest values from the start, so the window keeps its size.
    const std::int64_t lastByte = SdramModel::barBytes(1) - 4;
    m_offset->setMinimumWidth(m_offset->fontMetrics().horizontalAdvance(
        QStringLiteral("byte %1 (word %2)").arg(lastByte).arg(lastByte / 4)));
    m_bar->setMinimumWidth(m_bar->fontMetrics().horizontalAdvance(
        QStringLiteral("BAR 1 (%1 bytes)").arg(SdramModel::barBytes(1))));
    stateForm->addRow(named(new QLabel(QStringLiteral("SDRAM:"), state), "lblOpenCaption"),
                      m_state);
    stateForm->addRow(named(new QLabel(QStringLiteral("Selected window:"), state), "lblBarCaption"),
                      m_bar);
    stateForm->addRow(
        named(new QLabel(QStringLiteral("Accepted offset:"), state), "lblOffsetCaption"), m_offset);

    auto* faults = named(new QGroupBox(QStringLiteral("Faults"), content), "frmFaults");
    auto* grid = new QGridLayout(faults);
    int row = 0;
    for (const SdramFaultRow& fault : sdramFaultTable()) {
        FaultControls controls{&fault};
        controls.box = new QCheckBox(fault.caption, faults);
        controls.box->setObjectName(fault.objectName);
        grid->addWidget(controls.box, row, 0, 1, fault.valueCount == 0 ? 3 : 1);
        connect(controls.box, &QCheckBox::toggled, this, &SdramBenchView::applyFaults);
        for (int i = 0; i < fault.valueCount; ++i) {
            const SdramFaultValue& v = fault.values[static_cast<std::size_t>(i)];
            QWidget* control = nullptr;
            if (v.kind == SdramFaultValue::Kind::Level) {
                auto* level = new QComboBox(faults);
                level->addItem(QStringLiteral("at 0"));
                level->addItem(QStringLiteral("at 1"));
                connect(level, &QComboBox::currentIndexChanged, this, &SdramBenchView::applyFaults);
                control = level;
            } else {
                auto* number = new QSpinBox(faults);
                number->setRange(v.minimum, v.maximum);
                number->setPrefix(v.prefix);
                connect(number, &QSpinBox::valueChanged, this, &SdramBenchView::applyFaults);
                control = number;
            }
            control->setObjectName(v.objectName);
            control->setAccessibleName(v.accessibleName);
            // A single value takes the room of two.
            grid->addWidget(control, row, 1 + i, 1, fault.valueCount == 1 ? 2 : 1);
            controls.values[static_cast<std::size_t>(i)] = control;
        }
        m_faults.push_back(controls);
        ++row;
    }

    auto* layout = new QVBoxLayout(content);
    layout->addWidget(state);
    layout->addWidget(faults);
    layout->addStretch();

    connect(&m_model, &SdramModel::changed, this, &SdramBenchView::refresh);
    refresh();
    setContent(content);
}

SdramBenchView::~SdramBenchView() = default;

int SdramBenchView::FaultControls::value(std::size_t i) const
{
    if (auto* level = qobject_cast<QComboBox*>(values[i]))
        return level->currentIndex();
    if (auto* number = qobject_cast<QSpinBox*>(values[i]))
        return number->value();
    return 0;
}

void SdramBenchView::FaultControls::show(const SdramFaults& faults) const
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

void SdramBenchView::applyFaults()
{
    SdramFaults faults;
    for (const FaultControls& c : m_faults)
        c.row->write(faults, c.box->isChecked(), {c.value(0), c.value(1)});
    m_model.setFaults(faults);
}

void SdramBenchView::refresh()
{
    m_state->setText(m_model.isOpen() ? QStringLiteral("open") : QStringLiteral("closed"));
    m_bar->setText(QStringLiteral("BAR %1 (%2 bytes)")
                       .arg(m_model.selectedBar())
                       .arg(SdramModel::barBytes(m_model.selectedBar())));
    m_offset->setText(QStringLiteral("byte %1 (word %2)")
                          .arg(m_model.acceptedOffset())
                          .arg(m_model.acceptedOffset() / 4));

    // Faults set on the model elsewhere show here too.
    for (const FaultControls& c : m_faults) {
        const QSignalBlocker box(c.box), first(c.values[0]), second(c.values[1]);
        c.show(m_model.faults());
    }
}
