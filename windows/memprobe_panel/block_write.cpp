#include "windows/memprobe_panel/panel1.h"

#include "kits/formkit/controls.h"

#include <QPlainTextEdit>
#include <QPushButton>

void panel1::btnWrite_Click()
{
    // Every number is checked before anything changes, so an unusable one leaves the window
    // and the SDRAM as they were.
    const std::optional<Transfer> transfer = transferOrUnwind(Direction::Write);
    if (!transfer)
        return;

    btnShow->hide();
    txtShow->hide();
    lblRead->hide();
    std::int32_t status = 0;
    formkit::checkOrUnwind(componentOrUnwind().SetOffset(transfer->byteOffset, &status));
    if (status == 0) {
        sayOrUnwind(QStringLiteral("Bad offset - write aborted"));
        return;
    }
    formkit::checkOrUnwind(componentOrUnwind().SetIncrement(transfer->increment));
    {
        // The component may ask the user first, and the window close while it asks.
        const auto call = m_life.componentCall();
        formkit::checkOrUnwind(componentOrUnwind().WriteBlock(
            transfer->pattern, transfer->byteCount, transfer->wordOffset, &status));
    }
    m_life.stillThereOrUnwind();
    // A write the component refused (it says why) is not reported as done.
    lblComplete->setVisible(status == 1);
}
