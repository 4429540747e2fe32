#pragma once

#include "apps/velmora_test_app/test_app_program.h"
#include "virtual_time.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// VelmoraTestApp built in this process as main builds it, from a command line, on virtual
// time: the lines it prints are kept, and --record and --junit (withFiles) write in a folder
// of its own. The windows are real (offscreen); the waits are virtual.
class ProgramRig
{
public:
    explicit ProgramRig(QStringList arguments, bool withFiles = true,
                        TestAppProgram::Setup setup = {});

    // The command line did not read: its usage error, else empty.
    QString usageError() const { return m_usageError; }
    // The program made; null when the command line or the board did not read.
    TestAppProgram* program() { return m_program.get(); }
    // start(), then virtual time until the program asks to end or seconds have passed;
    // its exit status as main gives it, or none when it did not end.
    std::optional<int> run(double seconds = 600);
    // Virtual time moves on by seconds, the program's events handled on the way.
    void pass(double seconds);

    VirtualTime& time() { return m_time; }
    QStringList out() const { return m_out; }
    QStringList err() const { return m_err; }
    QString junitFile() const { return m_dir.filePath(QStringLiteral("report.xml")); }
    QString recordFolder() const { return m_dir.filePath(QStringLiteral("records")); }
    // As ScriptedProcess gives them.
    QStringList junitCases() const;
    QStringList records() const;

private:
    QTemporaryDir m_dir;
    VirtualTime m_time;
    QStringList m_out;
    QStringList m_err;
    QString m_usageError;
    std::unique_ptr<TestAppProgram> m_program;
    bool m_started = false;
};

// Every text matches its wildcard pattern (* any text, ? one character), in order, and
// there are as many of each: empty, else the first that does not.
QString mismatch(const QStringList& patterns, const QStringList& texts);
