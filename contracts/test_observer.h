#pragma once

#include "contracts/serial_port.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// Told by MainPanel what its tests already have in hand: a test or Run All started, each
// Run All stage with its verdict, the evidence behind the verdicts, and how each run
// ended. An observer never reaches the board or the window; the panel tells it nothing it
// would not have known anyway. Every operation does nothing here, so this class is also
// the observer of a panel that nobody watches.
class TestObserver
{
public:
    enum class Test
    {
        Led,
        SevenSegment,
        Serial,
        RunAll
    };
    enum class Stage
    {
        Led,
        Button,
        Dip,
        SevenSegment,
        Serial
    };
    enum class Verdict
    {
        Pass,
        Fail,
        NotRun
    };

    virtual ~TestObserver() = default;

    // A test started from its own button, or Run All. Runs nest: a test clicked while
    // another waits starts inside it, and the evidence that follows is the innermost run's.
    virtual void testStarted(Test) {}
    // The run that started last returned; verdict is what its row of Test Status shows.
    virtual void testFinished(Verdict) {}
    // The run that started last was abandoned as its window went (already reported by
    // windowClosed or fatalError when the panel knew why).
    virtual void testAbandoned() {}

    virtual void stageStarted(Stage) {}
    // stateReached: the guided test's state when its wait ended (button 0 to 2, DIP 0 to
    // 3), -1 for the other stages.
    virtual void stageEnded(Stage, Verdict, int /*stateReached*/) {}
    // What the test itself found for a stage (a single test's one stage included), told as
    // it finds it; the verdicts of testFinished and stageEnded are what Test Status shows,
    // which a person may have clicked since.
    virtual void verdictFound(Stage, Verdict) {}

    // One LED toggle: lit before, the state asked for, lit when read back.
    virtual void ledToggled(bool /*litBefore*/, bool /*litWritten*/, bool /*litReadBack*/) {}
    // One digit of a display step, as written and as read back.
    virtual void digitWritten(std::int32_t /*digit*/, std::int32_t /*written*/,
                              std::int32_t /*readBack*/)
    {}
    // --ask-serial: the serial of the board under test from now on, given before a Run All.
    virtual void boardSerialGiven(const QString& /*serial*/) {}
    // --visual-checks: what the operator said the LED or the display shows (empty: no
    // answer) against what the board was told.
    virtual void operatorChecked(Stage, const QString& /*told*/, const QString& /*saw*/) {}
    // On a device the user named, just before serialChecked: its driver's line counters
    // when the port had opened and once the bytes were read, and how long after the write
    // the last byte came.
    virtual void serialLineCounted(const LineCounterReading& /*before*/,
                                   const LineCounterReading& /*after*/,
                                   std::optional<double> /*secondsToLastByte*/)
    {}
    // A loopback run that got as far as reading what came back.
    virtual void serialChecked(int /*port*/, std::int32_t /*baud*/, const QByteArray& /*sent*/,
                               const QByteArray& /*received*/)
    {}
    // A loopback run that the serial port's error ended.
    virtual void serialPortFailed(int /*port*/, std::int32_t /*baud*/, std::int32_t /*code*/,
                                  const QString& /*description*/)
    {}

    // Every run still going ends now, with this reason.
    virtual void windowClosed() {}
    virtual void fatalError(std::int32_t /*code*/, const QString& /*description*/) {}
};
