// Each program's manual page against its --help: every option the program takes is in the
// SYNOPSIS and has its paragraph in OPTIONS, every exit status --help lists is in EXIT STATUS,
// and the page names nothing the program does not have.

#include "apps/memprobe/memprobe_command_line.h"
#include "apps/velmora_test_app/test_app_command_line.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Compares two readings of the same facts for each program: the help text, obtained by calling the
// program's own command line reader in-process, and the roff source of its manual page. The help
// is cut into sets of long options and exit statuses by row patterns. The page is split into
// sections, whose lines or paragraph tags are turned into plain text before names are picked out.
// The sets must be equal, so a name missing on either side fails.
QString helpOf(const QString& program)
{
    const QStringList args{QStringLiteral("/usr/bin/") + program, QStringLiteral("--help")};
    if (program == QLatin1String("MemProbe")) {
        MemProbeOptions options;
        return readMemProbeCommandLine(args, &options).standardOutput;
    }
    TestAppOptions options;
    return readTestAppCommandLine(args, &options).standardOutput;
}

// The long options of --help's option list.
QSet<QString> helpOptions(const QString& help)
{
    QSet<QString> names;
    // A row is indented by two blanks and may lead with a short form, so "  -h, --help" gives
    // "--help". A single-dash option such as "-platform" does not match.
    const QRegularExpression row(QStringLiteral("^  (?:-\\w, )?(--[a-z0-9][a-z0-9-]*)"));
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = row.match(line); m.hasMatch())
            names << m.captured(1);
    }
    return names;
}

// The statuses under --help's "Exit status:".
QSet<QString> helpStatuses(const QString& help)
{
    QSet<QString> statuses;
    const QStringList lines = help.split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(QStringLiteral("Exit status:"));
    // Two or more blanks must separate the status from its description: "  128+N  text" gives
    // "128+N".
    const QRegularExpression row(QStringLiteral("^  (\\S+)  +\\S"));
    // Without the heading, start is -1 and the loop must not run, or it would read the help from
    // its top. Otherwise it reads on to the end of the help.
    for (qsizetype i = start + 1; start >= 0 && i < lines.size(); ++i) {
        if (const QRegularExpressionMatch m = row.match(lines.at(i)); m.hasMatch())
            statuses << m.captured(1);
    }
    return statuses;
}

// A line of roff as it reads: no macro name, no quotes, no font changes, \- as a dash. The
// alternating macros (.BI, .BR, ...) join their words; .B and .I keep the blanks.
QString plainText(QString line)
{
    if (line.startsWith(QLatin1Char('.'))) {
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString macro = line.mid(1, blank < 0 ? -1 : blank - 1);
        line = blank < 0 ? QString() : line.mid(blank + 1);
        // Two-letter macros set their words without blanks between them, so only blanks inside
        // quotes survive: .BI 128+ N becomes "128+N", while .BI \-\-com1 " DEVICE" becomes "--com1
        // DEVICE".
        if (macro.size() == 2) {
            QStringList words;
            static const QRegularExpression word(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
            for (const QRegularExpressionMatch& m : word.globalMatch(line))
                words << (m.hasCaptured(1) ? m.captured(1) : m.captured(2));
            line = words.join(QString());
        }
    }
    static const QRegularExpression font(QStringLiteral("\\\\f[BIRP]"));
    line.remove(font);
    line.replace(QLatin1String("\\-"), QLatin1String("-"));
    // Quotes are still here when the words were not split above, as after .B or in running text.
    line.remove(QLatin1Char('"'));
    return line;
}

struct ManualPage
{
    // The roff lines of each section, by the section's name.
    QHash<QString, QStringList> sections;

    // The plain text of a section, a line each.
    QString text(const QString& section) const
    {
        QStringList lines;
        for (const QString& line : sections.value(section))
            lines << plainText(line);
        return lines.join(QLatin1Char('\n'));
    }
    // The tags of a section's .TP (and .TQ) paragraphs, as plain text.
    QStringList tags(const QString& section) const
    {
        QStringList found;
        const QStringList lines = sections.value(section);
        // The tag is the line after the macro, so a macro on the section's last line has none.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            if (lines.at(i) == QLatin1String(".TP") || lines.at(i) == QLatin1String(".TQ"))
                found << plainText(lines.at(i + 1)).trimmed();
        }
        return found;
    }
};

