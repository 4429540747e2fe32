#include "records/run_record.h"

#include "records/vocabulary.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>
#include <utility>

namespace records {

namespace {

QString lit(bool on)
{
    return on ? QStringLiteral("lit") : QStringLiteral("dark");
}

QString stamp(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

QString hexByte(int value)
{
    return QStringLiteral("0x") +
           QString::number(value, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

QJsonArray intArray(const QList<int>& values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

QJsonValue optionalInt(const std::optional<int>& value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonObject stepJson(const DisplayStep& step)
{
    return QJsonObject{{QStringLiteral("step"), step.step},
                       {QStringLiteral("digit"), step.digit},
                       {QStringLiteral("written"), step.written},
                       {QStringLiteral("read_back"), step.readBack}};
}

// The counters a record keeps, by their stored names.
constexpr std::pair<const char*, qint64 LineCounters::*> kLineCounts[] = {
    {"frame", &LineCounters::frame},
    {"overrun", &LineCounters::overrun},
    {"parity", &LineCounters::parity},
    {"break", &LineCounters::breaks},
    {"buffer_overrun", &LineCounters::bufferOverrun},
    {"received", &LineCounters::received},
    {"sent", &LineCounters::sent}};

QJsonObject countsJson(const LineCounterReading& reading)
{
    if (!reading.counters)
        return QJsonObject{{QStringLiteral("none"), reading.noneBecause}};
    QJsonObject json;
    for (const auto& [key, count] : kLineCounts)
        json.insert(QLatin1String(key), double((*reading.counters).*count));
    return json;
}

QJsonObject serialRunJson(const SerialRun& run)
{
    QJsonObject json{{QStringLiteral("port"), run.port},
                     {QStringLiteral("device"), run.device},
                     {QStringLiteral("baud"), run.baud},
                     {QStringLiteral("verdict"), verdictName(run.verdict)}};
    if (run.sentBytes)
        json.insert(QStringLiteral("sent"), *run.sentBytes);
    if (run.receivedBytes)
        json.insert(QStringLiteral("received"), *run.receivedBytes);
    if (run.nothingCameBack)
        json.insert(QStringLiteral("nothing_came_back"), true);
    if (run.firstDifference) {
        json.insert(
            QStringLiteral("first_difference"),
            QJsonObject{{QStringLiteral("index"), run.firstDifference->index},
                        {QStringLiteral("sent"), optionalInt(run.firstDifference->sent)},
                        {QStringLiteral("received"), optionalInt(run.firstDifference->received)}});
    }
    if (run.portError) {
        json.insert(QStringLiteral("port_error"),
                    QJsonObject{{QStringLiteral("code"), run.portError->code},
                                {QStringLiteral("description"), run.portError->description}});
    }
    if (run.lineCounters) {
        const LineEvidence& line = *run.lineCounters;
        QJsonObject counted{{QStringLiteral("before"), countsJson(line.before)},
                            {QStringLiteral("after"), countsJson(line.after)}};
        if (line.bytesTookSeconds)
            counted.insert(QStringLiteral("bytes_took_s"), *line.bytesTookSeconds);
        if (line.lineTimeSeconds)
            counted.insert(QStringLiteral("line_time_s"), *line.lineTimeSeconds);
        json.insert(QStringLiteral("line_counters"), counted);
    }
    return json;
}

QJsonObject evidenceJson(Stage stage, const StageEvidence& evidence)
{
    QJsonObject json;
    switch (stage) {
    case Stage::Led: {
        QJsonArray toggles;
        for (const LedToggle& t : evidence.toggles)
            toggles.append(QJsonObject{{QStringLiteral("before"), lit(t.litBefore)},
                                       {QStringLiteral("written"), lit(t.litWritten)},
                                       {QStringLiteral("read_back"), lit(t.litReadBack)}});
        json.insert(QStringLiteral("toggles"), toggles);
        break;
    }
    case Stage::Button:
    case Stage::Dip:
        if (evidence.stateReached) {
            json.insert(QStringLiteral("state_reached"), *evidence.stateReached);
            json.insert(QStringLiteral("state_meaning"), evidence.stateMeaning);
        }
        break;
    case Stage::SevenSegment: {
        json.insert(QStringLiteral("steps_run"), evidence.stepsRun);
        QJsonArray steps;
        for (const DisplayStep& step : evidence.steps)
            steps.append(stepJson(step));
        json.insert(QStringLiteral("steps"), steps);
        if (const auto& diff = evidence.firstDifference) {
            QJsonObject d = stepJson(diff->at);
            d.insert(QStringLiteral("bits_dropped"), intArray(diff->bitsDropped));
            d.insert(QStringLiteral("bits_added"), intArray(diff->bitsAdded));
            json.insert(QStringLiteral("first_difference"), d);
        }
        break;
    }
    case Stage::Serial: {
        QJsonArray runs;
        for (const SerialRun& run : evidence.runs)
            runs.append(serialRunJson(run));
        json.insert(QStringLiteral("runs"), runs);
        break;
    }
    }
    return json;
}

QJsonObject stageJson(const StageRecord& stage)
{
    QJsonObject json{{QStringLiteral("name"), stageName(stage.stage)},
                     {QStringLiteral("verdict"), verdictName(stage.verdict)}};
    if (stage.shownVerdict)
        json.insert(QStringLiteral("shown_verdict"), verdictName(*stage.shownVerdict));
    if (stage.durationSeconds)
        json.insert(QStringLiteral("duration_s"), *stage.durationSeconds);
    if (stage.interrupted)
        json.insert(QStringLiteral("interrupted"), true);
    if (stage.evidence)
        json.insert(QStringLiteral("evidence"), evidenceJson(stage.stage, *stage.evidence));
    if (!stage.reason.isEmpty())
        json.insert(QStringLiteral("reason"), stage.reason);
    return json;
}

QJsonObject endingJson(const Ending& ending)
{
    QJsonObject json{{QStringLiteral("kind"), endingName(ending.kind)}};
    if (ending.kind == Ending::Kind::FatalError) {
        json.insert(QStringLiteral("code"), ending.code);
        json.insert(QStringLiteral("description"), ending.description);
    } else if (ending.kind == Ending::Kind::Signal) {
        json.insert(QStringLiteral("signal"), ending.signal);
        json.insert(QStringLiteral("name"), ending.signalName);
    } else if (ending.kind == Ending::Kind::NoBoard) {
        json.insert(QStringLiteral("description"), ending.description);
    }
    return json;
}

// Reading: each read checks the field's type; the first problem found is kept, with where
// in the record it was.
class Reader
{
public:
    Reader(const QJsonObject& object, QString where, QString* problem)
        : m_object(object), m_where(std::move(where)), m_problem(problem)
    {}

    bool ok() const { return m_problem->isEmpty(); }
    bool has(const char* key) const { return m_object.contains(QLatin1String(key)); }

    bool fail(const QString& what)
    {
        if (m_problem->isEmpty())
            *m_problem = m_where.isEmpty() ? what : QStringLiteral("%1: %2").arg(m_where, what);
        return false;
    }

    // Each reader leaves `into` alone and returns false when the field is missing (and
    // required) or of another type.
    bool text(const char* key, QString* into, bool required = true)
    {
        const QJsonValue v = present(key, required);
        if (v.isUndefined())
            return !required;
        if (!v.isString())
            return fail(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
        *into = v.toString();
        return true;
    }
    bool number(const char* key, double* into, bool required = true)
    {
        const QJsonValue v = present(key, required);
        if (v.isUndefined())
            return !required;
        if (!v.isDouble())
            return fail(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
        *into = v.toDouble();
        return true;
    }
    bool whole(const char* key, int* into, bool required = true)
    {
        const QJsonValue v = present(key, required);
        if (v.isUndefined())
            return !required;
        if (!isWhole(v))
            return fail(QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(key)));
        *into = v.toInt();
        return true;
    }
    // A count a driver keeps: a whole number, not negative, of any size a record holds.
    bool count(const char* key, qint64* into)
    {
        const QJsonValue v = present(key, true);
        if (v.isUndefined())
            return false;
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d < 0 || std::floor(d) != d)
            return fail(QStringLiteral("\"%1\" is not a count").arg(QLatin1String(key)));
        *into = qint64(d);
        return true;
    }
    bool optionalNumber(const char* key, std::optional<double>* into)
    {
        double value = 0;
        if (!has(key))
            return true;
        if (!number(key, &value))
            return false;
        *into = value;
        return true;
    }
    // A whole number or null.
    bool wholeOrNull(const char* key, std::optional<int>* into)
    {
        const QJsonValue v = present(key, true);
        if (v.isNull()) {
            into->reset();
            return true;
        }
        if (!isWhole(v))
            return fail(QStringLiteral("\"%1\" is neither a whole number nor null")
                            .arg(QLatin1String(key)));
        *into = v.toInt();
        return true;
    }
    bool flag(const char* key, bool* into)
    {
        const QJsonValue v = present(key, false);
        if (v.isUndefined())
            return true;
        if (!v.isBool())
            return fail(QStringLiteral("\"%1\" is not true or false").arg(QLatin1String(key)));
        *into = v.toBool();
        return true;
    }
    bool object(const char* key, QJsonObject* into, bool required = true)
    {
        const QJsonValue v = present(key, required);
        if (v.isUndefined())
            return !required;
        if (!v.isObject())
            return fail(QStringLiteral("\"%1\" is not an object").arg(QLatin1String(key)));
        *into = v.toObject();
        return true;
    }
    bool array(const char* key, QJsonArray* into, bool required = true)
    {
        const QJsonValue v = present(key, required);
        if (v.isUndefined())
            return !required;
        if (!v.isArray())
            return fail(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
        *into = v.toArray();
        return true;
    }
    // One of the names a field may hold.
    template <typename T, std::size_t N>
    bool named(const char* key, const std::pair<const char*, T> (&names)[N], T* into)
    {
        QString value;
        if (!text(key, &value))
            return false;
        for (const auto& [name, meaning] : names) {
            if (value == QLatin1String(name)) {
                *into = meaning;
                return true;
            }
        }
        return fail(QStringLiteral("\"%1\" is not one of its names: \"%2\"")
                        .arg(QLatin1String(key), value));
    }

    // One of the stored keys of an enum's vocabulary.
    template <typename Enum> bool named(const char* key, Enum* into)
    {
        QString value;
        if (!text(key, &value))
            return false;
        if (const std::optional<Enum> meaning = fromKey<Enum>(value)) {
            *into = *meaning;
            return true;
        }
        return fail(QStringLiteral("\"%1\" is not one of its names: \"%2\"")
                        .arg(QLatin1String(key), value));
    }

    QString where(const QString& inner) const
    {
        return m_where.isEmpty() ? inner : m_where + QLatin1Char('.') + inner;
    }

    // A whole number an int holds: larger ones are refused, not cut to 0.
    static bool isWhole(const QJsonValue& v)
    {
        if (!v.isDouble())
            return false;
        const double d = v.toDouble();
        return std::floor(d) == d && d >= double(std::numeric_limits<int>::min()) &&
               d <= double(std::numeric_limits<int>::max());
    }

private:
    QJsonValue present(const char* key, bool required)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() && required)
            fail(QStringLiteral("no \"%1\"").arg(QLatin1String(key)));
        return v;
    }

    const QJsonObject& m_object;
    QString m_where;
    QString* m_problem;
};

constexpr std::pair<const char*, bool> kLit[] = {{"lit", true}, {"dark", false}};

// Each element of a list as an object, read by `read`.
template <typename Read>
bool eachObject(Reader& parent, const QJsonArray& list, const QString& name, QString* problem,
                Read read)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = parent.where(QStringLiteral("%1[%2]").arg(name).arg(i));
        if (!list[i].isObject())
            return Reader(QJsonObject(), where, problem).fail(QStringLiteral("not an object"));
        const QJsonObject element = list[i].toObject();
        Reader r(element, where, problem);
        if (!read(r))
            return false;
    }
    return true;
}

bool readWholeList(Reader& r, const char* key, QList<int>* into, bool required = true)
{
    QJsonArray list;
    if (!r.array(key, &list, required))
        return false;
    for (const QJsonValue v : list) {
        if (!Reader::isWhole(v))
            return r.fail(
                QStringLiteral("\"%1\" holds what is not a whole number").arg(QLatin1String(key)));
        into->append(v.toInt());
    }
    return true;
}

bool readStep(Reader& r, DisplayStep* step)
{
    return r.whole("step", &step->step) && r.whole("digit", &step->digit) &&
           r.whole("written", &step->written) && r.whole("read_back", &step->readBack);
}

// One reading of the counters: every count, or "none" and why.
bool readCounts(Reader& r, const char* key, LineCounterReading* reading, QString* problem)
{
    QJsonObject object;
    if (!r.object(key, &object))
        return false;
    Reader c(object, r.where(QLatin1String(key)), problem);
    if (c.has("none"))
        return c.text("none", &reading->noneBecause);
    LineCounters counters;
    for (const auto& [name, count] : kLineCounts) {
        if (!c.count(name, &(counters.*count)))
            return false;
    }
    reading->counters = counters;
    return true;
}

bool readSerialRun(Reader& r, SerialRun* run, QString* problem)
{
    if (!(r.text("port", &run->port) && r.text("device", &run->device) &&
          r.whole("baud", &run->baud) && r.named("verdict", &run->verdict)))
        return false;
    if (r.has("sent")) {
        int sent = 0;
        if (!r.whole("sent", &sent))
            return false;
        run->sentBytes = sent;
    }
    if (r.has("received")) {
        int received = 0;
        if (!r.whole("received", &received))
            return false;
        run->receivedBytes = received;
    }
    if (!r.flag("nothing_came_back", &run->nothingCameBack))
        return false;
    QJsonObject object;
    if (r.has("first_difference")) {
        if (!r.object("first_difference", &object))
            return false;
        Reader d(object, r.where(QStringLiteral("first_difference")), problem);
        SerialDifference diff;
        if (!(d.whole("index", &diff.index) && d.wholeOrNull("sent", &diff.sent) &&
              d.wholeOrNull("received", &diff.received)))
            return false;
        run->firstDifference = diff;
    }
    if (r.has("port_error")) {
        if (!r.object("port_error", &object))
            return false;
        Reader e(object, r.where(QStringLiteral("port_error")), problem);
        PortError error;
        if (!(e.whole("code", &error.code) && e.text("description", &error.description)))
            return false;
        run->portError = error;
    }
    if (r.has("line_counters")) {
        if (!r.object("line_counters", &object))
            return false;
        Reader l(object, r.where(QStringLiteral("line_counters")), problem);
        LineEvidence line;
        if (!(readCounts(l, "before", &line.before, problem) &&
              readCounts(l, "after", &line.after, problem) &&
              l.optionalNumber("bytes_took_s", &line.bytesTookSeconds) &&
              l.optionalNumber("line_time_s", &line.lineTimeSeconds)))
            return false;
        run->lineCounters = line;
    }
    return true;
}

bool readEvidence(Reader& r, Stage stage, StageEvidence* evidence, QString* problem)
{
    QJsonArray list;
    switch (stage) {
    case Stage::Led:
        return r.array("toggles", &list) &&
               eachObject(r, list, QStringLiteral("toggles"), problem, [&](Reader& t) {
                   LedToggle toggle;
                   if (!(t.named("before", kLit, &toggle.litBefore) &&
                         t.named("written", kLit, &toggle.litWritten) &&
                         t.named("read_back", kLit, &toggle.litReadBack)))
                       return false;
                   evidence->toggles.append(toggle);
                   return true;
               });
    case Stage::Button:
    case Stage::Dip:
        if (r.has("state_reached")) {
            int state = 0;
            if (!(r.whole("state_reached", &state) &&
                  r.text("state_meaning", &evidence->stateMeaning)))
                return false;
            evidence->stateReached = state;
        }
        return true;
    case Stage::SevenSegment: {
        if (!(r.whole("steps_run", &evidence->stepsRun) && r.array("steps", &list) &&
              eachObject(r, list, QStringLiteral("steps"), problem, [&](Reader& s) {
                  DisplayStep step;
                  if (!readStep(s, &step))
                      return false;
                  evidence->steps.append(step);
                  return true;
              })))
            return false;
        if (r.has("first_difference")) {
            QJsonObject object;
            if (!r.object("first_difference", &object))
                return false;
            Reader d(object, r.where(QStringLiteral("first_difference")), problem);
            DisplayDifference diff;
            if (!(readStep(d, &diff.at) && readWholeList(d, "bits_dropped", &diff.bitsDropped) &&
                  readWholeList(d, "bits_added", &diff.bitsAdded)))
                return false;
            evidence->firstDifference = diff;
        }
        return true;
    }
    case Stage::Serial:
        return r.array("runs", &list) &&
               eachObject(r, list, QStringLiteral("runs"), problem, [&](Reader& s) {
                   SerialRun run;
                   if (!readSerialRun(s, &run, problem))
                       return false;
                   evidence->runs.append(run);
                   return true;
               });
    }
    return true;
}

bool readStage(Reader& r, StageRecord* stage, QString* problem)
{
    if (!(r.named("name", &stage->stage) && r.named("verdict", &stage->verdict)))
        return false;
    if (r.has("shown_verdict")) {
        Verdict shown = Verdict::NotRun;
        if (!r.named("shown_verdict", &shown))
            return false;
        stage->shownVerdict = shown;
    }
    if (r.has("duration_s")) {
        double seconds = 0;
        if (!r.number("duration_s", &seconds))
            return false;
        stage->durationSeconds = seconds;
    }
    if (!(r.flag("interrupted", &stage->interrupted) && r.text("reason", &stage->reason, false)))
        return false;
    if (r.has("evidence")) {
        QJsonObject object;
        if (!r.object("evidence", &object))
            return false;
        Reader e(object, r.where(QStringLiteral("evidence")), problem);
        StageEvidence evidence;
        if (!readEvidence(e, stage->stage, &evidence, problem))
            return false;
        stage->evidence = evidence;
    }
    return true;
}

bool readTime(Reader& r, const char* key, QDateTime* into)
{
    QString text;
    if (!r.text(key, &text))
        return false;
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return r.fail(QStringLiteral("\"%1\" is not a date and time").arg(QLatin1String(key)));
    *into = t.toUTC();
    return true;
}

// The line errors the driver counted during a run, in words: "2 frame errors, 1 overrun".
QString risenLineErrors(const LineEvidence& line)
{
    if (!line.before.counters || !line.after.counters)
        return {};
    QStringList risen;
    for (const auto& [count, words] : {std::pair{&LineCounters::frame, "frame error"},
                                       std::pair{&LineCounters::overrun, "overrun"},
                                       std::pair{&LineCounters::parity, "parity error"},
                                       std::pair{&LineCounters::breaks, "break"},
                                       std::pair{&LineCounters::bufferOverrun, "buffer overrun"}}) {
        const qint64 rose = (*line.after.counters).*count - (*line.before.counters).*count;
        if (rose > 0)
            risen << QStringLiteral("%1 %2%3").arg(rose).arg(
                QLatin1String(words), rose > 1 ? QStringLiteral("s") : QString());
    }
    return risen.join(QStringLiteral(", "));
}

QString serialRunFault(const SerialRun& run);

// The reason a run failed, and what the line's counters add to it.
QString serialRunReason(const SerialRun& run)
{
    const QString reason = serialRunFault(run);
    const QString risen = run.lineCounters ? risenLineErrors(*run.lineCounters) : QString();
    if (reason.isEmpty() || risen.isEmpty())
        return reason;
    return reason + QStringLiteral("; the line counted %1").arg(risen);
}

QString serialRunFault(const SerialRun& run)
{
    const QString speed = QStringLiteral("%1 baud").arg(run.baud);
    if (run.portError)
        return QStringLiteral("%1: port error %2: %3")
            .arg(speed)
            .arg(run.portError->code)
            .arg(run.portError->description);
    if (run.nothingCameBack)
        return QStringLiteral("%1: nothing came back").arg(speed);
    if (!run.firstDifference)
        return {};
    const SerialDifference& diff = *run.firstDifference;
    QString text = QStringLiteral("%1: %2 of %3 bytes came back")
                       .arg(speed)
                       .arg(run.receivedBytes.value_or(0))
                       .arg(run.sentBytes.value_or(0));
    if (diff.sent && diff.received)
        text += QStringLiteral("; byte %1 sent %2, received %3")
                    .arg(diff.index)
                    .arg(hexByte(*diff.sent), hexByte(*diff.received));
    else if (diff.sent)
        text += QStringLiteral("; nothing from byte %1 on").arg(diff.index);
    else
        text += QStringLiteral("; an extra byte %1 at %2")
                    .arg(hexByte(diff.received.value_or(0)))
                    .arg(diff.index);
    return text;
}

} // namespace

QJsonObject toJson(const RunRecord& record)
{
    QJsonObject json{{QStringLiteral("format"), RunRecord::kFormat},
                     {QStringLiteral("test"), testName(record.test)},
                     {QStringLiteral("start"), stamp(record.start)},
                     {QStringLiteral("end"), stamp(record.end)},
                     {QStringLiteral("duration_s"), record.durationSeconds},
                     {QStringLiteral("program"), record.program},
                     {QStringLiteral("version"), record.version},
                     {QStringLiteral("host"), record.host},
                     {QStringLiteral("board"), record.board}};
    if (!record.station.isEmpty())
        json.insert(QStringLiteral("station"), record.station);
    if (!record.boardSerial.isEmpty())
        json.insert(QStringLiteral("board_serial"), record.boardSerial);
    if (!record.speeds.isEmpty()) {
        json.insert(QStringLiteral("com_port"), record.comPort);
        json.insert(QStringLiteral("device"), record.device);
        json.insert(QStringLiteral("speeds"), intArray(record.speeds));
    }
    QJsonArray stages;
    for (const StageRecord& stage : record.stages)
        stages.append(stageJson(stage));
    json.insert(QStringLiteral("stages"), stages);
    json.insert(QStringLiteral("ending"), endingJson(record.ending));
    json.insert(QStringLiteral("bench_faults"), QJsonArray::fromStringList(record.benchFaults));
    return json;
}

QByteArray toLine(const RunRecord& record)
{
    return QJsonDocument(toJson(record)).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<RunRecord> fromJson(const QJsonObject& object, QString* problem)
{
    QString found;
    Reader r(object, QString(), &found);
    RunRecord record;
    int format = 0;
    const auto give = [&]() -> std::optional<RunRecord> {
        if (problem)
            *problem = found;
        return std::nullopt;
    };
    if (!r.whole("format", &format))
        return give();
    if (format != RunRecord::kFormat) {
        r.fail(QStringLiteral("format %1, not %2").arg(format).arg(RunRecord::kFormat));
        return give();
    }
    QJsonArray stages;
    QJsonArray faults;
    QJsonObject ending;
    if (!(r.named("test", &record.test) && readTime(r, "start", &record.start) &&
          readTime(r, "end", &record.end) && r.number("duration_s", &record.durationSeconds) &&
          r.text("program", &record.program) && r.text("version", &record.version) &&
          r.text("host", &record.host) && r.text("board", &record.board) &&
          r.text("station", &record.station, false) &&
          r.text("board_serial", &record.boardSerial, false) &&
          r.text("com_port", &record.comPort, false) && r.text("device", &record.device, false) &&
          readWholeList(r, "speeds", &record.speeds, false) && r.array("stages", &stages) &&
          r.object("ending", &ending) && r.array("bench_faults", &faults)))
        return give();
    if (!eachObject(r, stages, QStringLiteral("stages"), &found, [&](Reader& s) {
            StageRecord stage;
            if (!readStage(s, &stage, &found))
                return false;
            record.stages.append(stage);
            return true;
        }))
        return give();
    Reader e(ending, QStringLiteral("ending"), &found);
    if (!e.named("kind", &record.ending.kind))
        return give();
    if (record.ending.kind == Ending::Kind::FatalError &&
        !(e.whole("code", &record.ending.code) &&
          e.text("description", &record.ending.description)))
        return give();
    if (record.ending.kind == Ending::Kind::Signal &&
        !(e.whole("signal", &record.ending.signal) && e.text("name", &record.ending.signalName)))
        return give();
    if (record.ending.kind == Ending::Kind::NoBoard &&
        !e.text("description", &record.ending.description))
        return give();
    for (const QJsonValue fault : faults) {
        if (!fault.isString()) {
            r.fail(QStringLiteral("\"bench_faults\" holds what is not a text"));
            return give();
        }
        record.benchFaults << fault.toString();
    }
    if (problem)
        problem->clear();
    return record;
}

std::optional<RunRecord> fromLine(const QByteArray& line, QString* problem)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        if (problem)
            *problem = error.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (problem)
            *problem = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return fromJson(doc.object(), problem);
}

QString failureReason(const StageRecord& stage)
{
    if (stage.verdict != Verdict::Fail)
        return {};
    const StageEvidence evidence = stage.evidence.value_or(StageEvidence{});
    switch (stage.stage) {
    case Stage::Led: {
        if (evidence.toggles.isEmpty())
            return QStringLiteral("no toggle was seen");
        const LedToggle& last = evidence.toggles.last();
        return QStringLiteral("asked for %1, read back %2")
            .arg(lit(last.litWritten), lit(last.litReadBack));
    }
    case Stage::Button:
    case Stage::Dip:
        return QStringLiteral("time ran out: %1").arg(evidence.stateMeaning);
    case Stage::SevenSegment: {
        if (!evidence.firstDifference)
            return QStringLiteral("every digit read back as written; the Fail box was already "
                                  "checked");
        const DisplayDifference& diff = *evidence.firstDifference;
        QString text = QStringLiteral("step %1: digit %2 written %3, read back %4")
                           .arg(diff.at.step)
                           .arg(diff.at.digit)
                           .arg(diff.at.written)
                           .arg(diff.at.readBack);
        QStringList bits;
        for (int bit : diff.bitsDropped)
            bits << QStringLiteral("bit %1 dropped").arg(bit);
        for (int bit : diff.bitsAdded)
            bits << QStringLiteral("bit %1 added").arg(bit);
        if (!bits.isEmpty())
            text += QStringLiteral(" (%1)").arg(bits.join(QStringLiteral(", ")));
        return text;
    }
    case Stage::Serial:
        break;
    }
    QStringList runs;
    for (const SerialRun& run : evidence.runs) {
        const QString reason = serialRunReason(run);
        if (!reason.isEmpty())
            runs << reason;
    }
    return runs.isEmpty() ? QStringLiteral("no loopback run failed; the Fail box was checked")
                          : runs.join(QStringLiteral("; "));
}

} // namespace records
