/*
 * Converts run records to JSON and back, and holds measured values against their limits. toJson()
 * and fromJson() both start at describeRecord(), which works down through the stages, their
 * evidence and the ending, with a Writer or a Reader as io. A key added to a description is
 * therefore both written and read. The Readers made for nested objects share one problem text, and
 * fromJson() gives up the record when that text is not empty. Some descriptions read a field that
 * decides which keys follow, so their order of calls matters.
 */
#include "records/run_record.h"

#include "records/vocabulary.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>
#include <utility>

// A record's JSON, both ways: one describe() per struct names each key once, and the writer
// and the reader walk the same description. The failure reasons are in failure_reason.cpp.

namespace records {

namespace {

// Times are stored in UTC with milliseconds, whatever zone they came in: 12:00:00.250 at two hours
// ahead of UTC is written as 10:00:00.250Z.
QString stamp(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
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

// Writing: each field of a description becomes a key of the object. An optional field is
// written when it holds a value, a flag when true, a text or list given `written` when that
// is true.
class Writer
{
public:
    // Lets a description choose its branch at compile time, where reading has to assign to fields
    // that are const when writing.
    static constexpr bool kReading = false;

    QJsonObject json;

    bool ok() const { return true; }
    // Whether a field that may be left out is there: when writing, whether it is to be.
    bool present(const char*, bool written) const { return written; }

    void text(const char* key, const QString& value) { put(key, value); }
    void text(const char* key, const QString& value, bool written)
    {
        if (written)
            put(key, value);
    }
    void number(const char* key, double value) { put(key, value); }
    // Without a value the key is left out, not written as null; the Reader's counterpart takes the
    // missing key for no value.
    void optionalNumber(const char* key, const std::optional<double>& value)
    {
        if (value)
            put(key, *value);
    }
    void whole(const char* key, int value) { put(key, value); }
    void optionalWhole(const char* key, const std::optional<int>& value)
    {
        if (value)
            put(key, *value);
    }
    // The key is written either way, with null for no value, because the Reader's wholeOrNull()
    // treats a missing key as a problem.
    void wholeOrNull(const char* key, const std::optional<int>& value)
    {
        put(key, value ? QJsonValue(*value) : QJsonValue());
    }
    // Goes through a double, which holds whole numbers exactly up to 2^53, or 9007199254740992.
    void count(const char* key, qint64 value) { put(key, double(value)); }
    // False is stored by leaving the key out, and the Reader leaves the field alone then, so a
    // flag has to start out false in its struct.
    void flag(const char* key, bool value)
    {
        if (value)
            put(key, true);
    }
    void choice(const char* key, bool value, const char* whenTrue, const char* whenFalse)
    {
        put(key, QLatin1String(value ? whenTrue : whenFalse));
    }
    void time(const char* key, const QDateTime& value) { put(key, stamp(value)); }
    template <typename Enum> void named(const char* key, Enum value) { put(key, keyOf(value)); }
    template <typename Enum> void optionalNamed(const char* key, const std::optional<Enum>& value)
    {
        if (value)
            named(key, *value);
    }
    void wholeList(const char* key, const QList<int>& values) { wholeList(key, values, true); }
    void wholeList(const char* key, const QList<int>& values, bool written)
    {
        if (!written)
            return;
        QJsonArray array;
        for (int value : values)
            array.append(value);
        put(key, array);
    }
    void textList(const char* key, const QStringList& values)
    {
        put(key, QJsonArray::fromStringList(values));
    }
    template <typename T, typename Describe>
    void object(const char* key, const T& value, Describe describe)
    {
        // The nested value gets a Writer of its own, so its keys cannot clash with those of the
        // object around it.
        Writer inner;
        describe(inner, value);
        put(key, inner.json);
    }
    template <typename T, typename Describe>
    void optionalObject(const char* key, const std::optional<T>& value, Describe describe)
    {
        if (value)
            object(key, *value, describe);
    }
    template <typename T, typename Describe>
    void objects(const char* key, const QList<T>& values, Describe describe)
    {
        // An empty list is still written, as [], since the Reader requires the key.
        QJsonArray array;
        for (const T& value : values) {
            Writer inner;
            describe(inner, value);
            array.append(inner.json);
        }
        put(key, array);
    }

private:
    // insert() replaces an earlier value under the same key, so a key can be used once within one
    // object.
    void put(const char* key, const QJsonValue& value) { json.insert(QLatin1String(key), value); }
};

// Reading: each field's type is checked; the first problem found is kept, with where in the
// record it was, and a field with a problem leaves its value alone.
class Reader
{
public:
    static constexpr bool kReading = true;

    // Keeps a reference to the object, which must outlive the Reader; where names the path to it
    // and is empty for the record itself.
    Reader(const QJsonObject& object, QString where, QString* problem)
        : m_object(object), m_where(std::move(where)), m_problem(problem)
    {}

    // Speaks for the whole record read so far, not for the last field, because nested Readers
    // write to the same problem text.
    bool ok() const { return m_problem->isEmpty(); }
    // The second argument matters to the Writer alone. Here it would be worked out from a record
    // not filled yet, so the key's presence decides.
    bool present(const char* key, bool) const { return m_object.contains(QLatin1String(key)); }

    // Returns false so that a helper can report and give up in one statement. With the path in
    // front, a problem reads like this: stages[2].evidence: no "toggles".
    bool fail(const QString& what)
    {
        if (m_problem->isEmpty())
            *m_problem = m_where.isEmpty() ? what : QStringLiteral("%1: %2").arg(m_where, what);
        return false;
    }

    void text(const char* key, QString& into) { readText(key, into, true); }
    // The unused flag is the Writer's condition for writing the key; when reading, it just makes
    // the key optional.
    void text(const char* key, QString& into, bool) { readText(key, into, false); }
    void number(const char* key, double& into)
    {
        const QJsonValue v = value(key, true);
        // The missing key was already reported by value(), so there is nothing to add.
        if (v.isUndefined())
            return;
        if (!v.isDouble())
            return void(fail(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key))));
        into = v.toDouble();
    }
    void optionalNumber(const char* key, std::optional<double>& into)
    {
        if (!present(key, false))
            return;
        double read = 0;
        const bool was = ok();
        number(key, read);
        // number() returns nothing, so the value is kept only if no problem is on record after the
        // call; otherwise the optional stays as it was.
        if (was && ok())
            into = read;
    }
    void whole(const char* key, int& into)
    {
        const QJsonValue v = value(key, true);
        if (v.isUndefined())
            return;
        if (!isWhole(v))
            return void(
                fail(QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(key))));
        into = v.toInt();
    }
    void optionalWhole(const char* key, std::optional<int>& into)
    {
        if (!present(key, false))
            return;
        const QJsonValue v = value(key, true);
        // A key that is there must hold a number: null is refused here, unlike in wholeOrNull().
        if (!isWhole(v))
            return void(
                fail(QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(key))));
        into = v.toInt();
    }
    void wholeOrNull(const char* key, std::optional<int>& into)
    {
        const QJsonValue v = value(key, true);
        // A missing key is undefined, not null, so it does not count as no value. value() has
        // reported it by then, and the second report below leaves that first one standing.
        if (v.isNull()) {
            into.reset();
            return;
        }
        if (!isWhole(v))
            return void(fail(QStringLiteral("\"%1\" is neither a whole number nor null")
                                 .arg(QLatin1String(key))));
        into = v.toInt();
    }
    // A count a driver keeps: a whole number, not negative, of any size a record holds.
    void count(const char* key, qint64& into)
    {
        const QJsonValue v = value(key, true);
        if (v.isUndefined())
            return;
        // Anything but a number turns into -1 here, and the checks below refuse it along with
        // negative and fractional values.
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d < 0 || std::floor(d) != d)
            return void(fail(QStringLiteral("\"%1\" is not a count").arg(QLatin1String(key))));
        into = qint64(d);
    }
    void flag(const char* key, bool& into)
    {
        const QJsonValue v = value(key, false);
        if (v.isUndefined())
            return;
        if (!v.isBool())
            return void(
                fail(QStringLiteral("\"%1\" is not true or false").arg(QLatin1String(key))));
        into = v.toBool();
    }
    void choice(const char* key, bool& into, const char* whenTrue, const char* whenFalse)
    {
        QString read;
        if (!readText(key, read, true))
            return;
        // Exactly the two given words are accepted; any other text is a problem and does not pass
        // for the false case.
        if (read == QLatin1String(whenTrue) || read == QLatin1String(whenFalse))
            into = read == QLatin1String(whenTrue);
        else
            notOneOf(key, read);
    }
    void time(const char* key, QDateTime& into)
    {
        QString read;
        if (!readText(key, read, true))
            return;
        const QDateTime t = QDateTime::fromString(read, Qt::ISODateWithMs);
        if (!t.isValid())
            return void(
                fail(QStringLiteral("\"%1\" is not a date and time").arg(QLatin1String(key))));
        // A time stored with another offset becomes the same instant in UTC, so times that were
        // read can be compared field by field.
        into = t.toUTC();
    }
    template <typename Enum> void named(const char* key, Enum& into)
    {
        QString read;
        if (!readText(key, read, true))
            return;
        // A name the vocabulary does not know makes the whole record unreadable instead of falling
        // back to a default value.
        if (const std::optional<Enum> meaning = fromKey<Enum>(read))
            into = *meaning;
        else
            notOneOf(key, read);
    }
    template <typename Enum> void optionalNamed(const char* key, std::optional<Enum>& into)
    {
        if (!present(key, false))
            return;
        Enum read{};
        const bool was = ok();
        named(key, read);
        if (was && ok())
            into = read;
    }
    void wholeList(const char* key, QList<int>& into) { readWholeList(key, into, true); }
    void wholeList(const char* key, QList<int>& into, bool) { readWholeList(key, into, false); }
    void textList(const char* key, QStringList& into)
    {
        QJsonArray list;
        if (!array(key, list, true))
            return;
        for (const QJsonValue v : list) {
            if (!v.isString())
                return void(fail(
                    QStringLiteral("\"%1\" holds what is not a text").arg(QLatin1String(key))));
            // Items are added as they are read, so a list that fails halfway keeps the ones
            // before; fromJson() then drops the whole record.
            into << v.toString();
        }
    }
    template <typename T, typename Describe>
    void object(const char* key, T& into, Describe describe)
    {
        const QJsonValue v = value(key, true);
        if (v.isUndefined())
            return;
        if (!v.isObject())
            return void(fail(QStringLiteral("\"%1\" is not an object").arg(QLatin1String(key))));
        // Needs a name of its own, because the nested Reader refers to it and does not copy it.
        const QJsonObject inner = v.toObject();
        // Sharing m_problem is what makes a failure inside the nested object show in the outer
        // ok().
        Reader r(inner, where(QLatin1String(key)), m_problem);
        describe(r, into);
    }
    template <typename T, typename Describe>
    void optionalObject(const char* key, std::optional<T>& into, Describe describe)
    {
        if (!present(key, false))
            return;
        T read{};
        const bool was = ok();
        object(key, read, describe);
        if (was && ok())
            into = read;
    }
    template <typename T, typename Describe>
    void objects(const char* key, QList<T>& into, Describe describe)
    {
        QJsonArray list;
        if (!array(key, list, true))
            return;
        // Stops at the first problem, as later elements could not make the record readable again.
        for (qsizetype i = 0; i < list.size() && ok(); ++i) {
            const QString at = where(QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(i));
            // This Reader exists just to word the problem with the element's path, such as
            // stages[1]: not an object.
            if (!list[i].isObject())
                return void(
                    Reader(QJsonObject(), at, m_problem).fail(QStringLiteral("not an object")));
            const QJsonObject element = list[i].toObject();
            Reader r(element, at, m_problem);
            T read{};
            describe(r, read);
            into.append(read);
        }
    }

