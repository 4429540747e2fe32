// The records file, the JUnit report and --history as processes meet them on a real system:
// a full disk, a FIFO, a planted or dangling symbolic link, a link to a device, a file or a
// folder that cannot be read, several recorders appending at once, and a history with lines
// that are no records.
#include "junit_schema.h"
#include "records/record_file.h"
#include "records/run_record.h"
#include "told_runs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a child process left behind. Lines hold no empty ones, so a test can count messages by
// counting lines.
struct Run
{
    int exitCode = -1; // -1: it did not end in time, or crashed
    QStringList out;
    QStringList err;
};

// The newline at the end of a text gives an empty last piece when split; removing all empty pieces
// drops it, and blank lines in between with it.
QStringList linesOf(const QByteArray& text)
{
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// A program with no display; prefix runs it under another command (setpriv); childSetUp runs
// in the child before it starts the program.
Run runProcess(const QString& program, const QStringList& arguments, const QStringList& prefix = {},
               const std::function<void()>& childSetUp = {})
{
    QProcess process;
    // The function runs in the child after the fork and before the program is loaded, so a limit
    // set there binds the child and not the test.
    if (childSetUp)
        process.setChildProcessModifier(childSetUp);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With none of these set the child has no screen to find, so a program that needed one would
    // fail here even on a developer's desktop.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    process.setProcessEnvironment(env);
    // With a prefix, its first word is the program that is started, and the real program and its
    // arguments follow the prefix's own options.
    if (prefix.isEmpty())
        process.start(program, arguments);
    else
        process.start(prefix.first(), prefix.mid(1) + QStringList{program} + arguments);
    Run run;
    // A child that blocks, on a FIFO for instance, is ended here and not waited for without end. A
    // program that could not be started comes this way too. exitCode stays -1, so any test that
    // expects a code fails.
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
        run.err << QStringLiteral("(it did not end within 15 s)");
        return run;
    }
    // After a crash there is no meaningful exit code, so -1 stays.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = linesOf(process.readAllStandardOutput());
    run.err += linesOf(process.readAllStandardError());
    return run;
}

// Runs the recorder in a process of its own, so that limits, blocked writes and several writers at
// once are real ones. The program's path is a macro set by the build.
Run writeRecords(const QStringList& arguments, const std::function<void()>& childSetUp = {})
{
    return runProcess(QStringLiteral(VELMORA_RECORD_WRITER), arguments, {}, childSetUp);
}

