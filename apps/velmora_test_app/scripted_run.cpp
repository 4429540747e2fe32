#include "apps/velmora_test_app/scripted_run.h"

#include "records/junit_report.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cmath>

namespace {

constexpr std::array<int, 3> kSpeeds{9600, 28800, 115200};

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

using records::Stage;
using records::StageRecord;
using records::Verdict;

// The name of a Run All stage on its line.
QString stageLineName(Stage stage)
{
    switch (stage) {
    case Stage::Led:
        return QStringLiteral("LED");
    case Stage::Button:
        return QStringLiteral("Button");
    case Stage::Dip:
        return QStringLiteral("DIP");
    case Stage::SevenSegment:
        return QStringLiteral("Display");
    case Stage::Serial:
        break;
    }
    return QStringLiteral("Serial");
}

Stage stageOf(ScriptedTest test)
{
    switch (test) {
    case ScriptedTest::Led:
        return Stage::Led;
    case ScriptedTest::Display:
        return Stage::SevenSegment;
    case ScriptedTest::Serial:
    case ScriptedTest::All:
        break;
    }
    return Stage::Serial;
}

records::Test recordedTest(ScriptedTest test)
{
    switch (test) {
    case ScriptedTest::Led:
        return records::Test::Led;
    case ScriptedTest::Display:
        return records::Test::SevenSegment;
    case ScriptedTest::Serial:
        return records::Test::Serial;
    case ScriptedTest::All:
        break;
    }
    return records::Test::RunAll;
}

QString verdictWord(const StageRecord& stage)
{
    if (stage.interrupted)
        return QStringLiteral("cut short");
    return stage.verdict == Verdict::NotRun ? QStringLiteral("not run")
                                            : records::verdictName(stage.verdict);
}

QString endingWords(const records::Ending& ending)
{
    switch (ending.kind) {
    case records::Ending::Kind::Signal:
        return QStringLiteral("ended by %1").arg(ending.signalName);
    case records::Ending::Kind::FatalError:
        return QStringLiteral("ended by error %1: %2").arg(ending.code).arg(ending.description);
    case records::Ending::Kind::WindowClosed:
        return QStringLiteral("the window was closed");
    case records::Ending::Kind::Completed:
        break;
    }
    return {};
}

// The origin's fields on a JSON line; the station and the board serial only when given.
void addOrigin(QJsonObject* line, const ScriptedRun::Settings::Origin& origin)
{
    for (const auto& [key, value] :
         {std::pair{"program", &origin.program}, std::pair{"version", &origin.version},
          std::pair{"board", &origin.board}, std::pair{"host", &origin.host},
          std::pair{"station", &origin.station}, std::pair{"board_serial", &origin.boardSerial}}) {
        if (!value->isEmpty())
            line->insert(QLatin1String(key), *value);
    }
}

StageRecord notRunStage(Stage stage)
{
    StageRecord record;
    record.stage = stage;
    record.verdict = Verdict::NotRun;
    return record;
}

} // namespace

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

void ScriptedRun::next()
{
    if (m_stopped || !m_panel)
        return;
    if (allClicked()) {
        m_stopped = true;
        endWithStatus(m_failed > 0 || m_cutShort > 0 ? kScriptedRunFailed : 0);
        return;
    }
    if (m_speedsLeft == 0) {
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
        m_stopped = true;
        m_noBoard = true;
        endWithStatus(kScriptedRunNoBoard);
        return;
    }
    if (m_current == ScriptedTest::Serial) {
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
    m_requestClose(exitStatus);
}

void ScriptedRun::stageRecorded(const StageRecord& stage)
{
    if (!m_awaiting || m_current != ScriptedTest::All)
        return;
    print(stageLineName(stage.stage), stage);
}

void ScriptedRun::testRecorded(const records::RunRecord& record)
{
    // A test a person started inside the scripted one's wait ends first: it is not ours.
    if (!m_awaiting || record.test != recordedTest(m_current))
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

    for (StageRecord stage : record.stages) {
        if (stage.interrupted && stage.reason.isEmpty())
            stage.reason = endingWords(record.ending);
        records::JunitCase named;
        if (m_current == ScriptedTest::All) {
            named.classname = QStringLiteral("VelmoraTestApp.RunAll");
            // Its stages were printed as they ended; the one the end cut short was not.
            if (stage.interrupted)
                print(stageLineName(stage.stage), stage);
        } else {
            named.classname = QStringLiteral("VelmoraTestApp");
            QString name = stageLineName(stage.stage);
            named.title = records::junitCaseTitle(stageOf(m_current));
            if (m_current == ScriptedTest::Serial) {
                name += QStringLiteral(" %1").arg(m_speed);
                named.title += QStringLiteral(" %1 baud").arg(m_speed);
                // The line names the speed already.
                const QString speed = QStringLiteral("%1 baud: ").arg(m_speed);
                if (stage.reason.startsWith(speed))
                    stage.reason = stage.reason.mid(speed.size());
            }
            print(name, stage);
        }
        m_stages.append(stage);
        m_cases.append(named);
    }
    if (!completed) {
        // The program is ending: by a signal, a closed window or a failed call.
        m_stopped = true;
        return;
    }
    // Inside the click, the click's return ends the run.
    if (m_clicking && allClicked())
        return;
    QTimer::singleShot(0, this, &ScriptedRun::next);
}

void ScriptedRun::print(const QString& name, const StageRecord& stage)
{
    const QString verdict = verdictWord(stage);
    if (verdict == QLatin1String("pass"))
        ++m_passed;
    else if (verdict == QLatin1String("fail"))
        ++m_failed;
    else
        ++m_cutShort;
    const double seconds = stage.durationSeconds.value_or(0.0);
    const QString& reason = stage.reason;
    if (m_settings.json) {
        QJsonObject line{{QStringLiteral("test"), name},
                         {QStringLiteral("verdict"), verdict},
                         {QStringLiteral("duration_s"), seconds}};
        if (!reason.isEmpty())
            line.insert(QStringLiteral("reason"), reason);
        addOrigin(&line, m_settings.origin);
        m_settings.print(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
        return;
    }
    QString line = QStringLiteral("%1 ... %2 %3 s").arg(name, verdict).arg(seconds, 0, 'f', 1);
    if (!reason.isEmpty())
        line += QStringLiteral(": ") + reason;
    m_settings.print(line);
}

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
    const double seconds = m_started.isValid() ? m_started.nsecsElapsed() / 1e9 : 0.0;
    const int notRunCount = notRun();
    QString ending;
    if (m_noBoard)
        ending = QStringLiteral("the board did not open, so nothing was tested");
    else if (m_last)
        ending = endingWords(m_last->ending);
    if (m_settings.json) {
        QJsonObject summary{{QStringLiteral("passed"), m_passed},
                            {QStringLiteral("failed"), m_failed},
                            {QStringLiteral("cut_short"), m_cutShort},
                            {QStringLiteral("not_run"), notRunCount},
                            {QStringLiteral("duration_s"), std::round(seconds * 1000.0) / 1000.0},
                            {QStringLiteral("exit_status"), exitStatus}};
        if (!ending.isEmpty())
            summary.insert(QStringLiteral("ending"), ending);
        addOrigin(&summary, m_settings.origin);
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("summary"), summary}})
                                     .toJson(QJsonDocument::Compact));
    }
    QString text = QStringLiteral("Summary: %1 passed, %2 failed").arg(m_passed).arg(m_failed);
    if (m_cutShort > 0)
        text += QStringLiteral(", %1 cut short").arg(m_cutShort);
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

