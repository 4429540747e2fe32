#include "windows/memprobe_panel/hex_dump.h"
#include "windows/memprobe_panel/number_reading.h"
#include "windows/memprobe_panel/panel1.h"

#include "kits/formkit/controls.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextCursor>

#include <utility>

namespace {

constexpr int kMaxShown = 1024;

} // namespace

void panel1::btnRead_Click()
{
    // Every number, the dump's addresses included, is checked before anything changes.
    const std::optional<Transfer> transfer = transferOrUnwind(Direction::Read);
    if (!transfer || !dumpPlanOrUnwind())
        return;

    lblComplete->hide();
    std::int32_t status = 0;
    formkit::checkOrUnwind(componentOrUnwind().SetOffset(transfer->byteOffset, &status));
    if (status == 0) {
        sayOrUnwind(QStringLiteral("Bad offset - read aborted"));
        return;
    }
    formkit::checkOrUnwind(
        componentOrUnwind().ReadBlock(transfer->byteCount, transfer->wordOffset, &status));
    if (status != 1)
        return;
    txtShow->hide();
    // Whatever waits (a click on Write, say) runs to its end before the display starts.
    {
        const auto nesting = m_life.guard().letEventsIn();
        QCoreApplication::processEvents();
    }
    m_life.stillThereOrUnwind();
    if (!sdram)
        throw formkit::Abandoned{};
    btnShow_Click();
}

std::optional<panel1::DumpPlan> panel1::dumpPlanOrUnwind()
{
    const std::optional<double> words = readSettingOrUnwind(kWords, txtWords->text());
    if (!words)
        return std::nullopt;
    DumpPlan plan;
    if (*words > kMaxShown) {
        plan.count = kMaxShown;
    } else {
        const std::optional<std::int32_t> count = handOnOrUnwind(kWords, txtWords->text(), 1);
        if (!count)
            return std::nullopt;
        plan.count = *count;
    }
    const std::optional<std::int32_t> base = handOnOrUnwind(kOffset, txtOffset->text(), 4);
    if (!base)
        return std::nullopt;
    plan.base = *base;
    if (!DumpAddressesFit(plan.base, plan.count)) {
        sayOrUnwind(QStringLiteral("%1 cannot be used: the addresses of the dump would go past "
                                   "2147483647.")
                        .arg(QLatin1String(kOffset)));
        return std::nullopt;
    }
    return plan;
}

void panel1::btnShow_Click()
{
    const std::optional<DumpPlan> plan = dumpPlanOrUnwind();
    if (!plan)
        return;
    const int thisDisplay = ++m_displays;
    txtShow->setPlainText(FormatAddressLabel(plan->base));
    // The dump covers the place of "Write Complete", which a write queued before this display
    // may have shown.
    lblComplete->hide();
    txtShow->show();
    // Each word goes onto the end of the document as it arrives. One edit block holds the
    // layout back until the end (or until a message box goes up, see showDumpSoFar), which is
    // twenty times faster than laying the text out again at every word.
    QTextCursor end(txtShow->document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    QTextCursor* const outer = std::exchange(m_dumpEnd, &end);
    const auto laidOut = qScopeGuard([&] {
        m_dumpEnd = outer;
        end.endEditBlock();
    });
    for (int index = 0; index < plan->count; ++index) {
        std::int32_t word = 0;
        std::int32_t status = 0;
        formkit::checkOrUnwind(componentOrUnwind().GetValue(index, &word, &status));
        // A newer display, run inside a message box that this call raised, owns the dump now.
        if (m_displays != thisDisplay)
            return;
        if (status == 0) {
            sayOrUnwind(QStringLiteral("GetValue has failed"));
            break;
        }
        end.insertText(DumpAddition(plan->base, index, word));
    }
    lblRead->show();
}
