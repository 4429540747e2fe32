/*
 * Loads the Korvel module at run time and asks its entry point for a new window. Places are tried
 * in order until one both loads and has the entry point.
 */
#include "windows/test_panel/korvel_module.h"

#include "windows/korvel_panel/korvel_entry.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QWidget>

namespace korvel {

namespace {

using CreatePanel = decltype(&velmoraCreateKorvelPanel);

// Must match the function's name exactly: CreatePanel checks only its type at compile time, while
// the name is looked up at run time.
const char kEntryPoint[] = "velmoraCreateKorvelPanel";

} // namespace

QStringList modulePlaces()
{
    return {QCoreApplication::applicationDirPath() +
                QStringLiteral("/" VELMORA_KORVEL_MODULE_DIR "/" VELMORA_KORVEL_MODULE),
            QStringLiteral(VELMORA_KORVEL_MODULE)};
}

std::unique_ptr<QWidget> createPanel(const QStringList& places, QObject* context,
                                     std::function<void()> onUnloaded, QString* error)
{
    QString firstError;
    for (const QString& place : places) {
        QLibrary module(place);
        QString why;
        if (!module.load()) {
            why = module.errorString();
        } else if (auto create = reinterpret_cast<CreatePanel>(module.resolve(kEntryPoint))) {
            // The QLibrary goes out of scope without unload(): the module stays loaded.
            return std::unique_ptr<QWidget>(create(context, std::move(onUnloaded)));
        } else {
            why = QStringLiteral("%1 has no entry point %2")
                      .arg(module.fileName(), QLatin1String(kEntryPoint));
            module.unload();
        }
        // Only the first place's failure is reported; later ones do not overwrite it.
        if (firstError.isEmpty())
            firstError = why;
    }
    // A caller that passes null for error learns of the failure from the null result alone.
    if (error)
        *error = places.isEmpty() ? QStringLiteral("no place is given for it") : firstError;
    return nullptr;
}

} // namespace korvel
