#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// VelmoraTestApp started as a CI job starts it: by its path, with no display at all, in a
// folder of its own where --record and --junit write.
class ScriptedProcess
{
public:
    // arguments: the run's own; withFiles adds --record DIR --junit FILE in its folder;
    // environment: NAME=VALUE entries added to its environment; childSetup runs in the child
    // before the program starts.
    explicit ScriptedProcess(QStringList arguments, bool withFiles = true,
                             const QStringList& environment = {},
                             std::function<void()> childSetup = {});

    // Waits for the end; false when it did not come within timeoutMs.
    bool finish(int timeoutMs);
    // -1 when it crashed or never ended.
    int exitCode() const { return m_exitCode; }
    QStringList out() const { return m_out; }
    QStringList err() const { return m_err; }
    // Reads what has come on standard output (error) so far, without waiting.
    QStringList outSoFar();
    QStringList errSoFar();

    QProcess& process() { return *m_process; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString junitFile() const { return m_dir.filePath(QStringLiteral("report.xml")); }
    QString recordFolder() const { return m_dir.filePath(QStringLiteral("records")); }
    // Every file the run left in its folder, relative to it.
    QStringList filesLeft() const;

    // The report's test cases, one a line: "Name: ok", "Name: failure <message>", "Name:
    // error <message>", "Name: skipped <message>"; empty when there is no report.
    QStringList junitCases() const;
    // What xmllint finds wrong with the report against the kept JUnit schema; empty when it
    // is valid.
    QString junitSchemaErrors() const;
    // Each record of records.jsonl in one line: "led completed: led=pass".
    QStringList records() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_outSoFar;
    QByteArray m_errSoFar;
    int m_exitCode = -1;
    QStringList m_out;
    QStringList m_err;
};
