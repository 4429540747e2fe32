#include "kits/programkit/first_exposure.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace formkit {

namespace {

class FirstExposure final : public QObject
{
public:
    FirstExposure(QObject* parent, QObject* watched, std::function<void()> call)
        : QObject(parent), m_call(std::move(call))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt marks a window exposed before the exposure reaches it.
        if (event->type() == QEvent::Expose && !m_queued && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            m_queued = true;
            // Queued: the exposure is painted first.
            QTimer::singleShot(0, this, [this] {
                deleteLater();
                m_call();
            });
        }
        return false;
    }

private:
    std::function<void()> m_call;
    bool m_queued = false;
};

} // namespace

QObject* afterFirstExposure(QWidget* window, std::function<void()> call)
{
    if (!window)
        return new FirstExposure(QCoreApplication::instance(), QCoreApplication::instance(),
                                 std::move(call));
    window->winId();
    return new FirstExposure(window, window->windowHandle(), std::move(call));
}

} // namespace formkit
