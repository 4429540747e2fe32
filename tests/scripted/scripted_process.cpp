/*
 * Starts the program in a temporary folder and turns what it prints and writes into lists a test
 * can compare. The constructor launches it without waiting, so several runs can overlap. Output is
 * gathered in two byte buffers shared by the polling reads and finish(), which fills the exit code
 * and final lines. The file readers look at the disk when called, so they belong after finish().
 */
#include "scripted_process.h"

#include "junit_schema.h"
#include "record_kit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QStringList linesOf(const QByteArray& bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // Blank lines go too, not just the end after the last newline: "a\n\nb\n" gives a, b.
    lines.removeAll(QString());
    return lines;
}

} // namespace

ScriptedProcess::ScriptedProcess(QStringList arguments, bool withFiles,
                                 const QStringList& environment, std::function<void()> childSetup)
    : m_process(std::make_unique<QProcess>())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    // Splits at the first '=' only: "A=b=c" sets A to "b=c". Coming after the removals, an entry
    // can put DISPLAY back.
    for (const QString& entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    QDir().mkpath(m_dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    m_process->setProcessEnvironment(env);
    if (childSetup)
        m_process->setChildProcessModifier(std::move(childSetup));
    m_process->setWorkingDirectory(m_dir.path());
    if (withFiles)
        arguments << QStringLiteral("--record") << recordFolder() << QStringLiteral("--junit")
                  << junitFile();
    m_process->start(QStringLiteral(VELMORA_TEST_APP), arguments);
}

bool ScriptedProcess::finish(int timeoutMs)
{
    // One that has already ended (its end seen by an event loop meanwhile) is not waited for.
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(timeoutMs)) {
        m_process->kill();
        m_process->waitForFinished(1000);
        // The exit code stays -1 and out() and err() stay empty, whatever was printed.
        return false;
    }
    m_exitCode = m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    // Appends, since a read drains the process: what outSoFar() took will not come again.
    m_outSoFar += m_process->readAllStandardOutput();
    m_out = linesOf(m_outSoFar);
    m_errSoFar += m_process->readAllStandardError();
    m_err = linesOf(m_errSoFar);
    return true;
}

QStringList ScriptedProcess::outSoFar()
{
    m_outSoFar += m_process->readAllStandardOutput();
    // Splits the whole buffer each time, so a line cut between two reads is joined; the last one
    // may still be partial.
    return linesOf(m_outSoFar);
}

QStringList ScriptedProcess::errSoFar()
{
    m_errSoFar += m_process->readAllStandardError();
    return linesOf(m_errSoFar);
}

QStringList ScriptedProcess::filesLeft() const
{
    QStringList files;
    QDirIterator it(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(m_dir.path()).relativeFilePath(it.next());
        if (!path.startsWith(QLatin1String("runtime/")))
            files << path;
    }
    // The iterator promises no order.
    files.sort();
    return files;
}

QStringList ScriptedProcess::junitCases() const
{
    return readJunitReport(junitFile()).cases;
}

QString ScriptedProcess::junitSchemaErrors() const
{
    // Without the leading ::, the name would find this member, which takes no argument.
    return ::junitSchemaErrors(junitFile());
}

QStringList ScriptedProcess::records() const
{
    QStringList list;
    QFile file(recordFolder() + QStringLiteral("/records.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // A line that is not valid JSON still gives an entry, made from an empty object.
        if (!line.isEmpty())
            list << RecordKit::summary(QJsonDocument::fromJson(line).object());
    }
    return list;
}
