#pragma once

#include <QObject>

#include <functional>
#include <string>

namespace formkit {

// A component's DisplayMessages on their way to the window, as the contracts promise them:
// each is handed on from the GUI thread's event loop once the call that raised it has
// returned, to the handler set by then, and none arrives once this is destroyed (its queued
// calls go with it).
class QueuedMessages : public QObject
{
public:
    using Handler = std::function<void(const std::string& msg, const std::string& source)>;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void post(std::string msg, std::string source);

private:
    Handler m_handler;
};

} // namespace formkit
