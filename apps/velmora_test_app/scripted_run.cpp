#include "apps/velmora_test_app/scripted_run.h"

#include "records/junit_report.h"
#include "records/vocabulary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

constexpr std::array<int, 3> kSpeeds{9600, 28800, 115200};

using records::Stage;
using records::StageRecord;
using records::Verdict;

Stage stageOf(records::Test test)
{
    switch (test) {
    case records::Test::Led:
        return Stage::Led;
    case records::Test::SevenSegment:
        return Stage::SevenSegment;
    case records::Test::Serial:
    case records::Test::RunAll:
        break;
    }
    return Stage::Serial;
}

// How a case ended, as its line and the summary count it.
enum class Outcome
{
    Pass,
    Fail,
    CutShort,
    NotRun
};

Outcome outcomeOf(const StageRecord& stage)
{
    if (stage.interrupted)
        return Outcome::CutShort;
    switch (stage.verdict) {
    case Verdict::Pass:
        return Outcome::Pass;
    case Verdict::Fail:
        return Outcome::Fail;
    case Verdict::NotRun:
        break;
    }
    return Outcome::NotRun;
}

QString verdictWord(const StageRecord& stage)
{
    return outcomeOf(stage) == Outcome::CutShort ? QStringLiteral("cut short")
                                                 : records::shortTitleOf(stage.verdict);
}

// A run that completed says nothing of its ending on its lines.
QString endingWords(const records::Ending& ending)
{
    return ending.kind == records::Ending::Kind::Completed ? QString()
                                                           : records::endingText(ending);
}

// The origin's fields on a JSON line; the station and the board serial only when given.
void addOrigin(QJsonObject* line, const ScriptedRun::Settings::Origin& origin)
{
    for (const auto& [key, value] :
         {std::pair{"program", &origin.program}, std::pair{"version", &origin.version},
          std::pair{"board", &origin.board}, std::pair{"host", &origin.host},
          std::pair{"station", &origin.station}, std::pair{"board_serial", &origin.boardSerial},
          std::pair{"slot", &origin.slot}}) {
        if (!value->isEmpty())
            line->insert(QLatin1String(key), *value);
    }
}

QString fatalWords(const records::Ending& ending)
{
    return records::errorWords(ending.code, ending.description);
}

// A case's line name: the stage's short title, and a loopback's speed.
QString lineName(const records::SuiteRun& run, const StageRecord& stage)
{
    QString name = records::shortTitleOf(stage.stage);
    if (run.test != records::Test::RunAll && run.speed > 0)
        name += QStringLiteral(" %1").arg(run.speed);
    return name;
}

// "A: " before each text line of a station slot's run.
QString slotPrefix(const ScriptedRun::Settings::Origin& origin)
{
    return origin.slot.isEmpty() ? QString() : origin.slot + QStringLiteral(": ");
}

StageRecord notRunStage(Stage stage)
{
    StageRecord record;
    record.stage = stage;
    record.verdict = Verdict::NotRun;
    return record;
}

} // namespace

QString scriptedTestWord(records::Test test)
{
    return test == records::Test::RunAll ? QStringLiteral("all") : records::keyOf(test);
}

QString readScriptedTests(const QString& list, ScriptedTests* tests)
{
    ScriptedTests read;
    for (const QString& item : list.split(QLatin1Char(','))) {
        const QString word = item.trimmed();
        bool known = false;
        for (const auto& term : records::kTestTerms) {
            if (word == scriptedTestWord(term.value)) {
                read.push_back(term.value);
                known = true;
            }
        }
        if (!known)
            return QStringLiteral("--run: '%1' is not a test; the tests are led, display, "
                                  "serial and all, in a comma list such as led,serial")
                .arg(word);
    }
    *tests = std::move(read);
    return {};
}