int ScriptedRun::finish(int exitStatus)
{
    m_stopped = true;
    m_settings.print(summary(exitStatus));
    if (!m_settings.junitFile.isEmpty()) {
        const Report report = junitReport();
        if (const QString problem =
                records::writeJunitReport(m_settings.junitFile, report.record, report.naming);
            !problem.isEmpty())
            m_settings.warn(QStringLiteral("The JUnit report was not written: %1").arg(problem));
    }
    return exitStatus;
}

ScriptedRun::Report ScriptedRun::junitReport() const
{
    Report report;
    records::RunRecord& record = report.record;
    if (m_first) {
        record.program = m_first->program;
        record.version = m_first->version;
        record.host = m_first->host;
        record.board = m_first->board;
        record.station = m_first->station;
        record.boardSerial = m_first->boardSerial;
        record.start = m_first->start;
    } else {
        record.start = m_startedAt;
    }
    record.durationSeconds = m_started.isValid() ? m_started.nsecsElapsed() / 1e9 : 0.0;
    if (m_last) {
        record.comPort = m_last->comPort;
        record.device = m_last->device;
        record.end = m_last->end;
        record.ending = m_last->ending;
    } else {
        record.end = QDateTime::currentDateTimeUtc();
    }
    record.speeds = m_speeds;
    record.benchFaults = QStringList(m_faults.begin(), m_faults.end());
    record.benchFaults.sort();
    record.stages = m_stages;

    QStringList words;
    for (ScriptedTest test : m_settings.tests)
        words << testWord(test);
    report.naming.suite =
        QStringLiteral("VelmoraTestApp --run %1").arg(words.join(QLatin1Char(',')));
    report.naming.noBoard = m_noBoard;
    report.naming.cases = m_cases;
    report.naming.output = m_recordLines;

    const auto addNotRun = [&report](ScriptedTest test, int speed) {
        if (test == ScriptedTest::All) {
            for (Stage stage :
                 {Stage::Led, Stage::Button, Stage::Dip, Stage::SevenSegment, Stage::Serial}) {
                report.record.stages.append(notRunStage(stage));
                report.naming.cases.append({QStringLiteral("VelmoraTestApp.RunAll"), QString()});
            }
            return;
        }
        QString title = records::junitCaseTitle(stageOf(test));
        if (test == ScriptedTest::Serial)
            title += QStringLiteral(" %1 baud").arg(speed);
        report.record.stages.append(notRunStage(stageOf(test)));
        report.naming.cases.append({QStringLiteral("VelmoraTestApp"), title});
    };
    if (m_noBoard && m_current != ScriptedTest::Serial)
        addNotRun(m_current, 0);
    for (int i = int(kSpeeds.size()) - m_speedsLeft; m_speedsLeft > 0 && i < int(kSpeeds.size());
         ++i)
        addNotRun(ScriptedTest::Serial, kSpeeds[std::size_t(i)]);
    for (std::size_t i = m_next; i < m_settings.tests.size(); ++i) {
        if (m_settings.tests[i] == ScriptedTest::Serial) {
            for (int speed : kSpeeds)
                addNotRun(ScriptedTest::Serial, speed);
        } else {
            addNotRun(m_settings.tests[i], 0);
        }
    }
    return report;
}
