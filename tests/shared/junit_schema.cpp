#include "junit_schema.h"

#include <QProcess>

QString junitSchemaErrors(const QString& reportFile)
{
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                           QStringLiteral(VELMORA_JUNIT_XSD), reportFile});
    if (!lint.waitForFinished(30000))
        return QStringLiteral("xmllint did not run (scripts/setup.sh installs libxml2-utils): %1")
            .arg(lint.errorString());
    if (lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0)
        return {};
    const QString said = QString::fromLocal8Bit(lint.readAllStandardError()).trimmed();
    return said.isEmpty() ? QStringLiteral("xmllint exited with %1").arg(lint.exitCode()) : said;
}
