#pragma once

#include <QString>

// Checks a JUnit report file against tests/shared/junit.xsd, the shape CI servers read, with
// xmllint. Empty when it validates; else what xmllint said, or why it could not run, so a
// missing xmllint fails the test instead of passing it.
QString junitSchemaErrors(const QString& reportFile);
