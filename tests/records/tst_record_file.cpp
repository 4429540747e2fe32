// The records file on its own: whole lines appended and read back, a torn last line, a line
// that is no record, a folder that cannot be written, two programs appending at once, and
// the last records of a long history.
#include "record_kit.h"

#include "records/record_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds one stored line: compact JSON puts no newline inside the object, so the one added here is
// the only one and marks the record's end. The writer and n let a test tell whose line it is and
// in what order it came; padding only makes it long.
QByteArray recordLine(const QString& writer, int number, int padding = 0)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("writer"), writer},
                                     {QStringLiteral("n"), number},
                                     {QStringLiteral("pad"), QString(padding, QLatin1Char('x'))}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

// A line that does not parse gives an empty object, so the result is -1, a number no test writes;
// a damaged line therefore fails a comparison instead of passing as a record.
int numberOf(const QByteArray& line)
{
    return QJsonDocument::fromJson(line).object().value(QLatin1String("n")).toInt(-1);
}

// Puts bytes in the file without going through appendLine, so a test can leave a torn or foreign
// line there. It makes a missing file and keeps what an existing one holds. A failed check returns
// from this helper only: the test is marked as failed, but its caller runs on.
void writeRaw(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(file.write(data), data.size());
}

} // namespace

// Each test makes a temporary folder of its own, so the tests share nothing and may run in any
// order. Qt calls a slot ending in _data first, then runs the slot it is named after once for each
// row.
class TestRecordFile : public QObject
{
    Q_OBJECT

private slots:
    void linesComeBackInOrder()
    {
        QTemporaryDir dir;
        // Neither a nor b exists yet, so prepareFolder has to make both levels; an empty string is
        // its answer for success.
        const QString folder = dir.filePath(QStringLiteral("a/b"));
        QCOMPARE(records::prepareFolder(folder), QString());
        QVERIFY(QFileInfo(folder).isDir());
        const QString path = records::recordsPath(folder);
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(records::appendLine(path, recordLine(QStringLiteral("w"), n)), QString());
        // A count of 0 sets no limit: all the records are read.
        const records::ReadRecords read = records::readLastRecords(path, 0);
        QVERIFY(read.exists);
        QCOMPARE(read.warnings, QStringList());
        QCOMPARE(read.lines.size(), 3);
        QCOMPARE(numberOf(read.lines[0]), 1);
        QCOMPARE(numberOf(read.lines[2]), 3);
    }

