/*
 * Sorts a command line into the program's own options and Qt's, answers help, version and usage
 * errors as outcome values, and carries text to standard output in a way that notices failed
 * writes. CommandLine::read first separates the words, then parses the program's share and checks
 * its values; the first problem found becomes a usage error. Writes to standard output leave their
 * first error in one shared atomic, which finishStandardOutput turns into a message and a failing
 * status, so that call belongs after the last output.
 */
#include "kits/programkit_core/command_line.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace formkit {

namespace {

// The options QGuiApplication, QApplication and the X11 platform take out of the arguments
// (Qt 6.4), with one dash or two as Qt reads them.
struct QtOption
{
    const char* name;
    // Whether the next argument belongs to the option. For qmljsdebugger it does not: a value
    // comes only after '=', and the word behind it is read by itself.
    bool takesValue;
    // Whether Qt reads -name=VALUE too; else only -name VALUE.
    bool takesEqualsForm;
};

constexpr QtOption kQtOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowtitle", true, false},
    {"qwindowicon", true, false},
    {"session", true, true},
    {"style", true, true},
    {"stylesheet", true, true},
    {"display", true, false},
    {"name", true, false},
    {"visual", true, false},
    {"geometry", true, false},
    {"title", true, false},
    {"icon", true, false},
    {"reverse", false, false},
    {"widgetcount", false, false},
    {"testability", false, false},
    {"sync", false, false},
    {"nograb", false, false},
    {"dograb", false, false},
    {"qmljsdebugger", false, true},
};

// An argument read as an option: its name without dashes and what follows an '='.
struct OptionWord
{
    QString name;
    bool hasEquals = false;
};

// A lone "-", "--" and words without a dash are no options. "--style=fusion" gives the name
// "style" with hasEquals set; without an '=', left(-1) returns the whole word.
std::optional<OptionWord> optionWord(const QString& arg)
{
    if (arg.size() < 2 || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("--"))
        return std::nullopt;
    const QString word = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = word.indexOf(QLatin1Char('='));
    return OptionWord{word.left(equals), equals >= 0};
}

// Null stands for two cases, a name not in the table and a known name written with an '=' that Qt
// would not read; unknownOptionProblem tells them apart for the user.
const QtOption* qtOption(const OptionWord& word)
{
    for (const QtOption& option : kQtOptions) {
        if (word.name == QLatin1String(option.name)) {
            if (word.hasEquals && !option.takesEqualsForm)
                return nullptr;
            return &option;
        }
    }
    return nullptr;
}

QString unknownOptionProblem(const QString& arg, const OptionWord& word)
{
    // Named as it was written, dashes and all, without a value given after '='.
    const QString written = arg.left(arg.indexOf(QLatin1Char('=')));
    // A name found here can only have failed over its '=', as qtOption accepts it otherwise:
    // "-sync=1" is told that it takes no value, "-platform=offscreen" that the value comes as the
    // next argument.
    for (const QtOption& option : kQtOptions) {
        if (word.name != QLatin1String(option.name))
            continue;
        if (!option.takesValue)
            return QStringLiteral("Qt's option '%1' takes no value.").arg(written);
        return QStringLiteral("Qt's option '%1' takes its value as the next argument, not "
                              "after '='.")
            .arg(written);
    }
    return QStringLiteral("Unknown option '%1'.").arg(written);
}

// The error of the first write to standard output that failed; 0 while none has.
std::atomic<int> g_standardOutputError{0};

// Only the first error is kept, since the exchange succeeds only while 0 is stored. A failure that
// left errno at 0 is stored as EIO, or it would look like no failure.
void keepStandardOutputError(int error)
{
    int none = 0;
    g_standardOutputError.compare_exchange_strong(none, error != 0 ? error : EIO);
}

bool writeAll(const QString& text, std::FILE* stream)
{
    const QByteArray bytes = text.toLocal8Bit();
    if (stream == stdout)
        return writeStandardOutput(bytes);
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) ==
               size_t(bytes.size()) &&
           std::fflush(stream) == 0;
}

} // namespace

