#pragma once

#include "message_recorder.h"
#include "panel_controls.h"

#include "components/virtual_board/bench/bench_window.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "components/virtual_board/model/board_model.h"
#include "windows/test_panel/main_panel.h"

#include <QCheckBox>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QScreen;

namespace formkit {
class RepeatingTimer;
class TimeSource;
} // namespace formkit

// One call that reached the bench's driver: when (on the rig's clock), and whether it failed.
struct DriverCall
{
    QString name;
    bool failed = false;
    double at = 0;
};

// The record of the driver's calls; it outlives the driver.
struct DriverLog
{
    std::function<double()> clock;
    std::vector<DriverCall> calls;
};

// VelmoraTestApp as a person meets it: the real MainPanel on a VirtualBench (its own board
// model and driver), the real serial port code on the bench's cable (COM1), and the bench
// window beside the panel. Every driver call is noted on its way through, and the record
// outlives the driver.
class BenchRig
{
public:
    // clock stamps the driver's calls (seconds); the panel opens on screen, or on the
    // primary screen.
    explicit BenchRig(formkit::TimeSource& time, std::function<double()> clock = {},
                      QScreen* screen = nullptr, bool visualChecks = false);
    ~BenchRig();

    BenchRig(const BenchRig&) = delete;
    BenchRig& operator=(const BenchRig&) = delete;

    VirtualBench bench;
    MessageRecorder messages;
    QList<int> exitCodes;
    std::shared_ptr<DriverLog> driverLog = std::make_shared<DriverLog>();
    const std::vector<DriverCall>& calls() const { return driverLog->calls; }
    std::unique_ptr<MainPanel> panel;

    virtualboard::BoardModel& board() { return bench.model(); }
    virtualboard::BenchWindow* window() const { return bench.window(); }

    // A control of the bench window by its objectName; the test stops when there is none.
    QWidget* benchControl(const QString& name) const;
    template <class T> T* benchControl(const QString& name) const
    {
        auto* found = qobject_cast<T*>(benchControl(name));
        if (!found)
            qFatal("bench control %s is not a %s", qPrintable(name),
                   T::staticMetaObject.className());
        return found;
    }

    // What a person does at the bench window.
    void pressButton();
    void releaseButton();
    void pressSpace();
    void releaseSpace();
    void clickSwitch(int number);
    // Key 1 to 8 at the bench window, where the keyboard focus is.
    void typeSwitch(int number);
    // A click on a check box of the bench, on its box.
    void clickBenchBox(const QString& name);
    void clickBench(const QString& name);

    // "Pass", "Fail", "none" or "both": what a verdict pair of the status board shows.
    static QString verdict(const QList<QCheckBox*>& pair);
    // LED, button, DIP, display, serial, in the order of the status board.
    QStringList verdicts() const;

    int callCount(const QString& name) const;
};

// A person at the bench who looks at the panel every 50 ms (on the rig's time) and does at
// once what its prompts ask: the mouse on the bench's push-button, the mouse on the switches
// to set them ON and keys 1 to 8 to set them OFF.
class QuickPerson
{
public:
    QuickPerson(BenchRig& rig, formkit::TimeSource& time);
    ~QuickPerson();

    QuickPerson(const QuickPerson&) = delete;
    QuickPerson& operator=(const QuickPerson&) = delete;

private:
    void look();
    void answerButtonPrompt(const MainPanel& panel);
    void answerDipPrompt(const MainPanel& panel);

    BenchRig& m_rig;
    std::unique_ptr<formkit::RepeatingTimer> m_eyes;
    bool m_pressedAndReleased = false;
    int m_dipStep = 0;
};

// Clicks "Run All Tests" with the fault the bench window's control gives (none when empty;
// a check box is ticked, an option chosen), a quick person at the bench, and checks how the
// sequence ended: the status board shows verdicts (LED, button, DIP, display, serial), the
// lamp agrees with the serial row, the panel is back at rest, and every serial run sent its
// whole message down the cable. Returns the sequence's length on time's monotonic clock.
double runAllWithFault(BenchRig& rig, formkit::TimeSource& time, const QString& fault,
                       const QStringList& verdicts);
