#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace records {

// Turns SIGINT, SIGTERM and SIGHUP into a call on the GUI thread, from the event loop (a
// wait's event pump included): the handler only writes the signal's number into a pipe.
// One at a time; the previous dispositions come back when it goes.
class EndingSignals : public QObject
{
public:
    explicit EndingSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~EndingSignals() override;

    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

private:
    void readSignal();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace records