ScriptedRun::ScriptedRun(Settings settings) : m_settings(std::move(settings))
{
    if (!m_settings.print)
        m_settings.print = [](const QString&) {};
    if (!m_settings.warn)
        m_settings.warn = [](const QString&) {};
    // Run All's guided stages run only inside Run All: where the slot cannot do all of its
    // stages, it runs the others from their own buttons and skips the rest.
    const bool split = !m_settings.guidedSkip.isEmpty() || !m_settings.serialSkip.isEmpty();
    for (records::Test test : m_settings.tests) {
        if (!split || test != records::Test::RunAll) {
            m_steps.push_back({test});
            continue;
        }
        m_steps.push_back({records::Test::Led});
        m_steps.push_back({records::Test::RunAll, records::Stage::Button});
        m_steps.push_back({records::Test::RunAll, records::Stage::Dip});
        m_steps.push_back({records::Test::SevenSegment});
        m_steps.push_back({records::Test::Serial});
    }
    if (split && m_settings.guidedSkip.isEmpty())
        m_settings.guidedSkip = QStringLiteral("the guided tests run only inside Run All, whose "
                                               "loopback this slot cannot do: ") +
                                m_settings.serialSkip;
}

void ScriptedRun::start(QWidget* panel, std::function<void(int)> requestClose)
{
    m_panel = panel;
    m_requestClose = std::move(requestClose);
    m_started.start();
    m_startedAt = QDateTime::currentDateTimeUtc();
    // From the event loop, as a person's first click would come.
    QTimer::singleShot(0, this, &ScriptedRun::next);
}

bool ScriptedRun::mustStop() const
{
    // A signal that came inside the last test's board call is read only on the event loop's
    // next turn: the next test must not write to the board before that.
    return m_stopped || m_ending || (m_settings.signalPending && m_settings.signalPending());
}

void ScriptedRun::next()
{
    if (mustStop() || !m_panel)
        return;
    if (allClicked()) {
        m_stopped = true;
        endWithStatus(m_failed > 0 || m_cutShort > 0 ? kScriptedRunFailed : 0);
        return;
    }
    if (m_speedsLeft == 0) {
        const Step step = m_steps[m_next];
        // A skip needs no board, but a board that did not open still ends the run as such:
        // at rest the LED's button is disabled only in no-board mode.
        const auto* led = m_panel->findChild<QAbstractButton*>(QStringLiteral("btnLED"));
        const bool skip =
            step.guided || (step.test == records::Test::Serial && !m_settings.serialSkip.isEmpty());
        if (skip && led && led->isEnabled()) {
            ++m_next;
            StageRecord skipped = notRunStage(step.guided ? *step.guided : stageOf(step.test));
            skipped.reason = step.guided ? m_settings.guidedSkip : m_settings.serialSkip;
            records::SuiteRun run{step.guided ? records::Test::RunAll : step.test, 0, {skipped}};
            run.skipped = true;
            print(lineName(run, skipped), skipped, true);
            m_done.append(run);
            next();
            return;
        }
        m_current = m_steps[m_next++].test;
        if (m_current == records::Test::Serial)
            m_speedsLeft = int(kSpeeds.size());
    }
    QString button = QStringLiteral("btnRunAll");
    switch (m_current) {
    case records::Test::Led:
        button = QStringLiteral("btnLED");
        break;
    case records::Test::SevenSegment:
        button = QStringLiteral("btn7Seg");
        break;
    case records::Test::Serial:
        button = QStringLiteral("btnSerial");
        break;
    case records::Test::RunAll:
        break;
    }
    auto* target = m_panel->findChild<QAbstractButton*>(button);
    // A button the window does not have (its name changed) is this program's fault, not the
    // board's.
    if (!target) {
        m_stopped = true;
        m_buttonMissing = true;
        records::Ending ending{records::Ending::Kind::FatalError};
        ending.description =
            QStringLiteral("internal error: the window has no button %1").arg(button);
        m_ending = ending;
        m_settings.warn(ending.description + QStringLiteral(", so nothing more was tested"));
        endWithStatus(kScriptedRunFailed);
        return;
    }
    // At rest a test's button is disabled only in no-board mode.
    if (!target->isEnabled()) {
        m_stopped = true;
        m_noBoard = true;
        endWithStatus(kScriptedRunNoBoard);
        return;
    }
    if (m_current == records::Test::Serial) {
        const int speed = kSpeeds[kSpeeds.size() - std::size_t(m_speedsLeft)];
        if (auto* option = m_panel->findChild<QAbstractButton*>(QStringLiteral("rad%1").arg(speed)))
            option->click();
        m_speed = speed;
        --m_speedsLeft;
        // The option's handler may have ended the window (a failed call).
        if (!m_panel || !target->isEnabled())
            return;
    }
    m_awaiting = true;
    m_clicking = true;
    m_runAllStages.clear();
    target->click();
    m_clicking = false;
    // The last test ended inside its click: the run ends as the click returns, not a turn of
    // the event loop later, which would first draw the windows once more for nobody.
    if (!m_awaiting && !m_stopped && allClicked())
        next();
}

