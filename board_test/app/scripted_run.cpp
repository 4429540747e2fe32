/*
 * Runs a list of tests by clicking the panel's own buttons, one at a time, and turns the records
 * that come back into printed lines, a summary and a JUnit report. start() queues next(), which
 * sets m_awaiting and clicks; testRecorded() takes the matching record and, if that test
 * completed, queues next() again. stageRecorded() prints Run All's stages while that test is still
 * going on. Serial is one entry in the list but is clicked once per speed, with m_speedsLeft
 * counting down. finish() belongs at the end, since the summary and the report are built from the
 * counts and stages gathered until then.
 */
#include "board_test/app/scripted_run.h"

#include "board_test/records/junit_report.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QJsonDocument>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <QMap>

#include <array>
#include <cmath>

namespace {

// next() goes through these from left to right. A speed added here also needs a panel button named
// "rad" plus the number; without one the serial test is still clicked, but no speed is chosen
// first.
constexpr std::array<int, 3> kSpeeds{9600, 28800, 115200};

// The same words are accepted by readScriptedTests(), matched against a single test's record in
// testRecorded() and joined into the report's suite name, so they have to agree with what the
// records call the tests.
QString testWord(ScriptedTest test)
{
    switch (test) {
    case ScriptedTest::Led:
        return QStringLiteral("led");
    case ScriptedTest::Display:
        return QStringLiteral("display");
    case ScriptedTest::Serial:
        return QStringLiteral("serial");
    case ScriptedTest::All:
        break;
    }
    return QStringLiteral("all");
}

// The name of a Run All stage on its line.
QString stageLineName(const QString& stage)
{
    if (stage == QLatin1String("led"))
        return QStringLiteral("LED");
    if (stage == QLatin1String("button"))
        return QStringLiteral("Button");
    if (stage == QLatin1String("dip"))
        return QStringLiteral("DIP");
    if (stage == QLatin1String("display"))
        return QStringLiteral("Display");
    return QStringLiteral("Serial");
}

// The interrupted flag is looked at first, so a stage that was cut short reads that way whatever
// its verdict says. print() counts by the word returned here.
QString verdictWord(const QJsonObject& stage)
{
    if (stage.value(QLatin1String("interrupted")).toBool())
        return QStringLiteral("cut short");
    const QString verdict = stage.value(QLatin1String("verdict")).toString();
    return verdict == QLatin1String("not_run") ? QStringLiteral("not run") : verdict;
}

// A completed ending, an unknown kind and an empty object all give an empty string, which
// summary() takes as nothing to add. The description is filled in last, so a "%1" inside it is not
// taken for a place marker.
QString endingWords(const QJsonObject& ending)
{
    const QString kind = ending.value(QLatin1String("kind")).toString();
    if (kind == QLatin1String("signal"))
        return QStringLiteral("ended by %1").arg(ending.value(QLatin1String("name")).toString());
    if (kind == QLatin1String("fatal_error"))
        return QStringLiteral("ended by error %1: %2")
            .arg(ending.value(QLatin1String("code")).toInt())
            .arg(ending.value(QLatin1String("description")).toString());
    if (kind == QLatin1String("window_closed"))
        return QStringLiteral("the window was closed");
    return {};
}

} // namespace

// Returns an empty string on success and the usage problem otherwise; *tests is written only on
// success. Blanks around a word are dropped, but case counts and an empty item is an error, so
// "led, serial" is read while "LED" and "led," are refused. Repeats are kept in order: "led,led"
// runs the LED test twice.
QString readScriptedTests(const QString& list, std::vector<ScriptedTest>* tests)
{
    std::vector<ScriptedTest> read;
    for (const QString& item : list.split(QLatin1Char(','))) {
        const QString word = item.trimmed();
        bool known = false;
        for (ScriptedTest test :
             {ScriptedTest::Led, ScriptedTest::Display, ScriptedTest::Serial, ScriptedTest::All}) {
            if (word == testWord(test)) {
                read.push_back(test);
                known = true;
            }
        }
        if (!known)
            return QStringLiteral("--run: \"%1\" is not a test; the tests are led, display, "
                                  "serial and all, in a comma list such as led,serial")
                .arg(word);
    }
    *tests = std::move(read);
    return {};
}