CommandLine::CommandLine(ProgramIdentity identity, const QList<QCommandLineOption>& options)
    : m_identity(std::move(identity)), m_help({QStringLiteral("h"), QStringLiteral("help")},
                                              QStringLiteral("Shows this help and ends.")),
      m_version({QStringLiteral("v"), QStringLiteral("version")},
                QStringLiteral("Shows the program's version and ends.")),
      m_options(options)
{
    // Qt's own options are single-dash words: an unknown one is named whole, not as a row of
    // one-letter options.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.setApplicationDescription(m_identity.summary);
    m_parser.addOption(m_help);
    m_parser.addOption(m_version);
    for (const QCommandLineOption& option : options)
        m_parser.addOption(option);
    // Appended last, which helpText relies on to find them at size - 2 and size - 1. Being in the
    // list also lets separate know them as the program's own.
    m_options << m_help << m_version;
}

CommandLineOutcome CommandLine::read(const QStringList& args)
{
    QStringList own;
    if (const QString problem = separate(args, &own); !problem.isEmpty())
        return usageError(problem);
    // parse only reports a problem, where QCommandLineParser::process would print it and end the
    // program itself.
    if (!m_parser.parse(own))
        return usageError(m_parser.errorText());
    if (const QStringList extra = m_parser.positionalArguments(); !extra.isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(extra.first()));
    for (const QCommandLineOption& option : std::as_const(m_options)) {
        // The last name is the key for m_repeatable and m_leftOutValues too, so an option's names
        // must end with the one used there, as "help" does in {"h", "help"}.
        const QString name = option.names().constLast();
        const QStringList values = m_parser.values(name);
        if (option.valueName().isEmpty() || values.isEmpty())
            continue;
        if (values.size() > 1 && !m_repeatable.contains(name))
            return usageError(
                QStringLiteral("The option '--%1' may be given only once.").arg(name));
        // QString() compares equal to an empty string, so "--name=" is refused here.
        if (values.contains(QString()))
            return usageError(QStringLiteral("The option '--%1' needs a value.").arg(name));
    }
    // Comes after the checks, so a faulty command line gets its usage error even with --help in
    // it.
    if (m_parser.isSet(m_help) || m_parser.isSet(m_version))
        return answerHelpOrVersion();
    CommandLineOutcome outcome;
    outcome.run = true;
    return outcome;
}

// Returns an empty string on success, else the problem. For {"prog", "-style", "fusion",
// "--help"}, where the program has no style option, m_qtArguments becomes {"prog", "-style",
// "fusion"} and own {"prog", "--help"}; both keep the program's name because both readers skip the
// first word.
QString CommandLine::separate(const QStringList& args, QStringList* own)
{
    m_qtArguments = args.mid(0, 1);
    *own = args.mid(0, 1);
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Everything from here on goes to the program's parser, which takes the words after "--"
        // as positional, and read then refuses them.
        if (arg == QLatin1String("--")) {
            *own += args.mid(i);
            break;
        }
        std::optional<OptionWord> word = optionWord(arg);
        if (!word) {
            *own << arg;
            continue;
        }
        // The program's own option wins over Qt's of the same name.
        bool takesValue = false;
        bool programs = false;
        for (const QCommandLineOption& option : std::as_const(m_options)) {
            if (option.names().contains(word->name)) {
                programs = true;
                takesValue = !option.valueName().isEmpty() && !word->hasEquals;
                // Any of the option's names is turned into its last one, the key looked up in
                // m_leftOutValues below.
                word->name = option.names().constLast();
            }
        }
        QStringList* into = own;
        if (!programs) {
            const QtOption* qt = qtOption(*word);
            if (!qt)
                return unknownOptionProblem(arg, *word);
            into = &m_qtArguments;
            takesValue = qt->takesValue && !word->hasEquals;
        }
        *into << arg;
        if (!takesValue)
            continue;
        // The default is put in as a word of its own, so the parser always finds a value. A next
        // word with a dash counts as the value left out; a value such as -5 therefore has to be
        // written after '=' for these options.
        if (programs && m_leftOutValues.contains(word->name) &&
            (i + 1 == args.size() || args.at(i + 1).startsWith(QLatin1Char('-')))) {
            *into << m_leftOutValues.value(word->name);
            continue;
        }
        if (i + 1 == args.size())
            return QStringLiteral("Missing value after '%1'.").arg(arg);
        // Moves i past the value, so that it is not sorted as a word of its own in the next turn.
        const QString& value = args.at(++i);
        // Most likely the value was left out; "--record --history" is no folder named so.
        if (isOption(value))
            return QStringLiteral("The option '%1' needs a value, not the option '%2'.")
                .arg(arg, value);
        *into << value;
    }
    return {};
}

