/*
 * Sets up a recorder with fixed station data and a clock supplied by the test, then reads its
 * output back for checking. The constructor wires the recorder to two outputs and to the kit's own
 * lists of faults and warnings. The other methods parse the records file afresh on each call and
 * boil a record down to what a test compares.
 */
#include "record_kit.h"

#include "records/record_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// A fixed moment in UTC, so the time zone of the machine has no say in the recorded times.
const QDateTime RecordKit::kStart = QDateTime(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC);

// The recorder's callbacks hold this, so the kit must stay where it is while the recorder lives.
RecordKit::RecordKit(std::function<double()> clock, QString junitFile,
                     const std::function<void(records::RecorderSettings&)>& adjust)
{
    records::RecorderSettings s;
    const auto warn = [this](const QString& text) { warnings << text; };
    s.outputs = {std::make_shared<records::JsonLinesOutput>(folder(), warn),
                 std::make_shared<records::JunitOutput>(std::move(junitFile), warn)};
    s.station = QStringLiteral("line-3");
    s.boardSerial = QStringLiteral("SN-0042");
    s.programVersion = QStringLiteral("1.8");
    s.hostName = QStringLiteral("bench-pc");
    s.board = QStringLiteral("virtual");
    s.deviceForPort = [](int port) { return QStringLiteral("/dev/test-com%1").arg(port); };
    s.benchFaults = [this] { return faults; };
    // Adding 0.5 before the cut rounds to the nearest millisecond: 1.2346 s becomes 1235 ms.
    s.now = [clock] { return kStart.addMSecs(qint64(clock() * 1000.0 + 0.5)); };
    s.seconds = clock;
    s.warn = warn;
    // Runs after the defaults are set, so a test can replace any of them.
    if (adjust)
        adjust(s);
    recorder = std::make_unique<records::TestRecorder>(std::move(s));
}

QString RecordKit::recordsFile() const
{
    return records::recordsPath(folder());
}

QList<QJsonObject> RecordKit::records() const
{
    QList<QJsonObject> list;
    QFile file(recordsFile());
    // No file means no records yet and is not an error.
    if (!file.open(QIODevice::ReadOnly))
        return list;
    // The line end after the last record leaves an empty piece, which is skipped.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            qFatal("not a record: %s", line.constData());
        list << doc.object();
    }
    return list;
}

QJsonObject RecordKit::lastRecord() const
{
    const QList<QJsonObject> all = records();
    return all.isEmpty() ? QJsonObject() : all.last();
}

// Gives an empty object if no stage has the name.
QJsonObject RecordKit::stage(const QJsonObject& record, const QString& name)
{
    for (const QJsonValue value : record.value(QLatin1String("stages")).toArray()) {
        if (value.toObject().value(QLatin1String("name")).toString() == name)
            return value.toObject();
    }
    return {};
}

QString RecordKit::summary(const QJsonObject& record)
{
    QStringList stages;
    for (const QJsonValue value : record.value(QLatin1String("stages")).toArray()) {
        const QJsonObject s = value.toObject();
        stages << QStringLiteral("%1=%2%3").arg(
            s.value(QLatin1String("name")).toString(), s.value(QLatin1String("verdict")).toString(),
            s.value(QLatin1String("interrupted")).toBool() ? QStringLiteral("(cut)") : QString());
    }
    // The three values go in with one call, so a percent sign in one of them is not taken for a
    // placeholder.
    return QStringLiteral("%1 %2: %3")
        .arg(record.value(QLatin1String("test")).toString(),
             record.value(QLatin1String("ending"))
                 .toObject()
                 .value(QLatin1String("kind"))
                 .toString(),
             stages.join(QLatin1Char(' ')));
}

QStringList RecordKit::missingFields(const QJsonObject& record)
{
    QStringList missing;
    for (const char* field :
         {"format", "test", "start", "end", "duration_s", "program", "version", "host", "board",
          "station", "board_serial", "stages", "ending", "bench_faults"}) {
        // A field that is present but null counts as held.
        if (!record.contains(QLatin1String(field)))
            missing << QLatin1String(field);
    }
    return missing;
}
