#pragma once

#include "call_log.h"
#include "fake_serial_port.h"
#include "message_recorder.h"
#include "panel_controls.h"
#include "recording_board.h"
#include "virtual_time.h"

#include "windows/test_panel/main_panel.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

// A MainPanel on fakes: a recording board and a fake serial port writing one shared log
// (stamped with virtual time), virtual time, and a message recorder.
class PanelRig
{
public:
    // The panel states read by the poll timer's monitors, left out where a test looks at
    // the other calls.
    static const QStringList kPollCalls;

    explicit PanelRig(double startOfDaySeconds = 10 * 3600.0);
    ~PanelRig();

    VirtualTime time;
    MessageRecorder messages;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<BoardScript> board = BoardScript::create(log);
    // What the panel's createDriver runs: the board's factory unless a test sets another.
    std::function<std::unique_ptr<BoardDriver>()> createDriver;
    // Owned by the panel: valid while it lives.
    FakeSerialPort* port = nullptr;
    QList<int> exitCodes;
    // Handed to the panel when it is made; none unless a test sets one.
    TestObserver* observer = nullptr;
    // --ask-serial and its pattern, and --visual-checks, handed to the panel when it is made.
    bool askSerial = false;
    bool visualChecks = false;
    QString serialPattern;
    std::unique_ptr<MainPanel> panel;

    // The panel, created but not loaded.
    MainPanel& make();
    // The panel, created and loaded.
    MainPanel& load();

    // The board's calls in order, without the serial port's; withPolls false also leaves out
    // the poll timer's reads.
    QStringList boardCalls(bool withPolls = true) const;

    QWidget* control(const QString& name) const;
    template <class T> T* control(const QString& name) const
    {
        return qobject_cast<T*>(control(name));
    }
    // A left click in the middle of the named control, as a person would give it.
    void click(const QString& name) const;
};
