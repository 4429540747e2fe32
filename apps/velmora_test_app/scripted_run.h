#pragma once

#include "records/junit_report.h"
#include "records/run_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

// The exit statuses of a scripted run beyond 0 (every test passed) and 2 (a command line that
// cannot be used); a signal gives 128 + its number, a failed component call ends the program
// with its own.
constexpr int kScriptedRunFailed = 1;
constexpr int kScriptedRunNoBoard = 3;

// What a scripted run runs, in its order: a single test from its own button, the loopback
// at each of the three speeds as Run All runs it, or Run All itself.
using ScriptedTests = std::vector<records::Test>;

// The word --run takes for a test: its stored key, "all" for Run All.
QString scriptedTestWord(records::Test test);

// Reads a comma list of led, display, serial and all. Empty on success, else what is wrong.
QString readScriptedTests(const QString& list, ScriptedTests* tests);

// Runs tests in the panel as a person would: it clicks the window's own buttons (and, for
// the loopback, its speed options) one test after another, each once the one before has
// ended, and learns how each ended from its record. Prints a line for each test as it
// ends, one for each test not reached, and a summary once the program ends; the summary
// counts what the lines and the report show. When the last test has ended it closes the
// window, the program ending 0 when every test passed and 1 otherwise; with no board open
// it closes it at once, ending 3. Once a signal has come it clicks no further test.
class ScriptedRun : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        ScriptedTests tests;
        // One JSON object a line instead of text.
        bool json = false;
        // Standard output, a line at a time.
        std::function<void(const QString& line)> print;
        // --junit: the report of the whole scripted run, written as the program ends; empty
        // writes none.
        QString junitFile;
        // Where a message for the user goes (standard error).
        std::function<void(const QString&)> warn;
        // Where the lines come from, so that a JSON line read on its own says it: the
        // program, its version, the board ("virtual", the card, the library) and the host;
        // the station and the board serial also in the summary, each when given.
        struct Origin
        {
            QString program;
            QString version;
            QString board;
            QString host;
            QString station;
            QString boardSerial;
            // A station slot's label (--slot): before each text line, in each JSON line.
            QString slot;
        };
        Origin origin;
        // Why the slot's fixtures cannot do the guided tests (no operator) or the loopback (no
        // plug); empty: they can. A test they cannot do is skipped with that reason, and Run
        // All then runs its other stages one by one from their own buttons.
        QString guidedSkip;
        QString serialSkip;
        // Whether a signal has come that the program has not taken yet: no test is clicked
        // once one has.
        std::function<bool()> signalPending;
        // Keeps a record in records.jsonl (the one of a run whose board never opened), with
        // what the program adds to it (the bench's faults).
        std::function<void(records::RunRecord& record)> keep;
    };

    explicit ScriptedRun(Settings settings);

    // Settings::signalPending, once the program's signal handling exists.
    void setSignalPending(std::function<bool()> pending)
    {
        m_settings.signalPending = std::move(pending);
    }

    // The panel, loaded; requestClose ends the program with an exit status, as the
    // window's close does.
    void start(QWidget* panel, std::function<void(int exitStatus)> requestClose);

    // From the test records: a test's record once it has ended, however it ended, and the
    // record of each Run All stage as it ends.
    void testRecorded(const records::RunRecord& record);
    void stageRecorded(const records::StageRecord& stage);
    // How the program is ending (a signal taken, a fatal error, the window closed), told
    // whether or not a test was going; no test is clicked after it.
    void programEnding(const records::Ending& ending);
    // A record or report could not be written: the run does not end 0.
    void recordLost(const QString& problem);
    // A message the program showed (on standard error): the last one before the first
    // test says why the board did not open.
    void messageShown(const QString& text);

    // The program's event loop has ended with exitStatus: prints the summary and writes the
    // report, and gives back the program's exit status.
    int finish(int exitStatus);
    // The program ends now, without coming back to the event loop (a board call that did not
    // return, a library that ended the program): the test going on, if one is, is recorded
    // as ended so with reason on its stage, and the run finishes as finish() does.
    int cutShort(const records::Ending& ending, const QString& reason, int exitStatus);

    // The report: every test run, in order, and each not run.
    records::SuiteRecord junitReport() const;

private:
    // The next test, or the close when every one has run.
    void next();
    // A signal has come or been taken, or the program is ending otherwise.
    bool mustStop() const;
    bool allClicked() const { return m_speedsLeft == 0 && m_next == m_steps.size(); }
    // Takes the windows away and closes the panel, ending the program with exitStatus.
    void endWithStatus(int exitStatus);
    // One line for a test or a Run All stage: how it ended, or that it was not run.
    void print(const QString& name, const records::StageRecord& stage, bool skipped = false);
    // The tests (each speed of a loopback one, each stage of Run All) that were never
    // clicked, as not run.
    QList<records::SuiteRun> notClicked() const;
    // What ended the run, as the report's ending.
    records::Ending runEnding() const;
    QString endingLine() const;
    // The record of a run whose board never opened.
    records::RunRecord noBoardRecord() const;
    QString summary(int exitStatus, const QList<records::SuiteRun>& runs) const;

    Settings m_settings;
    QPointer<QWidget> m_panel;
    std::function<void(int)> m_requestClose;
    QElapsedTimer m_started;
    QDateTime m_startedAt;
    // What is clicked or skipped, in order: the tests named, or on a station slot that
    // cannot do all of Run All's stages, Run All's tests one by one and its guided stages
    // (guided), which only ever are skipped.
    struct Step
    {
        records::Test test = records::Test::RunAll;
        std::optional<records::Stage> guided{};
    };
    std::vector<Step> m_steps;
    // The next step; the test clicked last, and the speeds of its loopback still to run.
    std::size_t m_next = 0;
    records::Test m_current = records::Test::Led;
    int m_speedsLeft = 0;
    int m_speed = 0;
    // A test was clicked and its record has not come yet.
    bool m_awaiting = false;
    // Inside the click of a test.
    bool m_clicking = false;
    bool m_stopped = false;
    bool m_noBoard = false;
    // The window had no button for the test under way.
    bool m_buttonMissing = false;
    // The run asked the window to close.
    bool m_closing = false;
    // The cases so far that failed or were cut short: the exit status.
    int m_failed = 0;
    int m_cutShort = 0;
    // How the program is ending, once it is (a signal, a failed call, a close the run did not
    // ask for), and whether that came outside every test (between two, or after the last).
    std::optional<records::Ending> m_ending;
    bool m_endedOutsideTests = false;
    QString m_lastMessage;
    QStringList m_lost;
    std::optional<records::RunRecord> m_first;
    std::optional<records::RunRecord> m_last;
    // The tests that ran, with their stages as their records ended them.
    QList<records::SuiteRun> m_done;
    // The stages of the Run All going on that have ended.
    QList<records::StageRecord> m_runAllStages;
    QList<int> m_speeds;
    // Each test's record, as records.jsonl keeps it.
    QByteArray m_recordLines;
    QSet<QString> m_faults;
};