// In the child: no file may grow past `bytes`, and SIGXFSZ is ignored, so a write past it
// fails with EFBIG as a write to a full disk fails with ENOSPC; any user may set it.
std::function<void()> fileSizeLimit(qint64 bytes)
{
    // An ignored signal and a resource limit both outlast the loading of the new program, so
    // setting them before it starts is enough. bytes is captured by value because the function is
    // called later, when the caller's argument is gone.
    return [bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The soft and the hard limit are the same, so an ordinary user's child cannot raise it
        // again.
        const struct rlimit limit
        {
            rlim_t(bytes), rlim_t(bytes)
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
}

// Asks the program itself for --history; prefix lets it run as another user.
Run history(const QStringList& arguments, const QStringList& prefix = {})
{
    return runProcess(QStringLiteral(VELMORA_TEST_APP), QStringList{"--history"} + arguments,
                      prefix);
}

// A file that cannot be opened gives a text of its own, so it is not mistaken for an empty file.
// Two unreadable files would still compare equal, so a test has to make sure the first reading was
// a real one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Hidden and System are there for what must not be missed: temporary files that start with a dot,
// FIFOs and links that point at nothing. The list is sorted by name, so two of them can be
// compared.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A whole line of the records file, newline included, so lines can simply be joined into a file.
QByteArray recordLine(int n)
{
    return records::toLine(ledRecord(n));
}

// A tmpfs of its own, small enough to fill; unmounted when it goes.
class SmallDisk
{
public:
    // Mounting needs root. Where it fails, the object still exists, with mounted() false and the
    // reason in problem(), so the test can skip itself and say why.
    explicit SmallDisk(const QString& where) : m_where(QFile::encodeName(where))
    {
        // The folder has to be there first: a mount needs an existing place.
        QDir().mkpath(where);
        if (::mount("tmpfs", m_where.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=256k,mode=0755") == 0)
            m_mounted = true;
        else
            m_problem =
                QStringLiteral("a small tmpfs cannot be mounted here (%1%2)")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)),
                         ::geteuid() == 0 ? QString() : QStringLiteral(", and this is not root"));
    }
    ~SmallDisk()
    {
        // Detaching takes the disk out of the folder tree even if something still holds a file on
        // it open. Nothing is done if the mount never worked.
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString problem() const { return m_problem; }

private:
    QByteArray m_where;
    bool m_mounted = false;
    QString m_problem;
};

// Fills the disk that holds path; then frees `room` bytes again.
bool fillLeaving(const QString& path, qint64 room)
{
    // The file must be on the disk that is to be filled. It stays there afterwards, since deleting
    // it would give all the room back.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    qint64 size = 0;
    for (;;) {
        // A write near the end may take only part of the block, so what was really written is
        // added up and not the block's size.
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n <= 0)
            break;
        size += n;
    }
    // errno is looked at first, while it is still the failed write's; any other error means the
    // disk is not full and the test cannot go on. Then the file is cut by the room wanted: 200704
    // bytes less 12288 leave 188416. max keeps the length from going below zero.
    const bool ok = errno == ENOSPC && ::ftruncate(fd, std::max<qint64>(0, size - room)) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// The tests look from outside: they start the programs, then read exit codes, messages and
// folders. A hang, a limit or another user's rights stay in the child.
class TestFileCases : public QObject
{
    Q_OBJECT

private slots:
    // The old report and the old records stay byte for byte, nothing is left beside them,
    // and each loss is told once: on a full disk (a small tmpfs, which only root may mount)
    // and, on any machine, in a child that may not make a file larger than the old records
    // and the room.
    void fullDiskLeavesTheOldFilesAsTheyWere_data()
    {
        QTest::addColumn<bool>("sizeLimit");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<QString>("told");
        // The system's own texts for ENOSPC and EFBIG; the messages have to pass the true cause
        // on.
        const QString full = QStringLiteral("No space left on device");
        const QString tooLarge = QStringLiteral("File too large");
        QTest::newRow("full disk, no room at all") << false << qint64(0) << full;
        // 12 KiB is less than one record with a station name of 40000 characters, so writing can
        // begin but cannot finish. That is the case in which half a line could stay behind.
        QTest::newRow("full disk, room for a part of each") << false << qint64(12 * 1024) << full;
        QTest::newRow("file size limit, no room at all") << true << qint64(0) << tooLarge;
        QTest::newRow("file size limit, room for a part of each")
            << true << qint64(12 * 1024) << tooLarge;
    }
    void fullDiskLeavesTheOldFilesAsTheyWere()
    {
        QFETCH(bool, sizeLimit);
        QFETCH(qint64, room);
        QFETCH(QString, told);
        QTemporaryDir dir;
        const QString disk = dir.filePath(QStringLiteral("disk"));
        // Declared after dir, so the small disk is unmounted before the folder it sits in is
        // removed. It stays empty in the rows that use a size limit.
        std::optional<SmallDisk> mount;
        if (sizeLimit) {
            QVERIFY(QDir().mkpath(disk));
        } else {
            mount.emplace(disk);
            if (!mount->mounted())
                QSKIP(qPrintable(mount->problem()));
        }
        const QString report = disk + QStringLiteral("/report.xml");
        const QStringList options{"--record", disk, "--junit", report};
        // The first run has all the room it needs and makes the old files that have to survive.
        QCOMPARE(writeRecords(options).exitCode, 0);
        const QByteArray oldRecords = contents(records::recordsPath(disk));
        const QByteArray oldReport = contents(report);
        // Makes sure there was a real records file: without it, the comparison at the end could
        // hold between two files that were never read.
        QVERIFY(oldRecords.endsWith('\n'));
        QCOMPARE(junitSchemaErrors(report), QString());
        std::function<void()> childSetUp;
        // The limit counts the whole file and not what is added. With no room the old records
        // cannot grow by a byte; with 12 KiB, part of the new line fits and then the write fails.
        // The new report has to stay under the same limit and is too large for it.
        if (sizeLimit)
            childSetUp = fileSizeLimit(oldRecords.size() + room);
        else
            QVERIFY(fillLeaving(disk + QStringLiteral("/filler"), room));

        // Each line and report larger than the room left.
        const Run run = writeRecords(
            options + QStringList{"--station", QString(40000, QLatin1Char('s'))}, childSetUp);
        // A lost record is told but does not make the program fail.
        QCOMPARE(run.exitCode, 0);
        // Two losses, two lines: one for the record and one for the report, each with the system's
        // reason.
        QCOMPARE(run.err.size(), 2);
        QVERIFY2(run.err.filter(QStringLiteral("A test record was lost")).size() == 1 &&
                     run.err.filter(QStringLiteral("The JUnit report was not written")).size() ==
                         1 &&
                     run.err.filter(told).size() == 2,
                 qPrintable(run.err.join(QLatin1Char('\n'))));
        // A line written in part would show here, as bytes after the old ones.
        QCOMPARE(contents(records::recordsPath(disk)), oldRecords);
        QCOMPARE(contents(report), oldReport);
        // In the order entries() sorts them. A temporary file left from the failed report would be
        // one name too many.
        QStringList left{"records.jsonl", "report.xml"};
        if (!sizeLimit)
            left.prepend(QStringLiteral("filler"));
        QCOMPARE(entries(disk), left);
    }

    // Nothing is followed, nothing waits, and what the link points at is left alone.
    void recordsAndReportGoOnlyToRegularFiles_data()
    {
        QTest::addColumn<QString>("planted"); // records.jsonl or report.xml
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        // Two files and four kinds of plant make eight rows. In each, one file is planted and the
        // other is free, so the rows also show that refusing one does not stop the other.
        for (const char* file : {"records.jsonl", "report.xml"}) {
            // The start of the message depends on the file that is refused; %1 stays in the text
            // until the test knows the path.
            const QString off = QLatin1String(file) == QLatin1String("records.jsonl")
                                    ? QStringLiteral("Test records are off: ")
                                    : QStringLiteral("JUnit reports are off: ");
            QTest::newRow(QByteArray(file + QByteArray(" a FIFO")).constData())
                << file << "fifo" << off + "%1 is a FIFO";
            QTest::newRow(QByteArray(file + QByteArray(" a link to a file")).constData())
                << file << "link" << off + "%1 is a symbolic link";
            QTest::newRow(QByteArray(file + QByteArray(" a dangling link")).constData())
                << file << "dangling" << off + "%1 is a symbolic link";
            // A FIFO of the test's own: a link to a real device would, were the link ever
            // followed, have the report renamed over that device.
            QTest::newRow(QByteArray(file + QByteArray(" a link to a FIFO")).constData())
                << file << "fifo link" << off + "%1 is a symbolic link";
        }
    }
    void recordsAndReportGoOnlyToRegularFiles()
    {
        QFETCH(QString, planted);
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("records"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + planted;
        // Outside the records folder, so that a followed link would change something the test can
        // tell from the folder's own files.
        const QString target = dir.filePath(QStringLiteral("elsewhere"));
        const QByteArray targetBytes = "what the link points at\n";
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        if (kind == QLatin1String("link"))
            QVERIFY(writeFile(target, targetBytes));
        if (kind == QLatin1String("fifo link"))
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
        // Every kind but the plain FIFO is a link to target. For the dangling one no target was
        // made above, so the link points at nothing.
        if (kind != QLatin1String("fifo"))
            QVERIFY(QFile::link(target, path));
        // Both folders are listed, the one with the files and the one with the target.
        const QStringList before = entries(dir.path()) + entries(folder);

        // Each record larger than a pipe holds, so a FIFO with no reader would block it.
        const Run run =
            writeRecords({"--record", folder, "--junit", folder + QStringLiteral("/report.xml"),
                          "--station", QString(100000, QLatin1Char('s'))});
        // A writer blocked on the FIFO would be killed by runProcess after 15 s and give -1 here.
        QCOMPARE(run.exitCode, 0);
        // One line, from the planted file alone. The message goes on after the part given in the
        // row, so it is searched and not compared whole.
        QVERIFY2(run.err.size() == 1 && run.err[0].contains(said.arg(path)),
                 qPrintable(run.err.join(QLatin1Char('\n'))));
        if (kind == QLatin1String("link"))
            QCOMPARE(contents(target), targetBytes);
        // Opening the link to write could have created the file it names.
        if (kind == QLatin1String("dangling"))
            QVERIFY(!QFileInfo::exists(target));
        if (kind == QLatin1String("fifo link")) {
            struct stat status = {};
            // The target is still a FIFO; had a report been renamed over it, it would be a regular
            // file now.
            QVERIFY(::stat(QFile::encodeName(target).constData(), &status) == 0 &&
                    S_ISFIFO(status.st_mode));
        }
        // The other file is written as usual; the planted one is still what it was.
        const QString other = planted == QLatin1String("records.jsonl")
                                  ? folder + QStringLiteral("/report.xml")
                                  : records::recordsPath(folder);
        // The station name alone has 100000 characters, so a larger file holds at least one whole
        // name.
        QVERIFY(QFileInfo(other).isFile() && QFileInfo(other).size() > 100000);
        if (other.endsWith(QLatin1String(".xml")))
            QCOMPARE(junitSchemaErrors(other), QString());
        // isFile() looks through a link and is true for one that points at a regular file.
        // isSymLink() tells that case from a file written in the link's place.
        QVERIFY(!QFileInfo(path).isFile() || QFileInfo(path).isSymLink());
        // With the file that was meant to be written taken out, the lists must be equal; any other
        // new name, or a missing one, fails.
        QStringList after = entries(dir.path()) + entries(folder);
        after.removeOne(QFileInfo(other).fileName());
        QCOMPARE(after, before);
    }

    // The program itself, its window offscreen: one message at start, and it runs on.
    void programSaysAtStartWhatItWillNotWrite_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("said");
        QTest::newRow("records.jsonl a FIFO")
            << "--record"
            << "VelmoraTestApp: Test records are off: %1 is a FIFO; only a regular file is "
               "written. The tests go on unrecorded.";
        QTest::newRow("the report a dangling link")
            << "--junit"
            << "VelmoraTestApp: JUnit reports are off: %1 is a symbolic link; only a regular "
               "file is replaced.";
    }
    void programSaysAtStartWhatItWillNotWrite()
    {
        QFETCH(QString, option);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QString path;
        QString value;
        // --record takes a folder and the FIFO is planted inside it; --junit takes the file
        // itself, so there the value and the planted path are the same.
        if (option == QLatin1String("--record")) {
            value = dir.path();
            path = records::recordsPath(dir.path());
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else {
            value = path = dir.filePath(QStringLiteral("report.xml"));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere.xml")), path));
        }
        const QStringList before = entries(dir.path());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VELMORA_TEST_APP), {option, value});
        // waitForReadyRead below waits for the current channel, which would otherwise be standard
        // output, where the message does not come.
        program.setReadChannel(QProcess::StandardError);
        QByteArray err;
        // Qt may say things of its own first.
        const auto told = [&err] {
            // The message counts once its newline is there as well; half a line makes the loop
            // read on.
            const qsizetype at = err.indexOf("VelmoraTestApp:");
            return at >= 0 && err.indexOf('\n', at) > at;
        };
        // Ends with the message, or when 15 s bring nothing, or when the program ends. The checks
        // that follow tell these apart.
        while (!told() && program.waitForReadyRead(15000))
            err += program.readAllStandardError();
        // The message is a warning: the program must still be running after it.
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(15000));
        // What came after the first message is added, so that a second one would show in the
        // comparison below.
        err += program.readAllStandardError();
        QCOMPARE(linesOf(err).filter(QStringLiteral("VelmoraTestApp:")),
                 QStringList{said.arg(path)});
        QCOMPARE(entries(dir.path()), before);
    }

    void historyReadsOnlyARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("a FIFO") << "fifo"
                                << "%1 is a FIFO; only a regular file is read";
        // /dev/zero never ends, so a reader that followed the link would not come to a last line.
        QTest::newRow("a link to /dev/zero")
            << "device"
            << "%1 is a symbolic link; only a regular file is read";
        // The target holds a good record, so the refusal can only come from the link and not from
        // what is in the file.
        QTest::newRow("a planted link to records elsewhere")
            << "link"
            << "%1 is a symbolic link; only a regular file is read";
        QTest::newRow("a dangling link") << "dangling"
                                         << "%1 is a symbolic link; only a regular file is read";
    }
    void historyReadsOnlyARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("records"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = records::recordsPath(folder);
        const QString target = dir.filePath(QStringLiteral("elsewhere.jsonl"));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        if (kind == QLatin1String("link"))
            QVERIFY(writeFile(target, recordLine(1)));
        if (kind != QLatin1String("fifo"))
            QVERIFY(QFile::link(
                kind == QLatin1String("device") ? QStringLiteral("/dev/zero") : target, path));
        const QStringList before = entries(dir.path()) + entries(folder);

        // With nobody writing, opening the FIFO to read could wait without end; runProcess's time
        // limit turns that into a failed exit code.
        const Run run = history({folder});
        QCOMPARE(run.exitCode, 1);
        // No rows and no heading: a history that was refused must not look like one with nothing
        // in it.
        QCOMPARE(run.out, QStringList());
        QCOMPARE(run.err, QStringList{QStringLiteral("VelmoraTestApp: ") + said.arg(path)});
        QCOMPARE(entries(dir.path()) + entries(folder), before);
    }

    // A user who may not read the file, or enter its folder. Root reads everything, so as
    // root the program runs as nobody (setpriv), over a path that nobody may walk.
    void unreadableHistoryIsNotAnEmptyOne_data()
    {
        QTest::addColumn<QString>("locked");
        QTest::addColumn<QString>("said");
        QTest::newRow("the file") << "file"
                                  << "{file} cannot be read: Permission denied";
        QTest::newRow("its folder") << "folder"
                                    << "{file} cannot be read: Permission denied";
        // With the upper folder locked, the records folder itself cannot be reached, so the
        // message names that and not the file.
        QTest::newRow("the folder above") << "parent"
                                          << "{folder} cannot be read: Permission denied";
    }
    void unreadableHistoryIsNotAnEmptyOne()
    {
        QFETCH(QString, locked);
        QFETCH(QString, said);
        QTemporaryDir dir;
        // A temporary folder is open to its owner alone. Others are let in here, so that the user
        // the program runs as is stopped by the lock below and not already at the top.
        QVERIFY(QFile::setPermissions(
            dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadOther | QFileDevice::ExeOther));
        const QString parent = dir.filePath(QStringLiteral("lab"));
        const QString folder = parent + QStringLiteral("/records");
        QVERIFY(QDir().mkpath(folder));
        const QString path = records::recordsPath(folder);
        // Two good records, so a history shown as empty would plainly be wrong.
        QVERIFY(writeFile(path, recordLine(1) + recordLine(2)));
        const QString lock = locked == QLatin1String("file")     ? path
                             : locked == QLatin1String("folder") ? folder
                                                                 : parent;
        // Leaves the right to write and nothing else: a file cannot be read then, and a folder can
        // be neither listed nor entered, even by its owner.
        QVERIFY(QFile::setPermissions(lock, QFileDevice::WriteOwner));
        // The groups are dropped too, since one of root's could still open the way.
        const QStringList asNobody =
            ::geteuid() == 0
                ? QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}
                : QStringList{};
        const Run run = history({folder}, asNobody);
        // Given back before the checks: a failed one leaves the function at once, and the
        // temporary folder could not be removed with a locked folder inside.
        QFile::setPermissions(lock, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QStringList());
        QCOMPARE(run.err, QStringList{QStringLiteral("VelmoraTestApp: ") +
                                      QString(said)
                                          .replace(QLatin1String("{folder}"), folder)
                                          .replace(QLatin1String("{file}"), path)});
    }

    // Lines that are no records, among records: only records are rows, and the skipped lines
    // are told once, the first few by number and the rest as a count.
    void historySkipsWhatIsNoRecordAndSaysSoOnce_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("serials"); // of the rows, oldest first
        QTest::addColumn<QStringList>("warnings");
        // The number is joined on and not filled in with arg(), which would put it in the place of
        // %1, kept for the path.
        const auto skipped = [](int line) {
            return QStringLiteral("VelmoraTestApp: warning: %1: line ") + QString::number(line) +
                   QStringLiteral(" is not a record and was skipped");
        };
        // Lines 1-5 records 1-5, 6-1005 garbage, 1006 record 6, 1007 {}, 1008 record 7,
        // 1009 {"x":1}, 1010 record 8, 1011 a record with a wrong type.
        QTest::newRow("the last 3: only the lines after the garbage are read")
            << QStringList{"--last", "3"} << QStringList{"SN-6", "SN-7", "SN-8"}
            << QStringList{skipped(1007), skipped(1009), skipped(1011)};
        QTest::newRow("the last 5: through the garbage")
            << QStringList{"--last", "5"} << QStringList{"SN-4", "SN-5", "SN-6", "SN-7", "SN-8"}
            << QStringList{skipped(6),
                           skipped(7),
                           skipped(8),
                           skipped(9),
                           skipped(10),
                           QStringLiteral("VelmoraTestApp: warning: %1: 998 more lines that are "
                                          "not records were skipped (1003 in all)")};
    }
    void historySkipsWhatIsNoRecordAndSaysSoOnce()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, serials);
        QFETCH(QStringList, warnings);
        QTemporaryDir dir;
        QByteArray file;
        for (int n = 1; n <= 5; ++n)
            file += recordLine(n);
        for (int n = 0; n < 1000; ++n)
            file += "garbage\n";
        QByteArray wrongType = recordLine(9);
        // The line stays good JSON with a text where a number belongs, so parsing alone does not
        // catch it; the field's type has to be checked.
        wrongType.replace("\"duration_s\":0.25,\"end\"", "\"duration_s\":\"long\",\"end\"");
        // If the text to replace were not found, the line would be a good record and the test
        // would check the wrong thing.
        QVERIFY(wrongType != recordLine(9));
        file += recordLine(6) + "{}\n" + recordLine(7) + "{\"x\":1}\n" + recordLine(8) + wrongType;
        const QString path = records::recordsPath(dir.path());
        QVERIFY(writeFile(path, file));

        const Run run = history(QStringList{dir.path()} + options);
        // Skipped lines are warnings; the history was still shown, so the exit code is 0.
        QCOMPARE(run.exitCode, 0);
        QStringList expected;
        for (const QString& warning : warnings)
            expected << warning.arg(path);
        QCOMPARE(run.err, expected);
        // The first line of the output is the heading and is left out. Counting words from 0, the
        // date, the time and the station are 0 to 2, so the serial is word 3; simplified() first
        // shrinks the padding between columns to one space.
        QStringList shown;
        for (const QString& row : run.out.mid(1))
            // Start (a date and a time), station, board serial, ...
            shown << row.simplified().section(QLatin1Char(' '), 3, 3);
        QCOMPARE(shown, serials);
    }

    // Four recorders into one folder at once, each record larger than a pipe's atomic size:
    // every line whole, none empty, none lost.
    void severalRecordersAtOnceLeaveOnlyWholeLines()
    {
        QTemporaryDir dir;
        constexpr int kWriters = 4;
        constexpr int kRuns = 40;
        std::vector<std::unique_ptr<QProcess>> writers;
        // All writers are started before any is waited for, so that their writing overlaps. Each
        // has a serial of its own, by which its records are counted at the end.
        for (int w = 0; w < kWriters; ++w) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral(VELMORA_RECORD_WRITER),
                           {"--record", dir.path(), "--runs", QString::number(kRuns), "--serial",
                            QStringLiteral("writer-%1").arg(w), "--station",
                            QString(100000, QLatin1Char('s'))});
            writers.push_back(std::move(process));
        }
        for (auto& process : writers) {
            QVERIFY(process->waitForFinished(60000));
            QCOMPARE(process->exitCode(), 0);
            // An empty error output means that no writer reported a lost record.
            QCOMPARE(process->readAllStandardError(), QByteArray());
        }
        const QList<QByteArray> lines = contents(records::recordsPath(dir.path())).split('\n');
        QCOMPARE(lines.last(), QByteArray()); // the file ends in a newline
        // Four writers with 40 runs each make 160 lines; the empty piece after the last newline is
        // not counted.
        QCOMPARE(lines.size() - 1, kWriters * kRuns);
        QMap<QString, int> perWriter;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            QString problem;
            // Two lines run into each other, a torn one or an empty one would not read as a
            // record. The message gives the line's number and size, not its 100000 characters.
            const auto record = records::fromLine(lines[i], &problem);
            QVERIFY2(record.has_value(), qPrintable(QStringLiteral("line %1 (%2 bytes): %3")
                                                        .arg(i + 1)
                                                        .arg(lines[i].size())
                                                        .arg(problem)));
            ++perWriter[record->boardSerial];
        }
        // The total could be right with one writer's lines lost and another's doubled, so each
        // writer's share is counted as well.
        QCOMPARE(perWriter.size(), kWriters);
        for (int count : perWriter)
            QCOMPARE(count, kRuns);
    }
};

// No window is opened in this process, so it needs no display; the programs under test bring their
// own application objects.
QTEST_GUILESS_MAIN(TestFileCases)
#include "tst_file_cases.moc"
