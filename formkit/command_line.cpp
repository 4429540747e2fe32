#include "formkit/command_line.h"

#include <QCoreApplication>

#include <cstdio>

namespace formkit {

CommandLine::CommandLine(ProgramIdentity identity, const QList<QCommandLineOption>& options)
    : m_identity(std::move(identity)), m_help({QStringLiteral("h"), QStringLiteral("help")},
                                              QStringLiteral("Shows this help and ends.")),
      m_version({QStringLiteral("v"), QStringLiteral("version")},
                QStringLiteral("Shows the program's version and ends."))
{
    // -platform and the other Qt options are single-dash words; read so, an unknown one is
    // named whole instead of as a row of one-letter options.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.setApplicationDescription(m_identity.summary);
    m_parser.addOption(m_help);
    m_parser.addOption(m_version);
    for (const QCommandLineOption& option : options)
        m_parser.addOption(option);
}

CommandLineOutcome CommandLine::read(const QStringList& args)
{
    const bool parsed = m_parser.parse(args);
    // As before the QApplication, where an unknown option may be Qt's own: the answer wins.
    if (m_parser.isSet(m_help) || m_parser.isSet(m_version))
        return answerHelpOrVersion();
    if (!parsed)
        return usageError(m_parser.errorText());
    if (const QStringList extra = m_parser.positionalArguments(); !extra.isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(extra.first()));
    for (const QString& name : m_parser.optionNames()) {
        if (m_parser.value(name).isEmpty() && !m_parser.values(name).isEmpty())
            return usageError(QStringLiteral("The option '%1' needs a value.").arg(name));
    }
    CommandLineOutcome outcome;
    outcome.run = true;
    return outcome;
}

std::optional<int> CommandLine::answerBeforeApplication(int& argc, char** argv)
{
    QStringList rawArgs;
    for (int i = 0; i < argc; ++i)
        rawArgs << QString::fromLocal8Bit(argv[i]);
    // Unknown options here may be Qt's own: only read() can tell.
    m_parser.parse(rawArgs);
    if (!m_parser.isSet(m_help) && !m_parser.isSet(m_version))
        return std::nullopt;
    // The help text wants an application object; one without a GUI needs no display.
    std::optional<QCoreApplication> core;
    if (!QCoreApplication::instance())
        core.emplace(argc, argv);
    const CommandLineOutcome outcome = answerHelpOrVersion();
    putOut(outcome);
    return outcome.exitCode;
}

CommandLineOutcome CommandLine::answerHelpOrVersion() const
{
    CommandLineOutcome outcome;
    outcome.exitCode = 0;
    if (m_parser.isSet(m_help))
        outcome.standardOutput = helpText();
    else
        outcome.standardOutput = m_identity.name + QLatin1Char(' ') + m_identity.version + '\n';
    return outcome;
}

CommandLineOutcome CommandLine::usageError(const QString& error) const
{
    CommandLineOutcome outcome;
    outcome.exitCode = kUsageExitCode;
    outcome.standardError = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                                .arg(m_identity.name, error);
    return outcome;
}

QString CommandLine::helpText() const
{
    // The parser's own usage line names the program by the path it was started with.
    QString text = m_parser.helpText();
    const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
    text.replace(0, firstLineEnd, QStringLiteral("Usage: %1 [options]").arg(m_identity.name));
    text += QStringLiteral("\nQt's own options, such as -platform NAME or -style NAME, are "
                           "taken as well.\n");
    return text;
}

void putOut(const CommandLineOutcome& outcome)
{
    if (!outcome.standardOutput.isEmpty()) {
        std::fputs(outcome.standardOutput.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
    }
    if (!outcome.standardError.isEmpty()) {
        std::fputs(outcome.standardError.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
}

} // namespace formkit