ManualPage readPage(const QString& path)
{
    QFile file(path);
    // A page that cannot be read aborts the whole test program instead of passing for an empty
    // page.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    ManualPage page;
    QString section;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".SH "))) {
            section = line.mid(4).remove(QLatin1Char('"'));
            continue;
        }
        // Lines above the first .SH are kept under the empty name, and a repeated section name
        // adds to the earlier lines.
        page.sections[section] << line;
    }
    return page;
}

QSet<QString> longOptionsIn(const QString& text)
{
    QSet<QString> names;
    // The dashes must not follow a word character or another dash, so "[--json]" counts and "a--b"
    // does not. The text must already be plain, since roff's \-\- would not match.
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--[a-z0-9][a-z0-9-]*)"));
    for (const QRegularExpressionMatch& m : option.globalMatch(text))
        names << m.captured(1);
    return names;
}

QString listed(QSet<QString> names)
{
    // A QSet has no fixed order; sorting keeps the failure messages the same from run to run.
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted.join(QStringLiteral(", "));
}

} // namespace

class TestManualPages : public QObject
{
    Q_OBJECT

private slots:
    void pageMatchesTheHelp_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("VelmoraTestApp") << "VelmoraTestApp";
        QTest::newRow("MemProbe") << "MemProbe";
    }
    void pageMatchesTheHelp()
    {
        QFETCH(QString, program);
        const QString help = helpOf(program);
        const ManualPage page = readPage(QStringLiteral(VELMORA_MANUAL_DIR "/%1.1").arg(program));

        const QSet<QString> options = helpOptions(help);
        // Guards the comparisons below: if the row pattern stopped matching the help, an empty set
        // could equal another empty one.
        QVERIFY2(options.size() >= 8, qPrintable(help));
        const QSet<QString> synopsis = longOptionsIn(page.text(QStringLiteral("SYNOPSIS")));
        QVERIFY2(synopsis == options,
                 qPrintable(QStringLiteral("SYNOPSIS lacks: %1; names what --help has not: %2")
                                .arg(listed(options - synopsis), listed(synopsis - options))));

        // Tags are gathered into one set, so an option may share its tag with others or have its
        // own.
        QSet<QString> described;
        for (const QString& tag : page.tags(QStringLiteral("OPTIONS")))
            described += longOptionsIn(tag);
        QVERIFY2(described == options,
                 qPrintable(QStringLiteral("OPTIONS lacks: %1; names what --help has not: %2")
                                .arg(listed(options - described), listed(described - options))));

        const QSet<QString> statuses = helpStatuses(help);
        QVERIFY2(statuses.contains(QStringLiteral("128+N")), qPrintable(help));
        const QStringList tags = page.tags(QStringLiteral("EXIT STATUS"));
        // The whole tag must equal the status here, unlike OPTIONS, where names are picked out of
        // the tag.
        const QSet<QString> paged(tags.begin(), tags.end());
        QVERIFY2(paged == statuses,
                 qPrintable(QStringLiteral("EXIT STATUS lacks: %1; names what --help has not: %2")
                                .arg(listed(statuses - paged), listed(paged - statuses))));
    }

    // The reading itself: a tag in each form the pages use.
    void roffReadsAsText_data()
    {
        QTest::addColumn<QString>("roff");
        QTest::addColumn<QString>("text");
        QTest::newRow("bold and italic") << ".BI \\-\\-com1 \" DEVICE\""
                                         << "--com1 DEVICE";
        QTest::newRow("font changes") << ".BR \\-\\-memtest \" [\\fIBAR\\fR]\""
                                      << "--memtest [BAR]";
        QTest::newRow("a status") << ".BI 128+ N"
                                  << "128+N";
        QTest::newRow("plain text") << "Written into \\fBevery\\fP record."
                                    << "Written into every record.";
    }
    void roffReadsAsText()
    {
        QFETCH(QString, roff);
        QFETCH(QString, text);
        QCOMPARE(plainText(roff), text);
    }
};

// The guiless main makes a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestManualPages)
#include "tst_manual_pages.moc"
