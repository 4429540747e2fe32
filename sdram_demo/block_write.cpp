#include "sdram_demo/panel1.h"

#include "formkit/controls.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

void panel1::btnWrite_Click()
{
    // Every number is checked before anything changes, so an unusable one leaves the window
    // and the SDRAM as they were.
    const auto pattern = handOnOrUnwind(kPattern, QStringLiteral("&H") + txtPattern->text(), 1);
    if (!pattern)
        return;
    const auto byteOffset = handOnOrUnwind(kOffset, txtOffset->text(), 4);
    if (!byteOffset)
        return;
    const auto increment = handOnOrUnwind(kIncrement, QStringLiteral("&H") + txtInc->text(), 1);
    if (!increment)
        return;
    const auto byteCount = handOnOrUnwind(kWords, txtWords->text(), 4);
    if (!byteCount)
        return;
    const auto wordOffset = handOnOrUnwind(kOffset, txtOffset->text(), 1);
    if (!wordOffset)
        return;

    btnShow->hide();
    txtShow->hide();
    lblRead->hide();
    std::int32_t status = 0;
    formkit::checkOrUnwind(componentOrUnwind().SetOffset(*byteOffset, &status));
    if (status == 0) {
        sayOrUnwind(QStringLiteral("Bad offset - write aborted"));
        return;
    }
    formkit::checkOrUnwind(componentOrUnwind().SetIncrement(*increment));
    formkit::checkOrUnwind(
        componentOrUnwind().WriteBlock(*pattern, *byteCount, *wordOffset, &status));
    // A write the component refused (it says why) is not reported as done.
    lblComplete->setVisible(status == 1);
}
