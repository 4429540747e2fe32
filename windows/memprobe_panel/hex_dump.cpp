#include "windows/memprobe_panel/hex_dump.h"

#include <limits>

QString FormatAddressLabel(std::int32_t address)
{
    QString label = QString::number(address);
    if (label.size() < 7)
        label.prepend(QString(7 - label.size(), QLatin1Char('0')));
    label.append(QLatin1Char(':'));
    return label;
}

QString FormatWord(std::int32_t word)
{
    return QString::number(static_cast<std::uint32_t>(word), 16).toUpper();
}

QString DumpAddition(std::int32_t base, int index, std::int32_t word)
{
    QString text;
    if (index > 0 && index % 4 == 0) {
        const auto address = static_cast<std::int32_t>(base + std::int64_t{4} * index);
        text = QStringLiteral("\r\n") + FormatAddressLabel(address);
    }
    text += QLatin1Char(' ');
    text += FormatWord(word);
    return text;
}

bool DumpAddressesFit(std::int32_t base, int count)
{
    if (count <= 4)
        return true;
    const std::int64_t lastLabelled = (std::int64_t{count} - 1) / 4 * 4;
    return base + 4 * lastLabelled <= std::numeric_limits<std::int32_t>::max();
}