void ScriptedRun::endWithStatus(int exitStatus)
{
    // Off the screen first: the close lets pending events run, and drawing windows that are
    // going would only hold the verdict back.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    m_closing = true;
    m_requestClose(exitStatus);
}

void ScriptedRun::stageRecorded(const StageRecord& stage)
{
    if (!m_awaiting || m_current != records::Test::RunAll)
        return;
    m_runAllStages.append(stage);
    print(records::shortTitleOf(stage.stage), stage);
}

void ScriptedRun::testRecorded(const records::RunRecord& record)
{
    // A test a person started inside the scripted one's wait ends first: it is not ours.
    if (!m_awaiting || record.test != m_current)
        return;
    m_awaiting = false;
    if (!m_first)
        m_first = record;
    m_last = record;
    m_recordLines += records::toLine(record);
    for (const QString& fault : record.benchFaults)
        m_faults.insert(fault);
    for (int speed : record.speeds) {
        if (!m_speeds.contains(speed))
            m_speeds.append(speed);
    }
    const bool completed = record.ending.kind == records::Ending::Kind::Completed;

    m_done.append({m_current, m_current == records::Test::Serial ? m_speed : 0, {}});
    for (StageRecord stage : record.stages) {
        if (stage.interrupted && stage.reason.isEmpty())
            stage.reason = endingWords(record.ending);
        const QString name = lineName(m_done.last(), stage);
        // The line printed for it, if any: after the case is kept, so that a print that never
        // returns (a reader that does not read) leaves it in the report the end writes.
        std::optional<StageRecord> line;
        if (m_current == records::Test::RunAll) {
            // Its stages were printed as they ended; the one the end cut short and those it
            // never reached were not.
            if (!stage.durationSeconds || stage.interrupted) {
                line = stage;
                if (line->reason.isEmpty())
                    line->reason = endingWords(record.ending);
            }
        } else {
            if (m_current == records::Test::Serial) {
                // The line names the speed already.
                const QString speed = QStringLiteral("%1 baud: ").arg(m_speed);
                if (stage.reason.startsWith(speed))
                    stage.reason = stage.reason.mid(speed.size());
            }
            line = stage;
        }
        const Outcome outcome = outcomeOf(stage);
        if (outcome == Outcome::Fail)
            ++m_failed;
        else if (outcome == Outcome::CutShort)
            ++m_cutShort;
        m_done.last().stages.append(stage);
        if (line)
            print(name, *line);
    }
    if (!completed) {
        // The program is ending, inside this test: by a signal, a closed window or a failed
        // call.
        m_stopped = true;
        if (!m_ending)
            m_ending = record.ending;
        return;
    }
    // Inside the click, the click's return ends the run.
    if (m_clicking && allClicked())
        return;
    QTimer::singleShot(0, this, &ScriptedRun::next);
}

void ScriptedRun::programEnding(const records::Ending& ending)
{
    // The close the run asked for is its own end.
    if (m_ending || (m_closing && ending.kind == records::Ending::Kind::WindowClosed))
        return;
    m_ending = ending;
    // A test going on has its record ended by this already (and told before this).
    m_endedOutsideTests = !m_awaiting && m_started.isValid();
    m_stopped = true;
}

void ScriptedRun::recordLost(const QString& problem)
{
    m_lost.append(problem);
}

void ScriptedRun::messageShown(const QString& text)
{
    if (!m_first)
        m_lastMessage = text;
}

