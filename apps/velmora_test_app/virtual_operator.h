#pragma once

#include "kits/formkit/message_presenter.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QWidget>

#include <functional>
#include <memory>

namespace formkit {
class RepeatingTimer;
class TimeSource;
} // namespace formkit

namespace virtualboard {
class BoardModel;
}

// A presenter whose questions the virtual operator answers; messages and confirmations go
// to the presenter underneath.
class OperatorAnswers final : public formkit::MessagePresenter
{
public:
    OperatorAnswers(formkit::MessagePresenter& underneath, const class VirtualOperator& person)
        : m_underneath(underneath), m_person(person)
    {}
    void showMessage(QWidget* parent, const QString& title, const QString& text) override
    {
        m_underneath.showMessage(parent, title, text);
    }
    bool confirm(QWidget* parent, const QString& title, const QString& question) override
    {
        return m_underneath.confirm(parent, title, question);
    }
    std::optional<QString> ask(QWidget* parent, const QString& title, const QString& question,
                               const QStringList& choices) override;

private:
    formkit::MessagePresenter& m_underneath;
    const VirtualOperator& m_person;
};

// The person at the bench during Run All, for a run with nobody there: it looks at the
// panel's prompts every 50 ms, as a person reads them, and answers each on the bench's board
// after a delay it draws from its seed: the push-button pressed, then released once the
// prompt asks for it; the switches all ON, all OFF, all ON again. The delays leave each stage
// well within its time, so a good board passes. The bench window shows what it does.
class VirtualOperator
{
public:
    VirtualOperator(virtualboard::BoardModel& board, formkit::TimeSource& time, quint32 seed);
    ~VirtualOperator();

    VirtualOperator(const VirtualOperator&) = delete;
    VirtualOperator& operator=(const VirtualOperator&) = delete;

    // Starts looking at the panel's prompts.
    void watch(QWidget* panel);

    // What it answers when asked what the board shows (--visual-checks), from the bench's
    // picture of the board, not its registers: with choices (the LED) "Lit" or "Dark", else
    // the two digits as they look, "?" for a digit that shows no hexadecimal glyph.
    QString answer(const QStringList& choices) const;

private:
    void look();
    void answerButtonPrompt();
    void answerDipPrompt();
    // Does action after a delay drawn between low and high seconds.
    void later(double low, double high, std::function<void()> action);

    virtualboard::BoardModel& m_board;
    formkit::TimeSource& m_time;
    QRandomGenerator m_random;
    QPointer<QWidget> m_panel;
    std::unique_ptr<formkit::RepeatingTimer> m_eyes;
    // What it is about to do, and when (on time's monotonic clock).
    std::function<void()> m_pending;
    double m_dueAt = 0;
    // 0 waits for the press prompt, 1 for the release prompt, 2 is done.
    int m_buttonStep = 0;
    // 0 sets them ON, 1 OFF, 2 ON again, 3 is done.
    int m_dipStep = 0;
};
