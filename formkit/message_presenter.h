#pragma once

#include <QString>

class QWidget;

namespace formkit {

// Shows a modal message box: the text, one OK button, no icon, a title. Returns when the
// user has closed it. Tests put a recorder in its place.
class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    virtual void showMessage(QWidget* parent, const QString& title, const QString& text) = 0;
};

class MessageBoxPresenter final : public MessagePresenter
{
public:
    void showMessage(QWidget* parent, const QString& title, const QString& text) override;
};

} // namespace formkit