ScriptedRun::ScriptedRun(Settings settings) : m_settings(std::move(settings))
{
    // Calling an empty std::function throws, so a callback that was not given becomes one that
    // does nothing, and the rest of the class calls both without checking.
    if (!m_settings.print)
        m_settings.print = [](const QString&) {};
    if (!m_settings.warn)
        m_settings.warn = [](const QString&) {};
}

void ScriptedRun::start(QWidget* panel, std::function<void(int)> requestClose)
{
    m_panel = panel;
    m_requestClose = std::move(requestClose);
    m_started.start();
    // The report uses this as its start time when no test record arrived to supply one.
    m_startedAt = QDateTime::currentDateTimeUtc();
    // From the event loop, as a person's first click would come.
    QTimer::singleShot(0, this, &ScriptedRun::next);
}

// One call starts at most one test, or one speed of the serial test, and then leaves the run
// waiting for testRecorded(). Once m_stopped is set, a call still in the queue does nothing.
void ScriptedRun::next()
{
    if (m_stopped || !m_panel)
        return;
    // The list is used up as soon as its last test is taken, so the speeds still left must be zero
    // too, or a serial test at the end would stop after its first speed. A stage that was cut
    // short fails the run just as a failed one does.
    if (m_speedsLeft == 0 && m_next == m_settings.tests.size()) {
        m_stopped = true;
        m_requestClose(m_failed > 0 || m_cutShort > 0 ? kScriptedRunFailed : 0);
        return;
    }
    if (m_speedsLeft == 0) {
        // m_next moves on when a test is taken, not when it ends. Code that looks for what is left
        // must therefore treat m_current and m_speedsLeft apart from the list.
        m_current = m_settings.tests[m_next++];
        if (m_current == ScriptedTest::Serial)
            m_speedsLeft = int(kSpeeds.size());
    }
    QString button = QStringLiteral("btnRunAll");
    switch (m_current) {
    case ScriptedTest::Led:
        button = QStringLiteral("btnLED");
        break;
    case ScriptedTest::Display:
        button = QStringLiteral("btn7Seg");
        break;
    case ScriptedTest::Serial:
        button = QStringLiteral("btnSerial");
        break;
    case ScriptedTest::All:
        break;
    }
    auto* target = m_panel->findChild<QAbstractButton*>(button);
    // At rest a test's button is disabled only in no-board mode.
    if (!target || !target->isEnabled()) {
        // The test just taken is no longer in the list from m_next on, so m_noBoard also tells
        // notRun() and junitRecord() to add it back.
        m_stopped = true;
        m_noBoard = true;
        m_requestClose(kScriptedRunNoBoard);
        return;
    }
    if (m_current == ScriptedTest::Serial) {
        // With 3 speeds left the index is 3 - 3 = 0, which is 9600; with 1 left it is 2, which is
        // 115200.
        const int speed = kSpeeds[kSpeeds.size() - std::size_t(m_speedsLeft)];
        if (auto* option = m_panel->findChild<QAbstractButton*>(QStringLiteral("rad%1").arg(speed)))
            option->click();
        // testRecorded() names the line and the report's test case by m_speed, so it is set before
        // the test starts. The count goes down here too, so a speed that has been started is not
        // listed as not run.
        m_speed = speed;
        --m_speedsLeft;
        // The option's handler may have ended the window (a failed call).
        if (!m_panel || !target->isEnabled())
            return;
    }
    // Set before the click, because click() runs the button's handler before it returns and the
    // record may arrive during that call.
    m_awaiting = true;
    target->click();
}

// Only Run All prints from here, so its lines appear while it runs. A single test is printed by
// testRecorded(), and printing it here as well would count it twice.
void ScriptedRun::stageRecorded(const QJsonObject& stage)
{
    if (!m_awaiting || m_current != ScriptedTest::All)
        return;
    print(stageLineName(stage.value(QLatin1String("name")).toString()), stage);
}