// Only names known to the program or to Qt count. A word such as "-5" is no option unless one has
// that name, and can serve as a value.
bool CommandLine::isOption(const QString& arg) const
{
    const std::optional<OptionWord> word = optionWord(arg);
    if (!word)
        return false;
    if (qtOption(*word))
        return true;
    for (const QCommandLineOption& option : m_options) {
        if (option.names().contains(word->name))
            return true;
    }
    return false;
}

CommandLineOutcome CommandLine::answerHelpOrVersion() const
{
    CommandLineOutcome outcome;
    outcome.exitCode = 0;
    // Help wins where both are given.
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
    // Both texts go in with one arg call: a "%1" that the user typed and the error quotes is then
    // not taken for a placeholder.
    outcome.standardError = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                                .arg(m_identity.name, error);
    return outcome;
}

QString CommandLine::helpText() const
{
    constexpr int kWidth = 80;
    QString text = QStringLiteral("Usage: %1 [options]\n").arg(m_identity.name);
    for (const QString& line : wrappedLines(m_identity.summary, kWidth - 1))
        text += line + QLatin1Char('\n');
    // Each option's names and value, then its description in a column of its own.
    QStringList heads;
    for (const QCommandLineOption& option : m_options) {
        QStringList names;
        for (const QString& name : option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString head = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty()) {
            const bool mayBeLeftOut = m_leftOutValues.contains(option.names().constLast());
            head += (mayBeLeftOut ? QStringLiteral(" [%1]") : QStringLiteral(" <%1>"))
                        .arg(option.valueName());
        }
        heads << head;
    }
    // Two spaces part the longest head from the descriptions. With help and version alone, "  -v,
    // --version" has 15 characters, so the column is 17 and 62 characters are left for each
    // description line.
    qsizetype column = 0;
    for (const QString& head : std::as_const(heads))
        column = std::max(column, head.size() + 2);
    // The help and the version first, as Qt's own help has them.
    const QList<qsizetype> order = [&] {
        // With three options in m_options the order is 1, 2, 0. The constructor's two appended
        // options keep the size from falling below 2.
        QList<qsizetype> indices{m_options.size() - 2, m_options.size() - 1};
        for (qsizetype i = 0; i + 2 < m_options.size(); ++i)
            indices << i;
        return indices;
    }();
    text += QStringLiteral("\nOptions:\n");
    for (const qsizetype i : order) {
        const QStringList lines =
            wrappedLines(m_options.at(i).description(), int(kWidth - 1 - column));
        QString head = heads.at(i).leftJustified(column, QLatin1Char(' '));
        // Only the first line carries the head, later ones the same width in blanks. An empty
        // description yields no lines, so an option needs one to be listed.
        for (const QString& line : lines) {
            text += head + line + QLatin1Char('\n');
            head = QString(column, QLatin1Char(' '));
        }
    }
    text += QStringLiteral("\nQt's own options, such as -platform NAME or -style NAME, are "
                           "taken as well.\n");
    if (!m_identity.exitStatuses.isEmpty()) {
        text += QStringLiteral("\nExit status:\n");
        qsizetype statusColumn = 0;
        // Four more than the longest status: two spaces before it and two after.
        for (const ExitStatus& status : m_identity.exitStatuses)
            statusColumn = std::max(statusColumn, status.status.size() + 4);
        for (const ExitStatus& status : m_identity.exitStatuses) {
            QString head = (QStringLiteral("  ") + status.status)
                               .leftJustified(statusColumn, QLatin1Char(' '));
            for (const QString& line :
                 wrappedLines(status.meaning, int(kWidth - 1 - statusColumn))) {
                text += head + line + QLatin1Char('\n');
                head = QString(statusColumn, QLatin1Char(' '));
            }
        }
    }
    return text;
}

