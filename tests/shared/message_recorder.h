#pragma once

#include "kits/formkit/message_presenter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Records every message box instead of showing it; onShow runs while the "box is open",
// as events would be handled inside a modal box. Questions are recorded apart, with onConfirm
// run while they are open; each is answered with the answer set for it, else with No, the
// box's default.
class MessageRecorder final : public formkit::MessagePresenter
{
public:
    struct Message
    {
        QString title;
        QString text;
    };

    void showMessage(QWidget*, const QString& title, const QString& text) override
    {
        messages.push_back({title, text});
        if (onShow)
            onShow(messages.back());
    }

    bool confirm(QWidget*, const QString& title, const QString& question) override
    {
        questions.push_back({title, question});
        if (onConfirm)
            onConfirm(questions.back());
        return std::exchange(m_nextAnswer, false);
    }
    // The answer to the next question only.
    void setNextAnswer(bool yes) { m_nextAnswer = yes; }

    // What the operator is asked (the LED lit or dark, the display's digits) is recorded
    // too, and answered by answer, else left unanswered.
    std::optional<QString> ask(QWidget*, const QString& title, const QString& question,
                               const QStringList& choices) override
    {
        asked.push_back({title, question});
        return answer ? answer(choices) : std::nullopt;
    }
    std::vector<Message> asked;
    std::function<std::optional<QString>(const QStringList& choices)> answer;

    QStringList texts() const
    {
        QStringList list;
        for (const auto& m : messages)
            list << m.text;
        return list;
    }

    std::vector<Message> messages;
    std::function<void(const Message&)> onShow;
    std::vector<Message> questions;
    std::function<void(const Message&)> onConfirm;

private:
    bool m_nextAnswer = false;
};
