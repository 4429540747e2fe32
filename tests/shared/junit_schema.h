#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Checks a JUnit report file against tests/shared/junit.xsd, the shape CI servers read, with
// xmllint. Empty when it validates; else what xmllint said, or why it could not run, so a
// missing xmllint fails the test instead of passing it.
QString junitSchemaErrors(const QString& reportFile);

// What a JUnit report file says, as the tests compare it.
struct JunitReading
{
    QMap<QString, QString> suite; // the testsuite's attributes
    // One a case: "Name: ok", "Name: failure <message>", "Name: error <message>" or "Name:
    // skipped <message>"; a last line "XML error: ..." where the file does not parse.
    QStringList cases;
};
// Empty when the file cannot be read.
JunitReading readJunitReport(const QString& reportFile);
