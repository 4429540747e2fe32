#include "kits/formkit/handler_guard.h"

#include <QApplication>

#include <exception>
#include <utility>

namespace formkit {

void checkOrUnwind(const CallResult& result)
{
    if (result.failed())
        throw ComponentError{result.code(), QString::fromStdString(result.description())};
}

HandlerGuard::HandlerGuard(FatalHandler onFatal, std::function<void()> onRefused, int maxNesting)
    : m_onFatal(std::move(onFatal)),
      m_onRefused(onRefused ? std::move(onRefused) : std::function<void()>(&QApplication::beep)),
      m_maxNesting(maxNesting)
{}

void HandlerGuard::run(const std::function<void()>& handler, Source source)
{
    if (m_nesting >= m_maxNesting && source != Source::Component) {
        if (source == Source::User)
            m_onRefused();
        return;
    }
    try {
        handler();
    } catch (const ComponentError& error) {
        m_onFatal(error);
    } catch (const Abandoned&) {
    } catch (const std::exception& e) {
        // Anything else (out of memory, a library's own error) is reported the same way
        // rather than left to take Qt's frames down with it.
        m_onFatal(ComponentError{-1, QString::fromLocal8Bit(e.what())});
    } catch (...) {
        // Of a type nobody here knows, so nothing more than that it happened can be told.
        m_onFatal(ComponentError{-1, QStringLiteral("An unknown error occurred.")});
    }
}

QString fatalErrorText(const ComponentError& error)
{
    const auto bits = static_cast<std::uint32_t>(error.code);
    return QStringLiteral("Error %1 (0x%2)\n\n%3")
        .arg(error.code)
        .arg(QStringLiteral("%1").arg(bits, 8, 16, QLatin1Char('0')).toUpper())
        .arg(error.description);
}

} // namespace formkit
