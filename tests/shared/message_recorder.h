#pragma once

#include "formkit/message_presenter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Records every message box instead of showing it; onShow runs while the "box is open",
// as events would be handled inside a modal box.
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

    QStringList texts() const
    {
        QStringList list;
        for (const auto& m : messages)
            list << m.text;
        return list;
    }

    std::vector<Message> messages;
    std::function<void(const Message&)> onShow;
};
