/*
 * Builds a separate window with two boxes, one for the device and its BARs and one with a row for
 * each part the map places, then keeps those rows up to date. The constructor fills the device box
 * once from the info it is given and gives the register rows a placeholder text. Later calls to
 * showAccess replace that text, using m_parts to get from a part to its label. The view keeps its
 * own copy of the map, which both the lookup and the wording of a value depend on.
 */
#include "components/pci_board_view/pci_board_view.h"

#include "components/pci_device_box/pci_device_box.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using Part = PciBoardDriver::Part;

// "BAR 0, offset 0x10, bit 3" for the row's tooltip.
QString placeOf(const pciboard::Field& f)
{
    // The offset is printed in base 16, so 16 appears as "0x10"; the BAR and the width are
    // decimal.
    QString place = QStringLiteral("BAR %1, offset 0x%2, %3-bit register, ")
                        .arg(f.bar)
                        .arg(f.offset, 0, 16)
                        .arg(f.width);
    if (f.bits == 1)
        return place + QStringLiteral("bit %1").arg(f.shift);
    // Both ends are inclusive: a field with shift 4 and 3 bits reads "bits 4 to 6".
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
    // This window does not count when Qt decides whether the last window has closed, so leaving it
    // open does not keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Where each part is, told over a window that is never the active one.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    QFormLayout* deviceForm = nullptr;
    QGroupBox* device = pciview::deviceBox(ref, info, this, &deviceForm);
    for (const int bar : map.bars()) {
        std::string text = "unknown";
        // A device that was not found, or a BAR number past the end of its table, keeps the text
        // "unknown".
        if (info && static_cast<std::size_t>(bar) < info->bars.size()) {
            text = pci::formatBar(bar, info->bars[static_cast<std::size_t>(bar)]);
            // The caption already names the BAR, so "BAR 0: 1 KiB" is cut to "1 KiB". The cut
            // relies on formatBar putting ": " after the name.
            text = text.substr(text.find(": ") + 2);
        }
        pciview::addValueRow(deviceForm, QStringLiteral("BAR %1").arg(bar),
                             QString::fromStdString(text), QStringLiteral("lblBar%1").arg(bar),
                             device);
    }
    pciview::addValueRow(deviceForm, QStringLiteral("Map"), QString::fromStdString(map.file),
                         QStringLiteral("lblMap"), device);

    auto* registers = new QGroupBox(QStringLiteral("Registers"), this);
    registers->setObjectName(QStringLiteral("frmRegisters"));
    auto* registersForm = new QVBoxLayout(registers);
    // The order here is the order of the rows on screen.
    const Part parts[] = {Part::Led, Part::Digit0,   Part::Digit1, Part::Button,
                          Part::Dip, Part::Loopback, Part::Speed,  Part::Echoed};
    for (const Part part : parts) {
        // A part the map does not place gets no row and no entry in m_parts.
        const pciboard::Field* f = fieldOf(map, part);
        if (!f)
            continue;
        std::string name = partName(part);
        // Spaces are dropped for the object name only; the visible text and the accessible name
        // keep them.
        std::erase(name, ' ');
        QLabel* row = pciview::valueLabel(QString::fromStdString(partName(part) + ": not read yet"),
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
        // Rows are compared by register, not by part: BAR, offset and width must all agree. Two
        // fields at one offset but with different widths are therefore updated separately.
        const pciboard::Field* f = fieldOf(m_map, shown);
        if (f && f->bar == accessed->bar && f->offset == accessed->offset &&
            f->width == accessed->width) {
            // The whole raw value is passed on for each row, with the row's own part to say how to
            // read it. The accessible description has to follow, because valueLabel set it once
            // from the first text.
            row->setText(QString::fromStdString(describePart(m_map, shown, raw)));
            row->setAccessibleDescription(row->text());
        }
    }
}
