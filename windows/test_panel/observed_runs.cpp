/*
 * Turns the outcome of test runs into observer calls. The verdicts are not returned by the tests
 * but read back from the Test Status check boxes once a run or stage is over, so the boxes must be
 * set before that point.
 */
#include "windows/test_panel/main_panel.h"

#include <QCheckBox>

namespace {

// What a verdict pair of Test Status shows: a checked Fail box outweighs a Pass box ticked
// beside it.
TestObserver::Verdict shownVerdict(const formkit::ControlGroup<QCheckBox>& pair)
{
    if (pair[1]->isChecked())
        return TestObserver::Verdict::Fail;
    if (pair[0]->isChecked())
        return TestObserver::Verdict::Pass;
    return TestObserver::Verdict::NotRun;
}

} // namespace

void MainPanel::observed(TestObserver::Test test, const std::function<void()>& run)
{
    m_observer->testStarted(test);
    try {
        run();
    } catch (const formkit::Abandoned&) {
        // Told, then thrown on, so that the handler around this run unwinds as well; testFinished
        // is not sent.
        m_observer->testAbandoned();
        throw;
    }
    // A failed component call leaves through the guard, whose fatal-error report tells the
    // observer.
    switch (test) {
    case TestObserver::Test::Led:
        m_observer->testFinished(shownVerdict(chkLED));
        break;
    case TestObserver::Test::SevenSegment:
        m_observer->testFinished(shownVerdict(chk7Seg));
        break;
    case TestObserver::Test::Serial:
        m_observer->testFinished(shownVerdict(chkSerial));
        break;
    case TestObserver::Test::RunAll:
        // Run All has no box pair of its own; the verdicts of its stages go out through noteStage.
        m_observer->testFinished(TestObserver::Verdict::NotRun);
        break;
    }
}

void MainPanel::noteStage(QObject* frame, bool on)
{
    using Stage = TestObserver::Stage;
    struct Row
    {
        QObject* frame;
        Stage stage;
        const formkit::ControlGroup<QCheckBox>* pair;
        int state;
    };
    // Built afresh on each call, so the button and DIP states are those of this moment; -1 fills
    // the column for the other stages. A button stage ending in state 2 with only its Pass box
    // ticked is reported as Pass with 2.
    const Row rows[] = {
        {frmUserLED, Stage::Led, &chkLED, -1},
        {frmUserButton, Stage::Button, &chkButton, buttonTestState},
        {frmDIPSwitch, Stage::Dip, &chkDIP, dipTestState},
        {frm7Segment, Stage::SevenSegment, &chk7Seg, -1},
        {frmSerialPort, Stage::Serial, &chkSerial, -1},
    };
    for (const Row& row : rows) {
        if (row.frame != frame)
            continue;
        if (on)
            m_observer->stageStarted(row.stage);
        else
            m_observer->stageEnded(row.stage, shownVerdict(*row.pair), row.state);
    }
}
