#pragma once

// How long each wait of "Run All Tests" lasts, written once, and the moments of a sequence
// built from them, so that a change of one wait in the panel is one change here. Times are
// seconds from the click that started the sequence.
//
// The stages: the LED (two toggles around a pause), the button (a wait that the poll tick
// seeing the release cuts short, then a settling pause), the DIP switches (likewise), the
// display (sixteen steps) and the serial stage (a run at each of three speeds, each run
// three waits: looping, stopped, closed; its verdict falls after the second).
struct RunAllTimes
{
    static constexpr double kPollTick = 0.5;
    static constexpr double kLedPause = 1.0;
    static constexpr double kButtonWait = 5.0;
    static constexpr double kDipWait = 20.0;
    static constexpr double kSettle = 0.2;
    static constexpr int kDisplaySteps = 16;
    static constexpr double kDisplayStep = 1.0;
    static constexpr double kSerialWait = 1.0;
    static constexpr int kSerialSpeeds = 3;

    static constexpr double kDisplayTest = kDisplaySteps * kDisplayStep;
    static constexpr double kSerialRun = 3 * kSerialWait;
    static constexpr double kSerialStage = kSerialSpeeds * kSerialRun;
    static constexpr double kButtonStageStart = kLedPause;
    // When the button wait runs out with nobody at the bench.
    static constexpr double kButtonTimeout = kButtonStageStart + kButtonWait;

    // A sequence whose button verdict fell at buttonVerdict and whose DIP verdict fell at
    // dipVerdict; by default each wait ran its full length.
    constexpr explicit RunAllTimes(double buttonVerdictAt = kButtonTimeout,
                                   double dipVerdictAt = -1)
        : buttonVerdict(buttonVerdictAt),
          dipVerdict(dipVerdictAt < 0 ? buttonVerdictAt + kSettle + kDipWait : dipVerdictAt)
    {}

    double buttonVerdict;
    double dipVerdict;

    constexpr double dipStageStart() const { return buttonVerdict + kSettle; }
    constexpr double displayStageStart() const { return dipVerdict + kSettle; }
    // Step 0 to 15 of the display test writes its digits at this moment.
    constexpr double displayStep(int step) const
    {
        return displayStageStart() + step * kDisplayStep;
    }
    constexpr double serialStageStart() const { return displayStageStart() + kDisplayTest; }
    // Run 0 (9600), 1 (28800) or 2 (115200): when it starts, stops the loopback, gives its
    // verdict.
    constexpr double serialRunStart(int run) const { return serialStageStart() + run * kSerialRun; }
    constexpr double loopbackStop(int run) const { return serialRunStart(run) + kSerialWait; }
    constexpr double serialVerdict(int run) const { return serialRunStart(run) + 2 * kSerialWait; }
    constexpr double end() const { return serialStageStart() + kSerialStage; }
};