private:
    // A whole number an int holds: larger ones are refused, not cut to 0.
    static bool isWhole(const QJsonValue& v)
    {
        if (!v.isDouble())
            return false;
        const double d = v.toDouble();
        // 3.0 counts as whole, 3.5 does not, and 2147483648 is refused as one more than a 32-bit
        // int holds. After this check toInt() gives the number itself and not its default of 0.
        return std::floor(d) == d && d >= double(std::numeric_limits<int>::min()) &&
               d <= double(std::numeric_limits<int>::max());
    }

    // Builds the path of a nested value: evidence inside stages[2] becomes stages[2].evidence, and
    // at the top the name stands alone.
    QString where(const QString& inner) const
    {
        return m_where.isEmpty() ? inner : m_where + QLatin1Char('.') + inner;
    }

    // Undefined means the key is missing. That is reported here for a required key, so callers
    // simply return on it.
    QJsonValue value(const char* key, bool required)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() && required)
            fail(QStringLiteral("no \"%1\"").arg(QLatin1String(key)));
        return v;
    }

    // False covers both a missing key and a value of another type, and into is then untouched; for
    // an optional key that is missing, no problem is recorded.
    bool readText(const char* key, QString& into, bool required)
    {
        const QJsonValue v = value(key, required);
        if (v.isUndefined())
            return false;
        if (!v.isString())
            return fail(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
        into = v.toString();
        return true;
    }

    bool array(const char* key, QJsonArray& into, bool required)
    {
        const QJsonValue v = value(key, required);
        if (v.isUndefined())
            return false;
        if (!v.isArray())
            return fail(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
        into = v.toArray();
        return true;
    }

    void readWholeList(const char* key, QList<int>& into, bool required)
    {
        QJsonArray list;
        if (!array(key, list, required))
            return;
        for (const QJsonValue v : list) {
            if (!isWhole(v))
                return void(fail(QStringLiteral("\"%1\" holds what is not a whole number")
                                     .arg(QLatin1String(key))));
            into.append(v.toInt());
        }
    }

    void notOneOf(const char* key, const QString& read)
    {
        fail(
            QStringLiteral("\"%1\" is not one of its names: \"%2\"").arg(QLatin1String(key), read));
    }

    const QJsonObject& m_object;
    QString m_where;
    QString* m_problem;
};

// The descriptions: Io is a Writer (with const structs) or a Reader.

template <typename Io, typename Step> void describeStep(Io& io, Step& step)
{
    io.whole("step", step.step);
    io.whole("digit", step.digit);
    io.whole("written", step.written);
    io.whole("read_back", step.readBack);
}

template <typename Io, typename Difference> void describeDisplayDifference(Io& io, Difference& diff)
{
    // The step's keys are stored beside the two bit lists, not in an object of their own.
    describeStep(io, diff.at);
    io.wholeList("bits_dropped", diff.bitsDropped);
    io.wholeList("bits_added", diff.bitsAdded);
}

template <typename Io, typename Toggle> void describeToggle(Io& io, Toggle& toggle)
{
    io.choice("before", toggle.litBefore, "lit", "dark");
    io.choice("written", toggle.litWritten, "lit", "dark");
    io.choice("read_back", toggle.litReadBack, "lit", "dark");
}

// One reading of the counters: every count, or "none" and why.
template <typename Io, typename Reading> void describeCounts(Io& io, Reading& reading)
{
    if (io.present("none", !reading.counters)) {
        io.text("none", reading.noneBecause);
        return;
    }
    if constexpr (Io::kReading) {
        // Counts are read into a local first, so a reading never ends up with some counters filled
        // in and others missing.
        LineCounters counters;
        for (const auto& [key, count] : kLineCounts)
            io.count(key, counters.*count);
        if (io.ok())
            reading.counters = counters;
    } else {
        // The counters hold a value here: without one, present() was true above and the function
        // has returned.
        for (const auto& [key, count] : kLineCounts)
            io.count(key, (*reading.counters).*count);
    }
}

template <typename Io, typename Line> void describeLine(Io& io, Line& line)
{
    io.object("before", line.before, [](auto& inner, auto& r) { describeCounts(inner, r); });
    io.object("after", line.after, [](auto& inner, auto& r) { describeCounts(inner, r); });
    io.optionalNumber("bytes_took_s", line.bytesTookSeconds);
    io.optionalNumber("line_time_s", line.lineTimeSeconds);
}

template <typename Io, typename Run> void describeSerialRun(Io& io, Run& run)
{
    io.text("port", run.port);
    io.text("device", run.device);
    io.whole("baud", run.baud);
    io.named("verdict", run.verdict);
    // At this level the two keys hold numbers of bytes, while first_difference uses the same names
    // for the values at its index, either of which can be null.
    io.optionalWhole("sent", run.sentBytes);
    io.optionalWhole("received", run.receivedBytes);
    io.flag("nothing_came_back", run.nothingCameBack);
    io.optionalObject("first_difference", run.firstDifference, [](auto& inner, auto& d) {
        inner.whole("index", d.index);
        inner.wholeOrNull("sent", d.sent);
        inner.wholeOrNull("received", d.received);
    });
    io.optionalObject("port_error", run.portError, [](auto& inner, auto& e) {
        inner.whole("code", e.code);
        inner.text("description", e.description);
    });
    io.optionalObject("line_counters", run.lineCounters,
                      [](auto& inner, auto& l) { describeLine(inner, l); });
}

// Which fields the evidence holds depends on the stage.
template <typename Io, typename M> void describeMeasurement(Io& io, M& m)
{
    // measurementJson() uses this description too, so a measurement has the same keys there as
    // inside a stored record.
    io.text("name", m.name);
    io.number("value", m.value);
    io.text("unit", m.unit);
    io.named("outcome", m.outcome);
    io.optionalNumber("low", m.low);
    io.optionalNumber("high", m.high);
    io.flag("marginal", m.marginal);
}

// The stage decides which keys are used, so it must be known before the evidence is read;
// describeStage() sees to that.
template <typename Io, typename Evidence>
void describeEvidence(Io& io, Evidence& evidence, Stage stage)
{
    // --visual-checks: what the board was told to show and what the operator said they saw.
    if (io.present("operator_check", !evidence.boardTold.isEmpty()))
        io.object("operator_check", evidence, [](auto& inner, auto& e) {
            // Both texts are fields of the evidence itself; the operator_check object groups them
            // in the JSON alone.
            inner.text("told", e.boardTold);
            inner.text("saw", e.operatorSaw);
        });
    // There is no default case: a stage added without one here would have nothing stored but its
    // operator check.
    switch (stage) {
    case Stage::Led:
        io.objects("toggles", evidence.toggles,
                   [](auto& inner, auto& t) { describeToggle(inner, t); });
        return;
    case Stage::Button:
    case Stage::Dip:
        // The guided test's state when its wait ended, and what that means.
        io.optionalWhole("state_reached", evidence.stateReached);
        // When reading, the line above has just filled stateReached, so the order matters:
        // state_meaning is required when state_reached is there and ignored when it is not.
        if (evidence.stateReached)
            io.text("state_meaning", evidence.stateMeaning);
        return;
    case Stage::SevenSegment:
        io.whole("steps_run", evidence.stepsRun);
        io.objects("steps", evidence.steps, [](auto& inner, auto& s) { describeStep(inner, s); });
        io.optionalObject("first_difference", evidence.firstDifference,
                          [](auto& inner, auto& d) { describeDisplayDifference(inner, d); });
        return;
    case Stage::Serial:
        io.objects("runs", evidence.runs,
                   [](auto& inner, auto& r) { describeSerialRun(inner, r); });
        return;
    }
}

template <typename Io, typename Record> void describeStage(Io& io, Record& stage)
{
    // Has to come before the evidence, whose keys depend on the stage. The order of the keys in
    // the JSON itself does not matter, as they are looked up by name.
    io.named("name", stage.stage);
    io.named("verdict", stage.verdict);
    io.optionalNamed("shown_verdict", stage.shownVerdict);
    io.optionalNumber("duration_s", stage.durationSeconds);
    io.flag("interrupted", stage.interrupted);
    io.text("reason", stage.reason, !stage.reason.isEmpty());
    const Stage which = stage.stage;
    // A description is handed just io and the value, so the stage travels in the lambda's capture.
    io.optionalObject("evidence", stage.evidence,
                      [which](auto& inner, auto& e) { describeEvidence(inner, e, which); });
    // --measure: the values the stage measured, when it measured any.
    if (io.present("measurements", !stage.measurements.isEmpty()))
        io.objects("measurements", stage.measurements,
                   [](auto& inner, auto& m) { describeMeasurement(inner, m); });
}

template <typename Io, typename End> void describeEnding(Io& io, End& ending)
{
    // Read first, because it selects the fields that follow. If it cannot be read, the default
    // kind's fields may be asked for, but the first problem stays the one reported.
    io.named("kind", ending.kind);
    switch (ending.kind) {
    case Ending::Kind::FatalError:
        io.whole("code", ending.code);
        io.text("description", ending.description);
        return;
    case Ending::Kind::Signal:
        io.whole("signal", ending.signal);
        io.text("name", ending.signalName);
        return;
    case Ending::Kind::NoBoard:
        // Why the board did not open.
        io.text("description", ending.description);
        return;
    case Ending::Kind::Completed:
    case Ending::Kind::WindowClosed:
        return;
    }
}

// Everything but the format, which is checked before the rest is read.
template <typename Io, typename Record> void describeRecord(Io& io, Record& record)
{
    io.named("test", record.test);
    io.time("start", record.start);
    io.time("end", record.end);
    io.number("duration_s", record.durationSeconds);
    io.text("program", record.program);
    io.text("version", record.version);
    io.text("host", record.host);
    io.text("board", record.board);
    // An empty station, serial number or slot is left out, and a record without the key reads back
    // with the text still empty.
    io.text("station", record.station, !record.station.isEmpty());
    io.text("board_serial", record.boardSerial, !record.boardSerial.isEmpty());
    io.text("slot", record.slot, !record.slot.isEmpty());
    // The loopback's route and speeds, for a record with serial runs.
    const bool serial = !record.speeds.isEmpty();
    // The Writer leaves these three keys out together when there are no speeds. When reading,
    // speeds is still empty at this point, but the Reader ignores the flag and takes whichever of
    // the keys are there.
    io.text("com_port", record.comPort, serial);
    io.text("device", record.device, serial);
    io.wholeList("speeds", record.speeds, serial);
    io.objects("stages", record.stages, [](auto& inner, auto& s) { describeStage(inner, s); });
    io.object("ending", record.ending, [](auto& inner, auto& e) { describeEnding(inner, e); });
    io.textList("bench_faults", record.benchFaults);
}

} // namespace

