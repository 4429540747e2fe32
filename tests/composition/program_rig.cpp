/*
 * Turns a command line into a running program inside the test and drives it on the rig's clock.
 * The constructor leaves either a usage error or a program, and a caller tests which before it
 * goes on. run() and pass() share m_started, so whichever comes first starts the program and the
 * other continues it; the report and records are then read back from the rig's folder.
 */
#include "program_rig.h"

#include "junit_schema.h"
#include "record_kit.h"

#include "apps/velmora_test_app/real_board.h"
#include "apps/velmora_test_app/test_app_command_line.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

ProgramRig::ProgramRig(QStringList arguments, bool withFiles, TestAppProgram::Setup setup)
{
    arguments.prepend(QStringLiteral("VelmoraTestApp"));
    if (withFiles)
        arguments << QStringLiteral("--record") << recordFolder() << QStringLiteral("--junit")
                  << junitFile();
    TestAppOptions options;
    const formkit::CommandLineOutcome outcome = readTestAppCommandLine(arguments, &options);
    if (!outcome.run) {
        m_usageError = outcome.standardError.trimmed();
        return;
    }
    RealBoard board;
    if (const std::string error = board.prepare(options); !error.empty()) {
        m_usageError = QString::fromStdString(error);
        return;
    }
    // These three replace whatever the caller put there; other settings, such as messages or
    // listPorts, go through as given. The lambdas hold this, so the rig must stay where it was
    // built.
    setup.time = &m_time;
    setup.print = [this](const QString& line) { m_out << line; };
    setup.warn = [this](const QString& line) { m_err << line; };
    m_program = std::make_unique<TestAppProgram>(options, testAppIdentity(), std::move(board),
                                                 std::move(setup));
}

std::optional<int> ProgramRig::run(double seconds)
{
    if (!m_program)
        return std::nullopt;
    if (!m_started) {
        m_started = true;
        if (const std::optional<int> ended = m_program->start())
            return m_program->finish(*ended);
    }
    const double until = m_time.elapsed() + seconds;
    // An end is noticed after the pump in which it came. The last step is not shortened as in
    // pass(), because here the seconds are a limit and not an exact length.
    while (!m_program->endedWith() && m_time.elapsed() < until)
        m_time.pumpEvents(0.05f);
    if (!m_program->endedWith())
        return std::nullopt;
    return m_program->finish(*m_program->endedWith());
}

void ProgramRig::pass(double seconds)
{
    if (m_program && !m_started) {
        m_started = true;
        (void)m_program->start();
    }
    const double until = m_time.elapsed() + seconds;
    while (m_time.elapsed() < until)
        m_time.pumpEvents(float(std::min(0.05, until - m_time.elapsed())));
}

QStringList ProgramRig::junitCases() const
{
    return readJunitReport(junitFile()).cases;
}

QStringList ProgramRig::records() const
{
    QStringList list;
    QFile file(recordFolder() + QStringLiteral("/records.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            list << RecordKit::summary(QJsonDocument::fromJson(line).object());
    return list;
}

QString mismatch(const QStringList& patterns, const QStringList& texts)
{
    for (qsizetype i = 0; i < std::max(patterns.size(), texts.size()); ++i) {
        // The shorter list is filled out with "(nothing)": given two patterns and one text, i = 1
        // sets the second pattern against "(nothing)".
        const QString pattern = patterns.value(i, QStringLiteral("(nothing)"));
        const QString text = texts.value(i, QStringLiteral("(nothing)"));
        const QRegularExpression wildcard(QRegularExpression::wildcardToRegularExpression(pattern));
        if (!wildcard.match(text).hasMatch())
            return QStringLiteral("line %1: \"%2\" is not \"%3\"").arg(i).arg(text, pattern);
    }
    return {};
}