void ScriptedRun::print(const QString& name, const StageRecord& stage, bool skipped)
{
    const QString verdict = skipped ? QStringLiteral("skipped") : verdictWord(stage);
    const double seconds = stage.durationSeconds.value_or(0.0);
    const QString& reason = stage.reason;
    if (m_settings.json) {
        QJsonObject line{{QStringLiteral("test"), name},
                         {QStringLiteral("verdict"), verdict},
                         {QStringLiteral("duration_s"), seconds}};
        if (!reason.isEmpty())
            line.insert(QStringLiteral("reason"), reason);
        if (!stage.measurements.isEmpty()) {
            QJsonArray measurements;
            for (const records::Measurement& m : stage.measurements)
                measurements.append(records::measurementJson(m));
            line.insert(QStringLiteral("measurements"), measurements);
        }
        addOrigin(&line, m_settings.origin);
        m_settings.print(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
        return;
    }
    // A test never reached took no time.
    QString line =
        slotPrefix(m_settings.origin) +
        (stage.durationSeconds
             ? QStringLiteral("%1 ... %2 %3 s").arg(name, verdict).arg(seconds, 0, 'f', 1)
             : QStringLiteral("%1 ... %2").arg(name, verdict));
    if (!reason.isEmpty())
        line += QStringLiteral(": ") + reason;
    m_settings.print(line);
}

records::Ending ScriptedRun::runEnding() const
{
    if (m_noBoard) {
        records::Ending ending{records::Ending::Kind::NoBoard};
        if (m_ending && m_ending->kind == records::Ending::Kind::FatalError)
            ending.description = fatalWords(*m_ending);
        else
            ending.description = m_lastMessage;
        return ending;
    }
    if (m_ending)
        return *m_ending;
    return m_last ? m_last->ending : records::Ending{};
}

QString ScriptedRun::endingLine() const
{
    const records::Ending ending = runEnding();
    if (!m_endedOutsideTests || m_noBoard)
        return endingWords(ending);
    const QString when =
        allClicked() ? QStringLiteral("after the last test") : QStringLiteral("between two tests");
    if (ending.kind == records::Ending::Kind::FatalError)
        return QStringLiteral("%1 a board call failed with %2").arg(when, fatalWords(ending));
    return QStringLiteral("%1 %2").arg(endingWords(ending), when);
}

QList<records::SuiteRun> ScriptedRun::notClicked() const
{
    QList<records::SuiteRun> runs;
    const auto add = [&runs](records::Test test, int speed) {
        records::SuiteRun run{test, speed, {}};
        if (test == records::Test::RunAll) {
            for (const auto& term : records::kStageTerms)
                run.stages.append(notRunStage(term.value));
        } else {
            run.stages.append(notRunStage(stageOf(test)));
        }
        runs.append(run);
    };
    // The test whose button was found disabled or missing (a loopback's speeds are all still
    // left), or the first one when the program ended before any was clicked.
    std::size_t next = m_next;
    if ((m_noBoard || m_buttonMissing) && m_current != records::Test::Serial && next > 0)
        add(m_current, 0);
    for (int i = int(kSpeeds.size()) - m_speedsLeft; m_speedsLeft > 0 && i < int(kSpeeds.size());
         ++i)
        add(records::Test::Serial, kSpeeds[std::size_t(i)]);
    for (; next < m_steps.size(); ++next) {
        if (m_steps[next].guided) {
            runs.append({records::Test::RunAll, 0, {notRunStage(*m_steps[next].guided)}});
        } else if (m_steps[next].test == records::Test::Serial) {
            for (int speed : kSpeeds)
                add(records::Test::Serial, speed);
        } else {
            add(m_steps[next].test, 0);
        }
    }
    return runs;
}

QString ScriptedRun::summary(int exitStatus, const QList<records::SuiteRun>& runs) const
{
    const double seconds = m_started.isValid() ? m_started.nsecsElapsed() / 1e9 : 0.0;
    int passed = 0;
    int failed = 0;
    int cutShort = 0;
    int notRunCount = 0;
    int skipped = 0;
    for (const records::SuiteRun& run : runs) {
        for (const StageRecord& stage : run.stages) {
            if (run.skipped) {
                ++skipped;
                continue;
            }
            switch (outcomeOf(stage)) {
            case Outcome::Pass:
                ++passed;
                break;
            case Outcome::Fail:
                ++failed;
                break;
            case Outcome::NotRun:
                ++notRunCount;
                break;
            case Outcome::CutShort:
                ++cutShort;
                break;
            }
        }
    }
    QString ending = endingLine();
    if (!m_lost.isEmpty()) {
        const QString lost = QStringLiteral("not kept: %1").arg(m_lost.join(QStringLiteral("; ")));
        ending = ending.isEmpty() ? lost : ending + QStringLiteral("; ") + lost;
    }
    if (m_settings.json) {
        QJsonObject summary{{QStringLiteral("passed"), passed},
                            {QStringLiteral("failed"), failed},
                            {QStringLiteral("cut_short"), cutShort},
                            {QStringLiteral("not_run"), notRunCount},
                            {QStringLiteral("duration_s"), std::round(seconds * 1000.0) / 1000.0},
                            {QStringLiteral("exit_status"), exitStatus}};
        if (!ending.isEmpty())
            summary.insert(QStringLiteral("ending"), ending);
        if (skipped > 0)
            summary.insert(QStringLiteral("skipped"), skipped);
        addOrigin(&summary, m_settings.origin);
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("summary"), summary}})
                                     .toJson(QJsonDocument::Compact));
    }
    QString text = slotPrefix(m_settings.origin) +
                   QStringLiteral("Summary: %1 passed, %2 failed").arg(passed).arg(failed);
    if (skipped > 0)
        text += QStringLiteral(", %1 skipped").arg(skipped);
    if (cutShort > 0)
        text += QStringLiteral(", %1 cut short").arg(cutShort);
    if (notRunCount > 0)
        text += QStringLiteral(", %1 not run").arg(notRunCount);
    text += QStringLiteral(" in %1 s").arg(seconds, 0, 'f', 1);
    QStringList named;
    if (!m_settings.origin.station.isEmpty())
        named << QStringLiteral("station %1").arg(m_settings.origin.station);
    if (!m_settings.origin.boardSerial.isEmpty())
        named << QStringLiteral("board serial %1").arg(m_settings.origin.boardSerial);
    if (!named.isEmpty())
        text += QStringLiteral(" (%1)").arg(named.join(QStringLiteral(", ")));
    if (!ending.isEmpty())
        text += QStringLiteral("; ") + ending;
    return text + QStringLiteral("; exit status %1").arg(exitStatus);
}

