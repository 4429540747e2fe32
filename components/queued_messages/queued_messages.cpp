/*
 * Hands a message from the calling thread to the handler on the object's own thread, through Qt's
 * event queue.
 */
#include "components/queued_messages/queued_messages.h"

#include <QMetaObject>

namespace formkit {

void QueuedMessages::post(std::string msg, std::string source)
{
    QMetaObject::invokeMethod(
        this,
        [this, msg = std::move(msg), source = std::move(source)] {
            if (m_handler)
                m_handler(msg, source);
        },
        Qt::QueuedConnection);
}

} // namespace formkit