// Fills each line with as many words as fit; runs of spaces count as one. With width 7, "aa bbb
// cc" gives "aa bbb" (6) and "cc", as 6 + 1 + 2 is over 7. A word longer than the width gets a
// line to itself, uncut, and empty text gives no lines.
QStringList wrappedLines(const QString& text, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QStringList argumentsOf(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

ApplicationArguments::ApplicationArguments(const QStringList& args)
{
    for (const QString& arg : args)
        m_storage.push_back(arg.toLocal8Bit());
    // By non-const reference, so that data() points into the stored array itself. QApplication
    // goes on using argc and argv, so this object has to outlive it.
    for (QByteArray& arg : m_storage)
        m_pointers.push_back(arg.data());
    m_argc = int(m_pointers.size());
    // Added after the count is taken: argv ends with a null pointer that argc leaves out.
    m_pointers.push_back(nullptr);
}

// When standard output fails, the error text is not written and the status comes back non-zero,
// even for a help request whose exit code was 0.
int putOut(const CommandLineOutcome& outcome, const QString& program)
{
    if (!outcome.standardOutput.isEmpty() && !writeAll(outcome.standardOutput, stdout))
        return finishStandardOutput(program, outcome.exitCode);
    if (!outcome.standardError.isEmpty())
        writeAll(outcome.standardError, stderr);
    return outcome.exitCode;
}

void holdClosedStandardStreams()
{
    // A closed descriptor's number would go to the next file or socket opened, and the program's
    // output would end up in it. So this has to run before anything else is opened. Going upwards,
    // open, which takes the lowest free number, normally lands on the stream itself.
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) != -1)
            continue;
        // Read-only on purpose for the output streams: a write to them still fails with EBADF
        // instead of vanishing unnoticed.
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != stream) {
            ::dup2(held, stream);
            ::close(held);
        }
    }
}

bool writeStandardOutput(const QByteArray& bytes)
{
    // Cleared so that an error left by some earlier call is not recorded as this write's. The
    // flush in the condition makes a full disk or closed pipe show now, not at exit.
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
        std::fflush(stdout) == 0)
        return true;
    keepStandardOutputError(errno);
    return false;
}

namespace {

// Gathers text up to a newline or a flush and hands it on in one write. It sets up no put area, so
// every character reaches overflow: "a\nb" writes "a\n" at once and holds "b".
class StandardOutputBuffer final : public std::streambuf
{
protected:
    int_type overflow(int_type c) override
    {
        // An eof argument brings no character and only asks for a flush; not_eof gives a result
        // that does not read as failure.
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
        m_line += char(c);
        if (c == '\n')
            return sync() == 0 ? c : traits_type::eof();
        return c;
    }
    int sync() override
    {
        if (m_line.isEmpty())
            return 0;
        const bool written = writeStandardOutput(m_line);
        // Dropped even when the write failed, so the same text is not tried again. The -1 makes
        // the stream go bad, and it ignores further output until cleared.
        m_line.clear();
        return written ? 0 : -1;
    }

private:
    QByteArray m_line;
};

} // namespace

std::ostream& standardOutputStream()
{
    // Built before the stream and so destroyed after it. Neither destructor writes a held,
    // unfinished line; the flush in finishStandardOutput does.
    static StandardOutputBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

int finishStandardOutput(const QString& program, int status)
{
    // Brings out a last line without a newline first, so that its failure is counted below as
    // well.
    standardOutputStream().flush();
    errno = 0;
    if (std::fflush(stdout) != 0)
        keepStandardOutputError(errno);
    else if (!std::ferror(stdout) && g_standardOutputError.load() == 0)
        return status;
    int error = g_standardOutputError.load();
    // Written through a stream of its own that failed earlier: a closed standard output (or
    // one held by holdClosedStandardStreams) can still be told apart; any other cause is not
    // guessed at.
    if (error == 0) {
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY)
            error = EBADF;
    }
    std::fprintf(stderr, "%s: cannot write to standard output%s%s\n", qPrintable(program),
                 error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
    std::fflush(stderr);
    // A status that already tells of a failure is kept, and only 0 becomes 1.
    return status != 0 ? status : 1;
}

} // namespace formkit