// Limits are inclusive and either may be missing. With 3.0 to 3.6 and a margin of 0.02, 3.7 fails,
// 3.3 passes, and 3.55 passes as marginal, being 0.05 from a limit whose margin is 0.02 * 3.6 =
// 0.072.
Measurement measured(const QString& name, double value, const QString& unit,
                     std::optional<double> low, std::optional<double> high, double margin)
{
    Measurement m{name, value, unit, low, high, Verdict::Pass, false};
    if ((low && value < *low) || (high && value > *high)) {
        m.outcome = Verdict::Fail;
        // A failed value returns before the margin is looked at, so marginal is set on passes
        // alone.
        return m;
    }
    const auto near = [value, margin](std::optional<double> limit) {
        // The margin is a share of the limit's size, so around a limit of 0 just the value 0
        // itself is near. A margin of 0 or less turns the marginal mark off.
        return margin > 0 && limit && std::abs(value - *limit) <= margin * std::abs(*limit);
    };
    m.marginal = near(low) || near(high);
    return m;
}

QJsonObject measurementJson(const Measurement& m)
{
    Writer w;
    describeMeasurement(w, m);
    return w.json;
}

// Gives, for 3.3 V between 3.0 and 3.6, the text 3.3 V (3 to 3.6): followed by the verdict's name.
// Without limits the brackets are left out.
QString measurementText(const Measurement& m)
{
    // Six significant digits are for reading, not for judging: 3.6000001 against an upper limit of
    // 3.6 fails, yet both are shown as 3.6.
    const auto number = [](double v) { return QString::number(v, 'g', 6); };
    QString limits;
    if (m.low && m.high)
        limits = QStringLiteral("%1 to %2").arg(number(*m.low), number(*m.high));
    else if (m.low)
        limits = QStringLiteral("%1 or more").arg(number(*m.low));
    else if (m.high)
        limits = QStringLiteral("%1 or less").arg(number(*m.high));
    QString text = QStringLiteral("%1 %2").arg(number(m.value), m.unit);
    if (!limits.isEmpty())
        text += QStringLiteral(" (%1)").arg(limits);
    text += QStringLiteral(": ") + verdictName(m.outcome);
    if (m.marginal)
        text += QStringLiteral(", marginal");
    return text;
}