// Takes the finished record of the awaited test: keeps what the report needs, prints what is not
// printed yet, and either queues the next test or stops the run.
void ScriptedRun::testRecorded(const QJsonObject& record)
{
    const QString test = record.value(QLatin1String("test")).toString();
    const QString expected =
        m_current == ScriptedTest::All ? QStringLiteral("run_all") : testWord(m_current);
    // A test a person started inside the scripted one's wait ends first: it is not ours.
    if (!m_awaiting || test != expected)
        return;
    m_awaiting = false;
    // The first record gives the report its program, board and start time; the last one gives the
    // port, the device and the ending.
    if (m_first.isEmpty())
        m_first = record;
    m_last = record;
    for (const QJsonValue fault : record.value(QLatin1String("bench_faults")).toArray())
        m_faults.insert(fault.toString());
    const QJsonObject ending = record.value(QLatin1String("ending")).toObject();
    const bool completed = ending.value(QLatin1String("kind")) == QLatin1String("completed");
    const QJsonArray stages = record.value(QLatin1String("stages")).toArray();

    for (const QJsonValue value : stages) {
        QJsonObject stage = value.toObject();
        // A stage that was cut short without a reason of its own gets the run's ending as its
        // reason, such as "ended by SIGTERM", so that its line says why.
        if (stage.value(QLatin1String("interrupted")).toBool() &&
            !stage.contains(QLatin1String("reason")))
            stage.insert(QStringLiteral("reason"), endingWords(ending));
        if (m_current == ScriptedTest::All) {
            stage.insert(QStringLiteral("classname"), QStringLiteral("VelmoraTestApp.RunAll"));
            // Its stages were printed as they ended; the one the end cut short was not.
            if (stage.value(QLatin1String("interrupted")).toBool())
                print(stageLineName(stage.value(QLatin1String("name")).toString()), stage);
        } else {
            // junitReport() puts a stage without a classname under Run All, so a single test must
            // carry its own.
            stage.insert(QStringLiteral("classname"), QStringLiteral("VelmoraTestApp"));
            QString name = stageLineName(stage.value(QLatin1String("name")).toString());
            QString title = name == QLatin1String("LED")       ? QStringLiteral("LED Test")
                            : name == QLatin1String("Display") ? QStringLiteral("7-Segment Test")
                                                               : QStringLiteral("Serial Port Test");
            if (m_current == ScriptedTest::Serial) {
                name += QStringLiteral(" %1").arg(m_speed);
                title += QStringLiteral(" %1 baud").arg(m_speed);
                // The line names the speed already.
                const QString speed = QStringLiteral("%1 baud: ").arg(m_speed);
                // At 9600, a reason "9600 baud: no answer" becomes "no answer", and the line reads
                // "Serial 9600 ... fail 1.0 s: no answer". A reason that starts otherwise is kept
                // whole.
                if (QString reason = stage.value(QLatin1String("reason")).toString();
                    reason.startsWith(speed))
                    stage.insert(QStringLiteral("reason"), reason.mid(speed.size()));
            }
            stage.insert(QStringLiteral("title"), title);
            print(name, stage);
        }
        m_stages.append(stage);
    }
    if (!completed) {
        // The program is ending: by a signal, a closed window or a failed call.
        m_stopped = true;
        return;
    }
    // Queued rather than called, so that the code which delivered this record returns before the
    // next button is clicked, and tests do not nest inside one another.
    QTimer::singleShot(0, this, &ScriptedRun::next);
}

