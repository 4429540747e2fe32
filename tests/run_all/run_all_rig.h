#pragma once

#include "panel_rig.h"
#include "run_all_times.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>

// A loaded panel on a good board and a good cable, with a person at the bench who, unless
// told otherwise, never touches the board: the button stays up and every switch OFF.
// Times are virtual seconds since the panel loaded (VirtualTime::elapsed()).
class RunAllRig
{
public:
    // When nobody touches the board, every wait runs its full length.
    static constexpr RunAllTimes kNobody{};
    static constexpr double kSerialStageStart = kNobody.serialStageStart();
    static constexpr double kSequenceLength = kNobody.end();

    // observer, if any, watches the panel from its load on.
    explicit RunAllRig(TestObserver* observer = nullptr);

    PanelRig rig;
    MainPanel& panel;

    // The button is down from each pair's first time until its second.
    void holdButton(const QList<QPair<double, double>>& presses);
    // From each step's time on, the switches read the step's register value (bit n-1 clear
    // when switch n is ON).
    void setSwitches(const QList<QPair<double, std::int32_t>>& steps);
    // A person who does what the visible prompts say, looking at them every 0.1 s (half-way
    // between two poll ticks) and acting at once.
    void followPrompts();
    // The cable echoes every run except those at these settings texts, which get the
    // message back with one byte altered.
    void breakLineAt(const QStringList& settings);

    // Clicks "Run All Tests", as a person would; returns when the sequence has.
    void runAll();

    // The ten verdict boxes, the serial lamp and its label, as one line: a letter per
    // pair in the order LED, button, DIP, display, serial (P = Pass only, F = Fail only,
    // - = neither, B = both), then the lamp ("solid green", "solid red", "empty", ...).
    QString outcome() const;
    // What every named control shows, a line each, and the state fields the sequence
    // writes, so a test can tell that nothing was touched between two moments.
    QStringList controlState() const;
    // The frames that carry the highlight colour, by name.
    QStringList highlightedFrames() const;
    // Every change of a verdict box while the sequence ran: "6.0 chkButton[1] on".
    QStringList verdictChanges;

    // The calls the sequence is made of: an LED toggle from the state GetLed reads (1 =
    // dark), the display test, a serial run (with the settings call when choosing the
    // option changes it), and the whole of a sequence that starts dark with 9600 chosen.
    static QStringList ledToggle(int ledState);
    static QStringList displayTest();
    static QStringList serialRun(int speed, bool optionChanges);
    static QStringList wholeSequence();
    static QString at(double seconds) { return QString::number(seconds, 'f', 1); }

private:
    void watchVerdicts();

    QStringList m_brokenAt;
};
