#include "components/virtual_sdram/bench/bench_window.h"

#include "components/virtual_sdram/bench/fault_panel.h"
#include "components/virtual_sdram/model/sdram_model.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

template <class T> T* named(T* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

} // namespace

SdramBenchWindow::SdramBenchWindow(SdramModel& model, QWidget* parent)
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

    m_faults = new SdramFaultPanel(m_model, content);

    auto* layout = new QVBoxLayout(content);
    layout->addWidget(state);
    layout->addWidget(m_faults);
    layout->addStretch();

    connect(&m_model, &SdramModel::changed, this, &SdramBenchWindow::refresh);
    refresh();
    setContent(content);
}

SdramBenchWindow::~SdramBenchWindow() = default;

void SdramBenchWindow::refresh()
{
    m_state->setText(m_model.isOpen() ? QStringLiteral("open") : QStringLiteral("closed"));
    m_bar->setText(QStringLiteral("BAR %1 (%2 bytes)")
                       .arg(m_model.selectedBar())
                       .arg(SdramModel::barBytes(m_model.selectedBar())));
    m_offset->setText(QStringLiteral("byte %1 (word %2)")
                          .arg(m_model.acceptedOffset())
                          .arg(m_model.acceptedOffset() / 4));

    // Faults set on the model elsewhere show here too.
    m_faults->refresh();
}