records::RunRecord ScriptedRun::noBoardRecord() const
{
    records::RunRecord record;
    const Settings::Origin& origin = m_settings.origin;
    record.program = origin.program.isEmpty() ? record.program : origin.program;
    record.version = origin.version;
    record.host = origin.host;
    record.board = origin.board;
    record.station = origin.station;
    record.boardSerial = origin.boardSerial;
    record.slot = origin.slot;
    const records::Test test = m_next > 0        ? m_current
                               : m_steps.empty() ? records::Test::RunAll
                                                 : m_steps[0].test;
    record.test = test;
    record.start = m_startedAt.isValid() ? m_startedAt : QDateTime::currentDateTimeUtc();
    record.end = QDateTime::currentDateTimeUtc();
    record.durationSeconds =
        m_started.isValid() ? std::round(m_started.nsecsElapsed() / 1e6) / 1000.0 : 0.0;
    if (test == records::Test::RunAll) {
        for (Stage stage :
             {Stage::Led, Stage::Button, Stage::Dip, Stage::SevenSegment, Stage::Serial})
            record.stages.append(notRunStage(stage));
    } else {
        record.stages.append(notRunStage(stageOf(test)));
    }
    record.ending = runEnding();
    return record;
}

int ScriptedRun::finish(int exitStatus)
{
    m_stopped = true;
    // A failed call before the first test (the driver not made, the board's open failed):
    // the board never opened.
    if (!m_started.isValid() && m_ending && m_ending->kind == records::Ending::Kind::FatalError)
        m_noBoard = true;
    if (m_noBoard) {
        records::RunRecord record = noBoardRecord();
        if (m_settings.keep)
            m_settings.keep(record);
        m_recordLines += records::toLine(record);
        for (const QString& fault : record.benchFaults)
            m_faults.insert(fault);
    }
    if (!m_settings.junitFile.isEmpty()) {
        if (const QString problem = records::writeJunitReport(m_settings.junitFile, junitReport());
            !problem.isEmpty()) {
            m_settings.warn(QStringLiteral("The JUnit report was not written: %1").arg(problem));
            m_lost.append(QStringLiteral("the JUnit report"));
        }
    }
    // A record or the report that could not be kept: the run did not do all it was asked.
    if (!m_lost.isEmpty() && exitStatus == 0)
        exitStatus = kScriptedRunFailed;
    QList<records::SuiteRun> runs = m_done;
    const QList<records::SuiteRun> rest = notClicked();
    const QString why = endingWords(runEnding());
    for (const records::SuiteRun& run : rest) {
        for (StageRecord stage : run.stages) {
            stage.reason = why;
            print(lineName(run, stage), stage);
        }
    }
    runs += rest;
    m_settings.print(summary(exitStatus, runs));
    return exitStatus;
}

