#pragma once

#include "junit_schema.h"
#include "scripted_process.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

#include <algorithm>

constexpr int kScriptedTimeoutMs = 60000;

// A run of a table: its arguments, and what it must end with. Lines, cases and records are
// wildcard patterns (* any text, ? one character); the times a line gives are real time,
// whatever the machine's load, so they are left open here (the tests on virtual time hold
// them).
struct ScriptedRow
{
    const char* name;
    QStringList arguments;
    int exitCode;
    QStringList lines;
    QStringList cases;
    QStringList records;
};

inline bool matchesWildcard(const QString& pattern, const QString& text)
{
    const QRegularExpression wildcard(QRegularExpression::wildcardToRegularExpression(pattern));
    return wildcard.match(text).hasMatch();
}

// Every text matches its pattern, in order, and there are as many of each.
inline QString mismatch(const QStringList& patterns, const QStringList& texts)
{
    for (qsizetype i = 0; i < std::max(patterns.size(), texts.size()); ++i) {
        const QString pattern = patterns.value(i, QStringLiteral("(nothing)"));
        const QString text = texts.value(i, QStringLiteral("(nothing)"));
        if (!matchesWildcard(pattern, text))
            return QStringLiteral("line %1: \"%2\" is not \"%3\"").arg(i).arg(text, pattern);
    }
    return {};
}

// The run ended as its row says: exit status, lines, JUnit cases valid against the kept
// schema, records, and where and when it ran in the report.
inline void checkScriptedRun(const ScriptedRow& row, ScriptedProcess& run)
{
    QVERIFY(run.finish(kScriptedTimeoutMs));
    QVERIFY2(run.exitCode() == row.exitCode,
             qPrintable(QStringLiteral("exit %1; stderr: %2")
                            .arg(run.exitCode())
                            .arg(run.err().join(QLatin1Char('\n')))));
    const QString lines = mismatch(row.lines, run.out());
    QVERIFY2(lines.isEmpty(), qPrintable(lines + QLatin1Char('\n') + run.out().join('\n')));
    const QString cases = mismatch(row.cases, run.junitCases());
    QVERIFY2(cases.isEmpty(), qPrintable(cases));
    const QString schema = run.junitSchemaErrors();
    QVERIFY2(schema.isEmpty(), qPrintable(schema));
    const QString records = mismatch(row.records, run.records());
    QVERIFY2(records.isEmpty(), qPrintable(records));
    // Where and when it ran, whatever ran: no empty property or attribute.
    const JunitReading reading = readJunitReport(run.junitFile());
    QVERIFY(!reading.suite.value(QStringLiteral("timestamp")).isEmpty());
    QVERIFY(!reading.suite.value(QStringLiteral("hostname")).isEmpty());
    QFile file(run.junitFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const char* property : {"version", "board"}) {
        const QByteArray empty = QByteArray("<property name=\"") + property + "\" value=\"\"/>";
        QVERIFY2(!text.contains(empty), text.constData());
    }
    // The station and the board serial go into the report as for a run by hand.
    if (row.arguments.contains(QStringLiteral("--station"))) {
        QVERIFY(text.contains(R"(<property name="station" value="line-3"/>)"));
        QVERIFY(text.contains(R"(<property name="board_serial" value="SN-7"/>)"));
    }
}