// Writes one stage's line and adds it to the totals, so it must be called once per stage. Any word
// other than pass or fail counts as cut short, and next() takes its exit code from these totals.
void ScriptedRun::print(const QString& name, const QJsonObject& stage)
{
    const QString verdict = verdictWord(stage);
    if (verdict == QLatin1String("pass"))
        ++m_passed;
    else if (verdict == QLatin1String("fail"))
        ++m_failed;
    else
        ++m_cutShort;
    const double seconds = stage.value(QLatin1String("duration_s")).toDouble();
    const QString reason = stage.value(QLatin1String("reason")).toString();
    if (m_settings.json) {
        QJsonObject line{{QStringLiteral("test"), name},
                         {QStringLiteral("verdict"), verdict},
                         {QStringLiteral("duration_s"), seconds}};
        if (!reason.isEmpty())
            line.insert(QStringLiteral("reason"), reason);
        m_settings.print(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
        return;
    }
    // Gives, for example, "LED ... pass 1.2 s". The reason is appended after the formatting, so
    // percent signs in it stay as they are.
    QString line = QStringLiteral("%1 ... %2 %3 s").arg(name, verdict).arg(seconds, 0, 'f', 1);
    if (!reason.isEmpty())
        line += QStringLiteral(": ") + reason;
    m_settings.print(line);
}

// Counts what was never started. If "led,serial,all" ends during serial at 28800, one speed is
// left and m_next is 2, so the result is 1 + 1 = 2. Run All counts as one here, though the report
// lists its five stages.
int ScriptedRun::notRun() const
{
    int left = m_speedsLeft;
    for (std::size_t i = m_next; i < m_settings.tests.size(); ++i)
        left += m_settings.tests[i] == ScriptedTest::Serial ? int(kSpeeds.size()) : 1;
    // The test whose button was found disabled (a loopback's speeds are all still left).
    if (m_noBoard && m_current != ScriptedTest::Serial)
        ++left;
    return left;
}

QString ScriptedRun::summary(int exitStatus) const
{
    // A timer that was never started has no meaningful elapsed time, so a run that ends before
    // start() shows zero.
    const double seconds = m_started.isValid() ? m_started.nsecsElapsed() / 1e9 : 0.0;
    const int notRunCount = notRun();
    QString ending;
    if (m_noBoard)
        ending = QStringLiteral("the board did not open, so nothing was tested");
    else if (!m_last.isEmpty())
        ending = endingWords(m_last.value(QLatin1String("ending")).toObject());
    if (m_settings.json) {
        // The duration is rounded to whole milliseconds: 1.23456 s becomes 1.235.
        QJsonObject summary{{QStringLiteral("passed"), m_passed},
                            {QStringLiteral("failed"), m_failed},
                            {QStringLiteral("cut_short"), m_cutShort},
                            {QStringLiteral("not_run"), notRunCount},
                            {QStringLiteral("duration_s"), std::round(seconds * 1000.0) / 1000.0},
                            {QStringLiteral("exit_status"), exitStatus}};
        if (!ending.isEmpty())
            summary.insert(QStringLiteral("ending"), ending);
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("summary"), summary}})
                                     .toJson(QJsonDocument::Compact));
    }
    QString text = QStringLiteral("Summary: %1 passed, %2 failed").arg(m_passed).arg(m_failed);
    if (m_cutShort > 0)
        text += QStringLiteral(", %1 cut short").arg(m_cutShort);
    if (notRunCount > 0)
        text += QStringLiteral(", %1 not run").arg(notRunCount);
    text += QStringLiteral(" in %1 s").arg(seconds, 0, 'f', 1);
    if (!ending.isEmpty())
        text += QStringLiteral("; ") + ending;
    return text + QStringLiteral("; exit status %1").arg(exitStatus);
}

// Stops the run first, so that a queued next() clicks nothing more. A report that cannot be
// written gives a warning only; the exit status comes back as it was passed in.
int ScriptedRun::finish(int exitStatus)
{
    m_stopped = true;
    m_settings.print(summary(exitStatus));
    if (!m_settings.junitFile.isEmpty()) {
        if (const QString problem = records::writeJunitReport(m_settings.junitFile, junitRecord());
            !problem.isEmpty())
            m_settings.warn(QStringLiteral("The JUnit report was not written: %1").arg(problem));
    }
    return exitStatus;
}

