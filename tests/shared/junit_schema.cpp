/*
 * Validates a JUnit report with the external xmllint and, separately, reduces one to strings that
 * are easy to compare. The validator turns the process's outcome into a text whose emptiness means
 * success. The reader streams through the XML once, adding a line for each test case and amending
 * the last line when an outcome element follows.
 */
#include "junit_schema.h"

#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>

QString junitSchemaErrors(const QString& reportFile)
{
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                           QStringLiteral(VELMORA_JUNIT_XSD), reportFile});
    // False when the program could not start as well as when 30 seconds run out; errorString()
    // tells which.
    if (!lint.waitForFinished(30000))
        return QStringLiteral("xmllint did not run (scripts/setup.sh installs libxml2-utils): %1")
            .arg(lint.errorString());
    if (lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0)
        return {};
    const QString said = QString::fromLocal8Bit(lint.readAllStandardError()).trimmed();
    // A failing run that wrote nothing must still give a text, since an empty one means valid.
    return said.isEmpty() ? QStringLiteral("xmllint exited with %1").arg(lint.exitCode()) : said;
}

JunitReading readJunitReport(const QString& reportFile)
{
    JunitReading report;
    QFile file(reportFile);
    if (!file.open(QIODevice::ReadOnly))
        return report;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("testsuite")) {
            for (const QXmlStreamAttribute& a : xml.attributes())
                report.suite.insert(a.name().toString(), a.value().toString());
        } else if (xml.name() == QLatin1String("testcase")) {
            // Entered as passed because the outcome element, if there is one, comes later in the
            // stream.
            report.cases << xml.attributes().value(QLatin1String("name")).toString() +
                                QStringLiteral(": ok");
        } else if (!report.cases.isEmpty() && (xml.name() == QLatin1String("failure") ||
                                               xml.name() == QLatin1String("error") ||
                                               xml.name() == QLatin1String("skipped"))) {
            // "Adds: ok" with a failure whose message is "got 3" becomes "Adds: failure got 3".
            report.cases.last().replace(
                QStringLiteral(": ok"),
                QStringLiteral(": %1 %2").arg(
                    xml.name().toString(),
                    xml.attributes().value(QLatin1String("message")).toString()));
        }
    }
    // Cases read before the break stay in the list, ahead of this line.
    if (xml.hasError())
        report.cases << QStringLiteral("XML error: %1").arg(xml.errorString());
    return report;
}
