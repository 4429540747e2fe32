/*
 * Filters what Qt prints through two message handlers: one drops everything but fatal messages,
 * the other holds messages back while a DisplayOpening lives. Each installer keeps the handler it
 * displaced in a file-level variable, since a Qt handler is a plain function with no state of its
 * own. The quiet handler has to go in before a DisplayOpening is made if the held lines are to be
 * dropped: the destructor puts back whichever handler it found and replays them through that one.
 */
#include "kits/programkit/qt_messages.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

namespace formkit {

namespace {

QtMessageHandler g_previous = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg)
        return;
    if (g_previous)
        g_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Owns copies, as the context's strings need not outlive the handler's call; file, line and
// function are not kept.
struct HeldLine
{
    QtMsgType type;
    QByteArray category;
    QString message;
};

QList<HeldLine>* g_held = nullptr;
QtMessageHandler g_beforeOpening = nullptr;
QByteArray g_noDisplayLine;

void holdingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        // Qt's own lines before it (a plugin that could not connect) say nothing more to a
        // user than this one does.
        (void)!::write(STDERR_FILENO, g_noDisplayLine.constData(), size_t(g_noDisplayLine.size()));
        ::_exit(1);
    }
    // Qt aborts when the handler returns from a fatal message, so no destructor runs and the lines
    // held so far are lost.
    if (type == QtFatalMsg) {
        if (g_beforeOpening)
            g_beforeOpening(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    g_held->append({type, QByteArray(context.category ? context.category : "default"), message});
}

} // namespace

void keepQtMessagesOff()
{
    if (qEnvironmentVariableIntValue("VELMORA_QT_MESSAGES") == 1)
        return;
    g_previous = qInstallMessageHandler(quietHandler);
}

QString noDisplayLine(const QString& program)
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    QString named;
    if (!display.isEmpty())
        named = QStringLiteral("DISPLAY=%1").arg(display);
    if (!wayland.isEmpty())
        named += (named.isEmpty() ? QString() : QStringLiteral(", ")) +
                 QStringLiteral("WAYLAND_DISPLAY=%1").arg(wayland);
    if (named.isEmpty())
        named = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    return QStringLiteral("%1: no display could be opened (%2); run it on a desktop, under "
                          "xvfb-run, or with -platform offscreen")
        .arg(program, named);
}

DisplayOpening::DisplayOpening(const QString& program)
{
    g_noDisplayLine = noDisplayLine(program).toLocal8Bit() + '\n';
    g_held = new QList<HeldLine>;
    g_beforeOpening = qInstallMessageHandler(holdingHandler);
}

DisplayOpening::~DisplayOpening()
{
    // Has to come before the replay: with holdingHandler still installed, each line would come
    // straight back to it and be appended to a list that is gone.
    qInstallMessageHandler(g_beforeOpening);
    const QList<HeldLine> held = std::move(*g_held);
    delete g_held;
    g_held = nullptr;
    // Handed on as they came, to whatever handler is in charge (the quiet one drops them).
    for (const HeldLine& line : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, line.category.constData());
        qt_message_output(line.type, context, line.message);
    }
}

} // namespace formkit