int ScriptedRun::cutShort(const records::Ending& ending, const QString& reason, int exitStatus)
{
    if (m_awaiting && !m_stopped) {
        records::RunRecord record = m_first ? *m_first : noBoardRecord();
        record.test = m_current;
        record.start = record.end = QDateTime::currentDateTimeUtc();
        record.ending = ending;
        record.stages.clear();
        record.speeds.clear();
        record.benchFaults.clear();
        StageRecord cut;
        cut.interrupted = true;
        cut.reason = reason;
        if (m_current == records::Test::RunAll) {
            // The stages that ended were printed already; the first one after them is cut
            // short, and the rest were not reached.
            record.stages = m_runAllStages;
            bool cutFound = false;
            for (Stage stage :
                 {Stage::Led, Stage::Button, Stage::Dip, Stage::SevenSegment, Stage::Serial}) {
                if (std::any_of(m_runAllStages.begin(), m_runAllStages.end(),
                                [stage](const StageRecord& done) { return done.stage == stage; }))
                    continue;
                if (!cutFound) {
                    cut.stage = stage;
                    record.stages.append(cut);
                    cutFound = true;
                } else {
                    record.stages.append(notRunStage(stage));
                }
            }
        } else {
            cut.stage = stageOf(m_current);
            if (m_current == records::Test::Serial)
                record.speeds = {m_speed};
            record.stages.append(cut);
        }
        testRecorded(record);
    } else {
        programEnding(ending);
    }
    return finish(exitStatus);
}

records::SuiteRecord ScriptedRun::junitReport() const
{
    records::SuiteRecord suite;
    // Where it ran, as the records say it, or as the origin does when no test ran.
    const records::RunRecord about = m_first ? *m_first : noBoardRecord();
    suite.version = about.version;
    suite.host = about.host;
    suite.board = about.board;
    suite.station = about.station;
    suite.boardSerial = about.boardSerial;
    suite.slot = about.slot;
    suite.start = m_first                 ? m_first->start
                  : m_startedAt.isValid() ? m_startedAt
                                          : QDateTime::currentDateTimeUtc();
    suite.durationSeconds = m_started.isValid() ? m_started.nsecsElapsed() / 1e9 : 0.0;
    suite.ending = runEnding();
    // The port and device are each loopback case's own; the suite names them only when every
    // loopback of the run used the same.
    bool oneRoute = true;
    bool seen = false;
    for (const records::SuiteRun& run : m_done) {
        for (const StageRecord& stage : run.stages) {
            if (!stage.evidence)
                continue;
            for (const records::SerialRun& serial : stage.evidence->runs) {
                if (seen && (serial.port != suite.comPort || serial.device != suite.device))
                    oneRoute = false;
                suite.comPort = serial.port;
                suite.device = serial.device;
                seen = true;
            }
        }
    }
    if (!oneRoute) {
        suite.comPort.clear();
        suite.device.clear();
    }
    suite.speeds = m_speeds;
    suite.benchFaults = QStringList(m_faults.begin(), m_faults.end());
    suite.benchFaults.sort();

    QStringList words;
    for (records::Test test : m_settings.tests)
        words << scriptedTestWord(test);
    suite.name = QStringLiteral("VelmoraTestApp --run %1").arg(words.join(QLatin1Char(',')));
    suite.output = m_recordLines;
    suite.runs = m_done + notClicked();
    if (m_endedOutsideTests && !m_noBoard && m_ending) {
        const bool fatal = m_ending->kind == records::Ending::Kind::FatalError;
        suite.errorsOutsideTests.append(
            {allClicked() ? QStringLiteral("After the last test")
                          : QStringLiteral("Between two tests"),
             records::endingName(m_ending->kind),
             fatal ? QStringLiteral("a board call failed with %1").arg(fatalWords(*m_ending))
                   : endingWords(*m_ending)});
    }
    return suite;
}
