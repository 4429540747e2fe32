/*
 * Passes finished records on to the records file, the JUnit report and a listener's callbacks. The
 * two file outputs check their target once, in the constructor, and stay off after a problem. From
 * take() an empty text means kept or not concerned; other text is the reason that fills %1 in
 * lostWarning().
 */
#include "records/record_outputs.h"

#include "records/junit_report.h"
#include "records/record_file.h"

#include <utility>

namespace records {

JsonLinesOutput::JsonLinesOutput(QString folder, const std::function<void(const QString&)>& warn)
    : m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        return;
    const QString problem = prepareFolder(m_folder);
    m_on = problem.isEmpty();
    if (!m_on && warn)
        warn(QStringLiteral("Test records are off: %1. The tests go on unrecorded.").arg(problem));
}

QString JsonLinesOutput::take(const RunRecord& record)
{
    // Being off is no loss to report: the constructor has given its warning, so the tests that
    // follow bring no further ones.
    if (!m_on)
        return {};
    return appendLine(recordsPath(m_folder), toLine(record));
}

QString JsonLinesOutput::lostWarning() const
{
    return QStringLiteral("A test record was lost: %1");
}

JunitOutput::JunitOutput(QString file, const std::function<void(const QString&)>& warn)
    : m_file(std::move(file))
{
    if (m_file.isEmpty())
        return;
    if (const QString problem = junitProblem(m_file); !problem.isEmpty()) {
        if (warn)
            warn(QStringLiteral("JUnit reports are off: %1.").arg(problem));
        // The empty path is what marks this output as off; take() tests it.
        m_file.clear();
    }
}

QString JunitOutput::take(const RunRecord& record)
{
    if (m_file.isEmpty() || record.test != Test::RunAll)
        return {};
    return writeJunitReport(m_file, record);
}

QString JunitOutput::lostWarning() const
{
    return QStringLiteral("The JUnit report was not written: %1");
}

QString ListenerOutput::take(const RunRecord& record)
{
    // Callbacks are optional, and calling an empty std::function would throw.
    if (m_listener.recorded)
        m_listener.recorded(record);
    return {};
}

void ListenerOutput::takeStage(const StageRecord& stage)
{
    if (m_listener.stageRecorded)
        m_listener.stageRecorded(stage);
}

void ListenerOutput::programEnding(const Ending& ending)
{
    if (m_listener.programEnding)
        m_listener.programEnding(ending);
}

} // namespace records
