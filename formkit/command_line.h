#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace formkit {

// The exit status of a command line that cannot be used.
constexpr int kUsageExitCode = 2;

// What --help and --version say about a program.
struct ProgramIdentity
{
    QString name;
    QString version;
    // The line under the usage line of --help.
    QString summary;
};

// What reading a command line decided: run the program, or end it at once with exitCode
// after putting out standardOutput and standardError.
struct CommandLineOutcome
{
    bool run = false;
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// A program's command line: its own options, plus -h/--help and -v/--version. A program that
// is handed no options runs exactly as it would without this class. Qt's own options
// (-platform and the rest) are taken out of the arguments by QApplication, before read().
class CommandLine
{
public:
    CommandLine(ProgramIdentity identity, const QList<QCommandLineOption>& options);

    // args: the program first, as QCoreApplication::arguments() gives them. When the outcome
    // is to run, parser() holds the options' values.
    CommandLineOutcome read(const QStringList& args);

    // For main, before the QApplication exists: answers --help and --version, which need no
    // display, and gives the exit status; everything else (Qt's options included) is left to
    // read().
    std::optional<int> answerBeforeApplication(int& argc, char** argv);

    const QCommandLineParser& parser() const { return m_parser; }
    const ProgramIdentity& identity() const { return m_identity; }

private:
    CommandLineOutcome answerHelpOrVersion() const;
    CommandLineOutcome usageError(const QString& error) const;
    QString helpText() const;

    ProgramIdentity m_identity;
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
};

// Puts out an outcome's texts on the standard streams.
void putOut(const CommandLineOutcome& outcome);

} // namespace formkit
