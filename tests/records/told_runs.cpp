/*
 * Plays one scripted Run All into a recorder, and separately builds a finished LED record by hand,
 * with no recorder involved. The script makes the same calls with the same values each time, so
 * the records of two runs differ through the recorder's settings and clock.
 */
#include "told_runs.h"

using Stage = TestObserver::Stage;
using Verdict = TestObserver::Verdict;

void tellRunAll(records::TestRecorder& r, const std::function<void(double)>& advance)
{
    // The waits add up to 51 s: 1 for the LED, 5 for the button, 20 for the switches, 16 display
    // steps of 1 and three serial runs of 3.
    const auto wait = [&advance](double seconds) {
        if (advance)
            advance(seconds);
    };
    r.testStarted(TestObserver::Test::RunAll);
    r.stageStarted(Stage::Led);
    r.ledToggled(false, true, true);
    wait(1);
    r.ledToggled(true, false, false);
    r.stageEnded(Stage::Led, Verdict::Pass, -1);
    r.stageStarted(Stage::Button);
    wait(5);
    r.stageEnded(Stage::Button, Verdict::Pass, 2);
    r.stageStarted(Stage::Dip);
    wait(20);
    r.stageEnded(Stage::Dip, Verdict::Pass, 3);
    r.stageStarted(Stage::SevenSegment);
    for (int i = 0; i < 16; ++i) {
        // Digit 0 counts up while digit 1 counts down: step 3 writes 3 and 12.
        r.digitWritten(0, i, i);
        r.digitWritten(1, 15 - i, 15 - i);
        wait(1);
    }
    r.stageEnded(Stage::SevenSegment, Verdict::Pass, -1);
    r.stageStarted(Stage::Serial);
    QByteArray sent;
    for (int i = 0; i < 256; ++i)
        sent.append(char(i));
    QByteArray altered = sent;
    // Byte 0 was 0x00, so the count still matches and a single value differs.
    altered[0] = char(0x10);
    for (int baud : {9600, 28800, 115200}) {
        wait(3);
        r.serialChecked(1, baud, sent, baud == 28800 ? altered : sent);
    }
    r.stageEnded(Stage::Serial, Verdict::Fail, -1);
    r.testFinished(Verdict::NotRun);
}

records::RunRecord ledRecord(int n)
{
    records::RunRecord record;
    record.test = TestObserver::Test::Led;
    record.start = QDateTime(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC).addSecs(60 * n);
    record.end = record.start.addMSecs(250);
    record.durationSeconds = 0.25;
    record.version = QStringLiteral("1.8");
    record.host = QStringLiteral("bench-pc");
    record.board = QStringLiteral("virtual");
    record.boardSerial = QStringLiteral("SN-%1").arg(n);
    records::StageRecord led;
    led.verdict = Verdict::Pass;
    led.durationSeconds = 0.25;
    led.evidence = records::StageEvidence{};
    led.evidence->toggles.append(records::LedToggle{false, true, true});
    record.stages.append(led);
    return record;
}
