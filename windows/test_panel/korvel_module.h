#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;
class QWidget;

// The Korvel window lives in a module of its own, loaded when the window first opens: the
// chart library and the OpenGL libraries beneath it stay out of the program's start-up. Once
// loaded, the module stays for the rest of the process, since its windows run its code.
namespace korvel {

// Where the module is looked for, in order: where the installation puts it relative to the
// program (the build tree keeps the same layout), then by its name alone, which finds it
// wherever the system's library search does, or in the process when the process links it.
QStringList modulePlaces();

// A new Korvel window (a KorvelPanel) from the first place that holds the module, its closing
// wired to onUnloaded while context lives; null when no place holds it, and error says why.
// Its callers know it as a widget only, so nothing of the module's is linked into them.
std::unique_ptr<QWidget> createPanel(const QStringList& places, QObject* context,
                                     std::function<void()> onUnloaded, QString* error);

} // namespace korvel
