#include "windows/test_panel/main_panel.h"

#include "kits/programkit_core/timing.h"

#include <QScrollArea>
#include <QVariant>

void MainPanel::WaitSeconds(float& duration)
{
    m_life.stillThereOrUnwind();
    if (duration > 30.0f)
        duration = 30.0f;
    // Elapsed time on the monotonic clock: a step of the time of day (daylight saving, a
    // clock correction) neither stalls the wait nor cuts it short.
    const double start = m_time->monotonicSeconds();
    // Handlers that run inside the wait count towards the window's nesting limit.
    const auto nesting = m_life.guard().letEventsIn();
    for (;;) {
        const double now = m_time->monotonicSeconds();
        if (now >= start + static_cast<double>(duration))
            break;
        if (dipTestActive != 0 && dipTestState == 3)
            duration = 0.0f;
        if (buttonTestActive != 0 && buttonTestState == 2)
            duration = 0.0f;
        // Block until the next event or the deadline instead of spinning; with the
        // deadline already reached this only handles what is pending.
        const double left = start + static_cast<double>(duration) - now;
        m_time->pumpEvents(left > 0.0 ? static_cast<float>(left) : 0.0f);
        // The window closed or ended inside the pump: the waiting handler goes no further.
        m_life.stillThereOrUnwind();
    }
}

void MainPanel::HighlightStage(QObject* frame, qint16 on)
{
    noteStage(frame, on != 0);
    if (on != 0) {
        savedBackColor = frame->property("BackColor").value<formkit::OleColor>();
        frame->setProperty("BackColor", QVariant::fromValue<formkit::OleColor>(
                                            formkit::SystemColor::InfoBackground));
        ScrollIntoView(frame);
    } else {
        frame->setProperty("BackColor", QVariant::fromValue<formkit::OleColor>(savedBackColor));
    }
}

void MainPanel::ScrollIntoView(QObject* frame)
{
    // On a screen smaller than the window its controls scroll: the stage that asks something
    // of the person (its prompt, its switches) is brought into sight.
    auto* widget = qobject_cast<QWidget*>(frame);
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(widget, 0, 0);
            return;
        }
    }
}