QJsonObject toJson(const RunRecord& record)
{
    Writer w;
    // Written outside describeRecord() because fromJson() must check it before it walks the
    // description.
    w.whole("format", RunRecord::kFormat);
    describeRecord(w, record);
    return w.json;
}

QByteArray toLine(const RunRecord& record)
{
    // Compact JSON escapes line breaks inside texts, so a record takes exactly one line, and the
    // newline added here is the one appendLine() requires.
    return QJsonDocument(toJson(record)).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<RunRecord> fromJson(const QJsonObject& object, QString* problem)
{
    // Gives the Readers a place for the problem even when the caller passes null for theirs.
    QString found;
    Reader r(object, QString(), &found);
    RunRecord record;
    int format = 0;
    r.whole("format", format);
    // Another format is refused before its other keys are looked at, so the message names the
    // format and not some key that format may lack.
    if (r.ok() && format != RunRecord::kFormat)
        r.fail(QStringLiteral("format %1, not %2").arg(format).arg(RunRecord::kFormat));
    if (r.ok())
        describeRecord(r, record);
    // Also written on success, which clears a message left in the caller's text by an earlier
    // line.
    if (problem)
        *problem = found;
    if (!found.isEmpty())
        return std::nullopt;
    return record;
}

std::optional<RunRecord> fromLine(const QByteArray& line, QString* problem)
{
    QJsonParseError error{};
    // The line may still have its newline, which JSON allows as white space; an empty or torn line
    // ends up in the error branch below.
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        if (problem)
            *problem = error.errorString();
        return std::nullopt;
    }
    // Valid JSON can also be an array such as [1], which is no record.
    if (!doc.isObject()) {
        if (problem)
            *problem = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return fromJson(doc.object(), problem);
}

} // namespace records
