#include "components/pci_board_view/pci_board_view.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using Part = PciBoardDriver::Part;

// A row's value, named by its row for a screen reader, which reads the value as the
// description, as the state of every picture of ours is read.
QLabel* value(const std::string& text, const QString& name, const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAccessibleName(caption);
    label->setAccessibleDescription(label->text());
    return label;
}

void addValueRow(QFormLayout* form, const QString& caption, const std::string& text,
                 const QString& name, QWidget* parent)
{
    form->addRow(caption + u':', value(text, name, caption, parent));
}

// "BAR 0, offset 0x10, bit 3" for the row's tooltip.
QString placeOf(const pciboard::Field& f)
{
    QString place = QStringLiteral("BAR %1, offset 0x%2, %3-bit register, ")
                        .arg(f.bar)
                        .arg(f.offset, 0, 16)
                        .arg(f.width);
    if (f.bits == 1)
        return place + QStringLiteral("bit %1").arg(f.shift);
    return place + QStringLiteral("bits %1 to %2").arg(f.shift).arg(f.shift + f.bits - 1);
}

} // namespace

PciBoardView::PciBoardView(const pci::DeviceRef& ref, const std::optional<pci::DeviceInfo>& info,
                           const pciboard::BoardMap& map, QWidget* parent)
    : QWidget(parent, Qt::Window), m_map(map)
{
    setObjectName(QStringLiteral("PciBoardView"));
    setWindowTitle(QStringLiteral("PCI Board"));
    // Beside the panel, never in its way, as the virtual board's bench.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    // Where each part is, told over a window that is never the active one.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    auto* device = new QGroupBox(QStringLiteral("Device"), this);
    device->setObjectName(QStringLiteral("frmDevice"));
    auto* deviceForm = new QFormLayout(device);
    addValueRow(deviceForm, QStringLiteral("Address"), ref.label, QStringLiteral("lblAddress"),
                device);
    if (ref.folder.filename().string() != ref.label)
        addValueRow(deviceForm, QStringLiteral("Folder"), ref.folder.string(),
                    QStringLiteral("lblFolder"), device);
    if (info) {
        addValueRow(deviceForm, QStringLiteral("Vendor:device"), pci::formatIds(*info),
                    QStringLiteral("lblIds"), device);
        addValueRow(deviceForm, QStringLiteral("Class"), pci::formatClass(*info),
                    QStringLiteral("lblClass"), device);
    } else {
        addValueRow(deviceForm, QStringLiteral("State"), "not found", QStringLiteral("lblState"),
                    device);
    }
    for (const int bar : map.bars()) {
        std::string text = "unknown";
        if (info && static_cast<std::size_t>(bar) < info->bars.size()) {
            text = pci::formatBar(bar, info->bars[static_cast<std::size_t>(bar)]);
            text = text.substr(text.find(": ") + 2);
        }
        addValueRow(deviceForm, QStringLiteral("BAR %1").arg(bar), text,
                    QStringLiteral("lblBar%1").arg(bar), device);
    }
    addValueRow(deviceForm, QStringLiteral("Map"), map.file, QStringLiteral("lblMap"), device);

    auto* registers = new QGroupBox(QStringLiteral("Registers"), this);
    registers->setObjectName(QStringLiteral("frmRegisters"));
    auto* registersForm = new QVBoxLayout(registers);
    const Part parts[] = {Part::Led, Part::Digit0,   Part::Digit1, Part::Button,
                          Part::Dip, Part::Loopback, Part::Speed,  Part::Echoed};
    for (const Part part : parts) {
        const pciboard::Field* f = fieldOf(map, part);
        if (!f)
            continue;
        std::string name = partName(part);
        std::erase(name, ' ');
        QLabel* row = value(partName(part) + ": not read yet",
                            QStringLiteral("lbl%1").arg(QString::fromStdString(name)),
                            QString::fromStdString(partName(part)), registers);
        row->setToolTip(placeOf(*f));
        registersForm->addWidget(row);
        m_parts[part] = row;
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(device);
    layout->addWidget(registers);
    layout->addStretch();
}

void PciBoardView::showAccess(PciBoardDriver::Part part, std::uint32_t raw)
{
    const pciboard::Field* accessed = fieldOf(m_map, part);
    if (!accessed)
        return;
    // One register, one value: every part it holds shows what was last read or written there.
    for (const auto& [shown, row] : m_parts) {
        const pciboard::Field* f = fieldOf(m_map, shown);
        if (f && f->bar == accessed->bar && f->offset == accessed->offset &&
            f->width == accessed->width) {
            row->setText(QString::fromStdString(describePart(m_map, shown, raw)));
            row->setAccessibleDescription(row->text());
        }
    }
}
