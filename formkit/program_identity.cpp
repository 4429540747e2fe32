/*
 * Gives the running application its name, desktop file name and window icon, the icon assembled
 * from PNG resources of seven sizes, 16 to 256 pixels square.
 */
#include "program_identity.h"

#include <QApplication>
#include <QIcon>

namespace formkit {

void identifyProgram(const QString& name, const QString& desktopId)
{
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(desktopId);
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1/%2.png").arg(desktopId).arg(size),
                     QSize(size, size));
    QApplication::setWindowIcon(icon);
}

} // namespace formkit
