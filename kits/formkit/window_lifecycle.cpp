#include "kits/formkit/window_lifecycle.h"

#include "kits/formkit/message_presenter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <stdexcept>
#include <utility>

namespace formkit {

WindowLifecycle::WindowLifecycle(Setup setup)
    : m_setup(std::move(setup)),
      m_guard([this](const ComponentError& error) { fail(error); }, m_setup.onRefused)
{
    if (!m_setup.window || !m_setup.messages || !m_setup.endProgram || !m_setup.closeComponent ||
        !m_setup.dropComponent)
        throw std::invalid_argument("WindowLifecycle needs its window, messages and hooks");
}

void WindowLifecycle::run(const std::function<void()>& handler, HandlerGuard::Source source)
{
    m_guard.run(
        [&] {
            stillThereOrUnwind();
            handler();
        },
        source);
}

void WindowLifecycle::runMessage(const std::function<void()>& handler)
{
    m_guard.run(
        [&] {
            if (gone())
                throw Abandoned{};
            handler();
        },
        HandlerGuard::Source::Component);
}

void WindowLifecycle::stillThereOrUnwind() const
{
    if (!running())
        throw Abandoned{};
}

void WindowLifecycle::showMessageOrUnwind(const QString& title, const QString& text)
{
    {
        const auto nesting = m_guard.letEventsIn();
        m_setup.messages->showMessage(m_setup.window, title, text);
    }
    // A box that opened inside a mouse press (focus left a text box for a button) took the
    // press's release: the button gets the press once the box has closed, and would stay
    // drawn pressed, though never clicked.
    QTimer::singleShot(0, m_setup.window, [window = m_setup.window] {
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            return;
        for (auto* button : window->findChildren<QAbstractButton*>()) {
            if (button->isDown())
                button->setDown(false);
        }
    });
    stillThereOrUnwind();
}

bool WindowLifecycle::confirm(const QString& title, const QString& question)
{
    if (!running())
        return false;
    bool yes = false;
    {
        const auto nesting = m_guard.letEventsIn();
        yes = m_setup.messages->confirm(m_setup.window, title, question);
    }
    return yes && running();
}

void WindowLifecycle::showComponentMessageOrUnwind(const QString& title, const QString& text)
{
    if (gone())
        throw Abandoned{};
    showMessageOrUnwind(title, text);
}

void WindowLifecycle::fail(const ComponentError& error)
{
    if (m_failed || gone())
        return;
    m_failed = true;
    // From here on every handler, this one's callers included, unwinds without a call.
    m_state = State::Ending;
    if (m_setup.onFatal)
        m_setup.onFatal(error);
    takePendingMessages();
    {
        const auto nesting = m_guard.letEventsIn();
        m_setup.messages->showMessage(m_setup.window, m_setup.programName, fatalErrorText(error));
    }
    closeComponentOnce(false);
    letComponentGo();
    if (m_setup.afterFatalEnd)
        m_setup.afterFatalEnd();
    m_state = State::Gone;
    m_setup.endProgram(1);
}

void WindowLifecycle::close()
{
    if (!running())
        return;
    m_state = State::Ending;
    m_guard.run([this] { closeComponentOnce(true); }, HandlerGuard::Source::Component);
    if (m_failed)
        return; // the component's last call failed: the fatal-error report ended the program
    letComponentGo();
    m_state = State::Gone;
    if (m_setup.closeExitCode)
        m_setup.endProgram(*m_setup.closeExitCode);
}

void WindowLifecycle::requestClose(int exitCode)
{
    m_setup.closeExitCode = exitCode;
    m_setup.window->close();
}

void WindowLifecycle::releaseQuietly()
{
    if (gone())
        return;
    m_state = State::Ending;
    closeComponentOnce(false);
    m_setup.dropComponent();
    m_state = State::Gone;
}

void WindowLifecycle::closeComponentOnce(bool report)
{
    if (m_componentClosed)
        return;
    m_componentClosed = true;
    m_setup.closeComponent(report);
}

void WindowLifecycle::takePendingMessages()
{
    // Only a component's message runs now: every other handler finds the window ending.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WindowLifecycle::letComponentGo()
{
    takePendingMessages();
    if (m_callsOpen > 0) {
        m_dropWhenReturned = true;
        return;
    }
    m_setup.dropComponent();
}

WindowLifecycle::ComponentCall::~ComponentCall()
{
    if (--m_life.m_callsOpen > 0 || !m_life.m_dropWhenReturned)
        return;
    m_life.m_dropWhenReturned = false;
    m_life.m_setup.dropComponent();
}

} // namespace formkit
