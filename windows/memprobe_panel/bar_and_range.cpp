#include "windows/memprobe_panel/number_reading.h"
#include "windows/memprobe_panel/panel1.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>

namespace {

constexpr std::int32_t kBar0Words = 256;
constexpr std::int32_t kBar1Words = 1048576;

} // namespace

void panel1::radioBar1_Click()
{
    std::int32_t status = 0;
    formkit::checkOrUnwind(componentOrUnwind().SelectBar(1, &status));
}

void panel1::radioBar0_Click()
{
    ++m_bar0Tries;
    const auto nested = qScopeGuard([this] { --m_bar0Tries; });

    std::int32_t status = 0;
    formkit::checkOrUnwind(componentOrUnwind().SelectBar(0, &status));
    if (status != 1) {
        if (m_bar0Tries < kBar0Tries) {
            // Selecting the option again runs this choice anew, nested, and so asks the
            // component once more; this run then goes on below.
            m_barGroup->setExclusive(false);
            radioBar0->setChecked(false);
            m_barGroup->setExclusive(true);
            radioBar0->setChecked(true);
        } else {
            sayOrUnwind(
                QStringLiteral("BAR 0 could not be selected: the SDRAM refused it %1 times. "
                               "BAR 1 is selected again.")
                    .arg(kBar0Tries));
            radioBar1->setChecked(true);
        }
    }

    const std::optional<std::int32_t> byteOffset = handOnOrUnwind(kOffset, txtOffset->text(), 4);
    if (!byteOffset)
        return;
    formkit::checkOrUnwind(componentOrUnwind().SetOffset(*byteOffset, &status));
    if (status == 0) {
        sayOrUnwind(QStringLiteral("Offset illegal for BAR 0 - Click OK for default value."));
        formkit::checkOrUnwind(componentOrUnwind().SetOffset(0, &status));
        txtOffset->setText(QStringLiteral("0"));
    }
    txtWords_Change();
}

void panel1::txtOffset_LostFocus()
{
    const std::optional<std::int32_t> byteOffset = handOnOrUnwind(kOffset, txtOffset->text(), 4);
    if (!byteOffset)
        return;
    std::int32_t status = 0;
    formkit::checkOrUnwind(componentOrUnwind().SetOffset(*byteOffset, &status));
    if (status != 0) {
        txtWords_Change();
        return;
    }
    sayOrUnwind(QStringLiteral("Failed to change the offset"));
    txtOffset->setText(QStringLiteral("0"));
    formkit::checkOrUnwind(componentOrUnwind().SetOffset(0, &status));
}

void panel1::txtWords_Change()
{
    const std::optional<double> words = readSettingOrUnwind(kWords, txtWords->text());
    if (!words)
        return;
    const std::optional<double> offset = readSettingOrUnwind(kOffset, txtOffset->text());
    if (!offset)
        return;
    const std::optional<std::int32_t> sum = RoundToInt32(*words + *offset);
    if (!sum) {
        sayOrUnwind(QStringLiteral("%1 + %2 cannot be used: the sum lies outside the 32-bit range "
                                   "(-2147483648 to 2147483647).")
                        .arg(QLatin1String(kWords), QLatin1String(kOffset)));
        return;
    }
    // A negative word count passes no sum: the component would refuse the block anyway.
    const bool outside = (*sum > kBar0Words && radioBar0->isChecked()) ||
                         (*sum > kBar1Words && radioBar1->isChecked()) || *sum <= 0 || *words < 0;
    if (!outside)
        return;
    sayOrUnwind(QStringLiteral("Words to Transfer + Word Offset is outside the valid range."));
    // Unless the box already reads "32", this runs the check again, nested, on the old offset.
    txtWords->setText(QStringLiteral("32"));
    txtOffset->setText(QStringLiteral("0"));
    std::int32_t status = 0;
    formkit::checkOrUnwind(componentOrUnwind().SetOffset(0, &status));
}
