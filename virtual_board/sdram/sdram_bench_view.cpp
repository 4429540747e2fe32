/*
 * Shows a simulated SDRAM's state and lets the user inject faults into it. Data runs both ways: a
 * changed control makes applyFaults() build a complete fault set and hand it to the model, and the
 * model's change listener makes refresh() copy the model back into the labels and controls.
 * Signals are blocked during that copy so it does not come back as user input. The listener is
 * tied to the window's life: set in the constructor, cleared in the destructor.
 */
#include "virtual_board/sdram/sdram_bench_view.h"

#include "virtual_board/sdram/sdram_model.h"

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

// Returns the control with its own type, so it can be created, named and assigned in one
// expression.
template <class T> T* named(T* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

} // namespace

SdramBenchView::SdramBenchView(SdramModel& model, QWidget* parent)
    : formkit::ScrollingWindow(parent), m_model(model)
{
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
    // The offset of the last four-byte word stands in for the longest text; a window of 64 bytes
    // would give "byte 60 (word 15)".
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
    m_bar0Refused =
        named(new QCheckBox(QStringLiteral("&BAR 0 refused"), faults), "chkBar0Refused");
    m_offsetsRefused =
        named(new QCheckBox(QStringLiteral("&Offsets refused"), faults), "chkOffsetsRefused");
    m_getValueFails = named(new QCheckBox(QStringLiteral("&GetValue fails at index"), faults),
                            "chkGetValueFails");
    m_failIndex = named(new QSpinBox(faults), "spnFailIndex");
    // The index counts four-byte words from 0, hence the division and the minus one: 64 bytes
    // would allow 0 to 15.
    m_failIndex->setRange(0, static_cast<int>(SdramModel::barBytes(1) / 4) - 1);
    m_failIndex->setAccessibleName(QStringLiteral("Index at which GetValue fails"));
    m_stuckBit = named(new QCheckBox(QStringLiteral("Data bit &stuck"), faults), "chkStuckBit");
    m_stuckBitNumber = named(new QSpinBox(faults), "spnStuckBit");
    m_stuckBitNumber->setRange(0, 31);
    m_stuckBitNumber->setPrefix(QStringLiteral("bit "));
    m_stuckBitNumber->setAccessibleName(QStringLiteral("Stuck data bit"));
    m_stuckLevel = named(new QComboBox(faults), "cboStuckLevel");
    // The order of the entries matters: applyFaults() and refresh() take index 1 as stuck at one.
    m_stuckLevel->addItem(QStringLiteral("at 0"));
    m_stuckLevel->addItem(QStringLiteral("at 1"));
    m_stuckLevel->setAccessibleName(QStringLiteral("Level the data bit is stuck at"));
    grid->addWidget(m_bar0Refused, 0, 0, 1, 3);
    grid->addWidget(m_offsetsRefused, 1, 0, 1, 3);
    grid->addWidget(m_getValueFails, 2, 0);
    grid->addWidget(m_failIndex, 2, 1, 1, 2);
    grid->addWidget(m_stuckBit, 3, 0);
    grid->addWidget(m_stuckBitNumber, 3, 1);
    grid->addWidget(m_stuckLevel, 3, 2);

    auto* layout = new QVBoxLayout(content);
    layout->addWidget(state);
    layout->addWidget(faults);
    layout->addStretch();

    // Connected only after the ranges and list entries are in place. Adding the first entry moves
    // the list's index from -1 to 0, which would otherwise run applyFaults() and overwrite the
    // model's faults with the defaults of a half-built window.
    for (QCheckBox* box : {m_bar0Refused, m_offsetsRefused, m_getValueFails, m_stuckBit})
        connect(box, &QCheckBox::toggled, this, &SdramBenchView::applyFaults);
    connect(m_failIndex, &QSpinBox::valueChanged, this, &SdramBenchView::applyFaults);
    connect(m_stuckBitNumber, &QSpinBox::valueChanged, this, &SdramBenchView::applyFaults);
    connect(m_stuckLevel, &QComboBox::currentIndexChanged, this, &SdramBenchView::applyFaults);

    // The first refresh() is called by hand, to show the state and faults the model already has.
    m_model.setChangeListener([this] { refresh(); });
    refresh();
    setContent(content);
}

SdramBenchView::~SdramBenchView()
{
    // The lambda holds this window's pointer, and the model is only referenced, so it may outlive
    // the window. Without the empty listener a later change would call refresh() on a destroyed
    // object.
    m_model.setChangeListener({});
}

void SdramBenchView::applyFaults()
{
    // Starts from a fresh set, so an unticked box leaves its optional empty whatever number stands
    // beside it: index 5 with the box unticked is no fault.
    SdramFaults faults;
    faults.bar0Refused = m_bar0Refused->isChecked();
    faults.offsetsRefused = m_offsetsRefused->isChecked();
    if (m_getValueFails->isChecked())
        faults.getValueFailsAt = m_failIndex->value();
    if (m_stuckBit->isChecked())
        faults.stuckBit = m_stuckBitNumber->value();
    // Stored even when no bit is stuck, so that refresh() does not reset the user's choice in the
    // list.
    faults.stuckAtOne = m_stuckLevel->currentIndex() == 1;
    m_model.setFaults(faults);
}

void SdramBenchView::refresh()
{
    m_state->setText(m_model.isOpen() ? QStringLiteral("open") : QStringLiteral("closed"));
    m_bar->setText(QStringLiteral("BAR %1 (%2 bytes)")
                       .arg(m_model.selectedBar())
                       .arg(SdramModel::barBytes(m_model.selectedBar())));
    // The offset is in bytes and a word has four: 20 shows as "byte 20 (word 5)".
    m_offset->setText(QStringLiteral("byte %1 (word %2)")
                          .arg(m_model.acceptedOffset())
                          .arg(m_model.acceptedOffset() / 4));

    // Faults set on the model elsewhere show here too.
    const SdramFaults& f = m_model.faults();
    // Held until the function ends. Without them the first setter that changes a control would run
    // applyFaults() while the later controls still show old values, and write that mixture to the
    // model.
    const QSignalBlocker b1(m_bar0Refused), b2(m_offsetsRefused), b3(m_getValueFails),
        b4(m_failIndex), b5(m_stuckBit), b6(m_stuckBitNumber), b7(m_stuckLevel);
    m_bar0Refused->setChecked(f.bar0Refused);
    m_offsetsRefused->setChecked(f.offsetsRefused);
    m_getValueFails->setChecked(f.getValueFailsAt.has_value());
    // With no fault set, the box keeps its last number, ready for when the fault is ticked again.
    if (f.getValueFailsAt)
        m_failIndex->setValue(*f.getValueFailsAt);
    m_stuckBit->setChecked(f.stuckBit.has_value());
    if (f.stuckBit)
        m_stuckBitNumber->setValue(*f.stuckBit);
    m_stuckLevel->setCurrentIndex(f.stuckAtOne ? 1 : 0);
}
