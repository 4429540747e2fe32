#pragma once

#include <ostream>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// A program's command line is read once, in main, before any QApplication exists: what needs
// no display (help, version, a usage error, an answer printed on standard output) is answered
// without one, and the QApplication is made from Qt's own options alone.

namespace formkit {

// The exit status of a command line that cannot be used.
constexpr int kUsageExitCode = 2;

// One way a program can end, as --help lists it: "0", "128+N", and what it means.
struct ExitStatus
{
    QString status;
    QString meaning;
};

// What --help and --version say about a program.
struct ProgramIdentity
{
    QString name;
    QString version;
    // The paragraph under the usage line of --help.
    QString summary;
    // Every status the program can end with, listed at the end of --help.
    QList<ExitStatus> exitStatuses;
};

// Lines wrapped at the last blank before `width` columns; a word longer than a line stands
// on a line of its own.
QStringList wrappedLines(const QString& text, int width);

// What reading a command line decided: run the program, or end it at once with exitCode
// after putting out standardOutput and standardError.
struct CommandLineOutcome
{
    bool run = false;
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// A program's command line: its own options, plus -h/--help and -v/--version, and Qt's own
// options (-platform NAME, -style NAME, ...), which are set apart for the QApplication (a
// program's option of the same name as one of Qt's is the program's). A program that is
// handed no options runs exactly as it would without this class.
class CommandLine
{
public:
    CommandLine(ProgramIdentity identity, const QList<QCommandLineOption>& options);

    // args: the program first, as main's argv gives them. When the outcome is to run,
    // parser() holds the program's own options and qtArguments() Qt's.
    CommandLineOutcome read(const QStringList& args);

    const QCommandLineParser& parser() const { return m_parser; }
    const ProgramIdentity& identity() const { return m_identity; }
    // The program and Qt's own options in the order given, to make the QApplication with.
    const QStringList& qtArguments() const { return m_qtArguments; }

    // Lets the option named name (its long name) be given more than once, each value kept.
    void allowRepeats(const QString& name) { m_repeatable << name; }
    // Lets the option named name be given without its value: when no argument follows it, or
    // the next is an option, it reads as leftOut. --help shows its value as [VALUE].
    void allowLeftOutValue(const QString& name, const QString& leftOut)
    {
        m_leftOutValues.insert(name, leftOut);
    }

    // For what the program itself finds wrong once read() has said to run: "NAME: error"
    // and the hint, exit status 2.
    CommandLineOutcome usageError(const QString& error) const;

private:
    CommandLineOutcome answerHelpOrVersion() const;
    QString helpText() const;
    // Sets Qt's options apart from the program's; a problem when one lacks its value or a
    // value given as an argument of its own is itself an option.
    QString separate(const QStringList& args, QStringList* own);
    bool isOption(const QString& arg) const;

    ProgramIdentity m_identity;
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QList<QCommandLineOption> m_options;
    QStringList m_qtArguments;
    QStringList m_repeatable;
    QHash<QString, QString> m_leftOutValues;
};

// main's arguments as strings.
QStringList argumentsOf(int argc, char** argv);

// The argc and argv a QApplication is made with, which it keeps: this must outlive it.
class ApplicationArguments
{
public:
    explicit ApplicationArguments(const QStringList& args);
    ApplicationArguments(const ApplicationArguments&) = delete;
    ApplicationArguments& operator=(const ApplicationArguments&) = delete;

    int& argc() { return m_argc; }
    char** argv() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char*> m_pointers;
    int m_argc = 0;
};

// Puts out an outcome's texts on the standard streams; its exit status, or 1 (with one line
// on standard error) when standard output could not take the text.
int putOut(const CommandLineOutcome& outcome, const QString& program);

// First thing in main: a standard stream the program was started without (closed) is held by
// /dev/null opened for reading, so that no file the program opens later becomes its standard
// output, and a write to it still fails as a closed one does (EBADF).
void holdClosedStandardStreams();

// Writes bytes to standard output and flushes them; false when they did not all go, the
// write's own error kept for finishStandardOutput (errno is long overwritten by then).
bool writeStandardOutput(const QByteArray& bytes);

// A std::ostream onto standard output through writeStandardOutput, a line at a time (and on
// flush), for code that prints to a stream: a failed write keeps its own error.
std::ostream& standardOutputStream();

// After a program has printed an answer on standard output: status, or 1 with one line on
// standard error when what was printed did not all reach standard output (a full disk, a
// closed pipe), naming the failed write's own error.
int finishStandardOutput(const QString& program, int status);

} // namespace formkit