// Puts the whole run into the shape of one test record, so that junitReport() can read it like any
// other. Keys the first record lacks are left out rather than written as empty.
QJsonObject ScriptedRun::junitRecord() const
{
    QJsonObject record;
    for (const char* key : {"program", "version", "host", "board", "station", "board_serial"}) {
        if (const QJsonValue value = m_first.value(QLatin1String(key)); !value.isUndefined())
            record.insert(QLatin1String(key), value);
    }
    record.insert(QStringLiteral("start"), m_first.isEmpty()
                                               ? m_startedAt.toString(Qt::ISODateWithMs)
                                               : m_first.value(QLatin1String("start")).toString());
    record.insert(QStringLiteral("duration_s"),
                  m_started.isValid() ? m_started.nsecsElapsed() / 1e9 : 0.0);
    QStringList words;
    for (ScriptedTest test : m_settings.tests)
        words << testWord(test);
    record.insert(QStringLiteral("suite"),
                  QStringLiteral("VelmoraTestApp --run %1").arg(words.join(QLatin1Char(','))));
    for (const char* key : {"com_port", "device"}) {
        if (const QJsonValue value = m_last.value(QLatin1String(key)); value.isString())
            record.insert(QLatin1String(key), value);
    }
    // A QSet has no fixed order; sorting gives the same faults the same text in every report.
    QStringList faults(m_faults.begin(), m_faults.end());
    faults.sort();
    record.insert(QStringLiteral("bench_faults"), QJsonArray::fromStringList(faults));
    QJsonObject ending = m_last.value(QLatin1String("ending")).toObject();
    // With no board there is no record to take an ending from. This kind makes the report's
    // skipped cases say that the board did not open.
    if (m_noBoard)
        ending = QJsonObject{{QStringLiteral("kind"), QStringLiteral("no_board")}};
    else if (ending.isEmpty())
        ending = QJsonObject{{QStringLiteral("kind"), QStringLiteral("completed")}};
    record.insert(QStringLiteral("ending"), ending);

    QJsonArray stages = m_stages;
    // Appends to the local copy, so m_stages stays as recorded and building the record twice does
    // not double the entries. A Run All that never started becomes five stages, one for each it
    // would have gone through.
    const auto notRunStage = [&stages](ScriptedTest test, int speed) {
        static const QMap<ScriptedTest, QString> names{{ScriptedTest::Led, "led"},
                                                       {ScriptedTest::Display, "display"},
                                                       {ScriptedTest::Serial, "serial"}};
        if (test == ScriptedTest::All) {
            for (const char* stage : {"led", "button", "dip", "display", "serial"})
                stages.append(QJsonObject{
                    {QStringLiteral("name"), QLatin1String(stage)},
                    {QStringLiteral("classname"), QStringLiteral("VelmoraTestApp.RunAll")},
                    {QStringLiteral("verdict"), QStringLiteral("not_run")}});
            return;
        }
        QString title = test == ScriptedTest::Led       ? QStringLiteral("LED Test")
                        : test == ScriptedTest::Display ? QStringLiteral("7-Segment Test")
                                                        : QStringLiteral("Serial Port Test");
        if (test == ScriptedTest::Serial)
            title += QStringLiteral(" %1 baud").arg(speed);
        stages.append(QJsonObject{{QStringLiteral("name"), names.value(test)},
                                  {QStringLiteral("title"), title},
                                  {QStringLiteral("classname"), QStringLiteral("VelmoraTestApp")},
                                  {QStringLiteral("verdict"), QStringLiteral("not_run")}});
    };
    // The untested stages follow in the order they would have run: the test that found its button
    // disabled, the speeds left of the current serial test, then the rest of the list.
    if (m_noBoard && m_current != ScriptedTest::Serial)
        notRunStage(m_current, 0);
    // With 1 speed left, i starts at 3 - 1 = 2 and only 115200 is added.
    for (int i = int(kSpeeds.size()) - m_speedsLeft; m_speedsLeft > 0 && i < int(kSpeeds.size());
         ++i)
        notRunStage(ScriptedTest::Serial, kSpeeds[std::size_t(i)]);
    for (std::size_t i = m_next; i < m_settings.tests.size(); ++i) {
        if (m_settings.tests[i] == ScriptedTest::Serial) {
            for (int speed : kSpeeds)
                notRunStage(ScriptedTest::Serial, speed);
        } else {
            notRunStage(m_settings.tests[i], 0);
        }
    }
    record.insert(QStringLiteral("stages"), stages);
    return record;
}
