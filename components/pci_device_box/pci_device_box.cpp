/*
 * Builds the labelled rows and the device box from which the PCI windows are put together.
 * deviceBox adds its rows through addValueRow, which in turn gets its label from valueLabel, so
 * they share the same selection and accessibility settings. A caller can take the box's form
 * layout and append rows of its own.
 */
#include "components/pci_device_box/pci_device_box.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>

namespace pciview {

QLabel* valueLabel(const QString& text, const QString& name, const QString& caption,
                   QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAccessibleName(caption);
    // This is a copy of the first text: code that changes the label later must set the description
    // again.
    label->setAccessibleDescription(text);
    return label;
}

QLabel* addValueRow(QFormLayout* form, const QString& caption, const QString& text,
                    const QString& name, QWidget* parent)
{
    QLabel* label = valueLabel(text, name, caption, parent);
    form->addRow(caption + u':', label);
    return label;
}

QGroupBox* deviceBox(const pci::DeviceRef& ref, const std::optional<pci::DeviceInfo>& info,
                     QWidget* parent, QFormLayout** form)
{
    auto* device = new QGroupBox(QStringLiteral("Device"), parent);
    device->setObjectName(QStringLiteral("frmDevice"));
    auto* rows = new QFormLayout(device);
    // Captions and names come in as Latin-1 literals, values as UTF-8 strings.
    const auto row = [&](const char* caption, const std::string& text, const char* name) {
        addValueRow(rows, QString::fromLatin1(caption), QString::fromStdString(text),
                    QString::fromLatin1(name), device);
    };
    row("Address", ref.label, "lblAddress");
    // The folder row appears only if the folder's last path component differs from the label, so a
    // label that already names the folder is not shown twice.
    if (ref.folder.filename().string() != ref.label)
        row("Folder", ref.folder.string(), "lblFolder");
    if (info) {
        row("Vendor:device", pci::formatIds(*info), "lblIds");
        row("Class", pci::formatClass(*info), "lblClass");
    } else {
        row("State", "not found", "lblState");
    }
    // Passing null is allowed and means that the caller adds no rows.
    if (form)
        *form = rows;
    return device;
}

} // namespace pciview