    void tornLastLineIsSkippedWithAWarning_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("kept");
        QTest::newRow("cut in the middle") << QByteArray("{\"writer\":\"w\",\"n\":3,\"pa") << false;
        QTest::newRow("one byte of it") << QByteArray("{") << false;
        // Only the newline is missing here, so the JSON is whole and the record counts: three
        // lines and no warning, against two lines and one warning for the other rows.
        QTest::newRow("cut just before its newline")
            << recordLine(QStringLiteral("w"), 3).chopped(1) << true;
    }
    void tornLastLineIsSkippedWithAWarning()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const QString path = records::recordsPath(dir.path());
        writeRaw(path,
                 recordLine(QStringLiteral("w"), 1) + recordLine(QStringLiteral("w"), 2) + tail);

        const records::ReadRecords read = records::readLastRecords(path, 10);
        QCOMPARE(read.lines.size(), kept ? 3 : 2);
        QCOMPARE(numberOf(read.lines[1]), 2);
        QCOMPARE(read.warnings.size(), kept ? 0 : 1);
        if (!kept)
            QVERIFY2(read.warnings[0].contains(QLatin1String("last line is incomplete")),
                     qPrintable(read.warnings[0]));

        // The next record starts a line of its own, and nothing before it is lost.
        QCOMPARE(records::appendLine(path, recordLine(QStringLiteral("w"), 4)), QString());
        // Had the new record been glued to the torn tail, the two would form one unreadable line
        // and record 4 would be lost. Expected are 1, 2, 4 after a torn tail and 1, 2, 3, 4 after
        // a whole one.
        const records::ReadRecords after = records::readLastRecords(path, 10);
        QCOMPARE(after.lines.size(), kept ? 4 : 3);
        QCOMPARE(numberOf(after.lines.last()), 4);
        QCOMPARE(numberOf(after.lines.first()), 1);
    }

    void lineThatIsNoRecordIsSkippedByNumber()
    {
        QTemporaryDir dir;
        const QString path = records::recordsPath(dir.path());
        writeRaw(path, recordLine(QStringLiteral("w"), 1) + "not json\n" + "[1,2]\n" + "\n" +
                           recordLine(QStringLiteral("w"), 2));
        const records::ReadRecords read = records::readLastRecords(path, 0);
        QCOMPARE(read.lines.size(), 2);
        QCOMPARE(read.warnings.size(), 2);
        QVERIFY2(read.warnings.join(QLatin1Char('|')).contains(QLatin1String("line 2 ")),
                 qPrintable(read.warnings.join(QLatin1Char('|'))));
        QVERIFY(read.warnings.join(QLatin1Char('|')).contains(QLatin1String("line 3 ")));
    }

    void missingFileHasNoRecords()
    {
        QTemporaryDir dir;
        const records::ReadRecords read =
            records::readLastRecords(records::recordsPath(dir.path()), 10);
        // A missing file is told apart by this flag alone; it is no error and brings no warning.
        QVERIFY(!read.exists);
        QVERIFY(read.lines.isEmpty());
        QVERIFY(read.warnings.isEmpty());
    }

    void folderThatCannotBeWrittenGivesOneMessage_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("a file in its place") << "file";
        QTest::newRow("under a file") << "file/records";
        // Here the folder itself is usable, but a folder holds the name of the records file, so
        // only opening that file can fail.
        QTest::newRow("records.jsonl is a folder") << "blocked";
    }
    void folderThatCannotBeWrittenGivesOneMessage()
    {
        QFETCH(QString, where);
        double clock = 0;
        RecordKit kit([&clock] { return clock; });
        // The kit's own folder is fine; build the bad one beside it.
        writeRaw(kit.dir.filePath(QStringLiteral("file")), "x");
        QVERIFY(QDir().mkpath(kit.dir.filePath(QStringLiteral("blocked/records.jsonl"))));
        const QString folder = kit.dir.filePath(where);

        records::RecorderSettings s;
        QStringList warnings;
        s.warn = [&warnings](const QString& text) { warnings << text; };
        s.seconds = [&clock] { return clock; };
        // Made before the settings are moved into the recorder, since it needs s.warn; the test
        // keeps its own pointer to ask isOn() afterwards.
        const auto output = std::make_shared<records::JsonLinesOutput>(folder, s.warn);
        s.outputs = {output};
        records::TestRecorder recorder(std::move(s));
        // The bad folder has to be noticed by now, before any test has started.
        QVERIFY(!output->isOn());
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(folder) && warnings[0].contains(QLatin1String("unrecorded")),
                 qPrintable(warnings[0]));

        // The tests go on: runs come and go, nothing more is said and nothing is written.
        for (int i = 0; i < 3; ++i) {
            recorder.testStarted(TestObserver::Test::Led);
            recorder.ledToggled(false, true, true);
            recorder.testFinished(TestObserver::Verdict::Pass);
        }
        QCOMPARE(warnings.size(), 1);
        // Asks isFile() because in the "blocked" row the path does exist, as a folder.
        QVERIFY(!QFileInfo(records::recordsPath(folder)).isFile());
    }

    void recordLostLaterIsToldEachTime()
    {
        double clock = 0;
        RecordKit kit([&clock] { return clock; });
        QVERIFY(kit.warnings.isEmpty());
        // The folder was good when the recorder was set up and vanishes afterwards. Unlike a
        // folder that is bad from the start, which is told once, each record lost this way gets
        // its own warning: two runs, two warnings.
        QVERIFY(QDir(kit.folder()).removeRecursively());
        for (int i = 0; i < 2; ++i) {
            kit.recorder->testStarted(TestObserver::Test::Led);
            kit.recorder->testFinished(TestObserver::Verdict::Pass);
        }
        QCOMPARE(kit.warnings.size(), 2);
        QVERIFY2(kit.warnings[0].startsWith(QLatin1String("A test record was lost: ")),
                 qPrintable(kit.warnings[0]));
    }

    // Two programs append at once, each record larger than a pipe's atomic size, so only
    // O_APPEND with one write a line keeps them whole.
    void twoProgramsInterleaveWholeLines()
    {
        QTemporaryDir dir;
        const QString path = records::recordsPath(dir.path());
        constexpr int kEach = 200;
        constexpr int kPadding = 20000;
        pid_t children[2] = {-1, -1};
        for (int c = 0; c < 2; ++c) {
            children[c] = ::fork();
            QVERIFY(children[c] >= 0);
            // The child has to leave through _exit: returning would run the destructor of dir,
            // deleting the folder under the other writer, and then carry on with the remaining
            // tests in a second process.
            if (children[c] == 0) {
                const QString writer = QStringLiteral("writer%1").arg(c);
                // The child's failures reach the parent only through its exit status, so they are
                // counted here instead of checked with QVERIFY.
                int failures = 0;
                for (int n = 0; n < kEach; ++n)
                    failures += records::appendLine(path, recordLine(writer, n, kPadding)).isEmpty()
                                    ? 0
                                    : 1;
                ::_exit(failures == 0 ? 0 : 1);
            }
        }
        // Both writers must have ended before the file is read, or the count of lines would depend
        // on timing.
        for (pid_t child : children) {
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }

        const records::ReadRecords read = records::readLastRecords(path, 0);
        QCOMPARE(read.warnings, QStringList());
        QCOMPARE(read.lines.size(), 2 * kEach);
        int next[2] = {0, 0};
        bool interleaved = false;
        QString previous;
        for (const QByteArray& line : read.lines) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            const QString writer = record.value(QLatin1String("writer")).toString();
            const int c = writer == QLatin1String("writer1") ? 1 : 0;
            // Each program's lines keep their order, whole.
            QCOMPARE(record.value(QLatin1String("n")).toInt(), next[c]++);
            QCOMPARE(record.value(QLatin1String("pad")).toString().size(), kPadding);
            interleaved = interleaved || (!previous.isEmpty() && previous != writer);
            previous = writer;
        }
        QCOMPARE(next[0], kEach);
        QCOMPARE(next[1], kEach);
        if (!interleaved)
            qInfo("the two writers happened not to overlap this time");
    }

    void lastRecordsOfALongHistory()
    {
        QTemporaryDir dir;
        const QString path = records::recordsPath(dir.path());
        QByteArray all;
        // The padding alone comes to 5000 x 200, a million bytes, so the last ten records are a
        // tiny part at the file's end.
        for (int n = 0; n < 5000; ++n)
            all += recordLine(QStringLiteral("w"), n, 200);
        writeRaw(path, all);
        const records::ReadRecords last = records::readLastRecords(path, 10);
        QCOMPARE(last.lines.size(), 10);
        // Numbers run from 0 to 4999, so the last ten begin at 5000 - 10 = 4990, oldest first.
        QCOMPARE(numberOf(last.lines.first()), 4990);
        QCOMPARE(numberOf(last.lines.last()), 4999);
        QCOMPARE(records::readLastRecords(path, 0).lines.size(), 5000);
        // Asking for more records than there are gives all of them.
        QCOMPARE(records::readLastRecords(path, 9000).lines.size(), 5000);
    }
};

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_record_file.moc"
