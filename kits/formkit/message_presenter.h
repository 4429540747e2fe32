#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QMessageBox;
class QWidget;

namespace formkit {

// Shows a modal message box: the text, one OK button, no icon, a title. Returns when the
// user has closed it. The box blocks its parent's window only, so other windows of the
// program (the virtual board's bench) stay usable while it is open. It stands centred over
// its parent's window, which is shown first if it has never been shown. A box asked for while
// another box stands over the same window (a driver's message, then the error it led to)
// waits, events running, until that one is closed: both would stand at the same place and
// the first would never be read. Tests put a recorder in its place.
class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    virtual void showMessage(QWidget* parent, const QString& title, const QString& text) = 0;
    // A question before something that cannot be undone: a warning box with Yes and No, No
    // by default and on Escape, modal as a message is. True when the user answers Yes.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& question) = 0;
    // A question the user answers: with choices, by clicking one of them; without, by typing
    // a line and Enter. The answer, or nothing when the box was closed unanswered (and from
    // a presenter that cannot ask).
    virtual std::optional<QString> ask(QWidget* parent, const QString& title,
                                       const QString& question, const QStringList& choices);
};

class MessageBoxPresenter final : public MessagePresenter
{
public:
    void showMessage(QWidget* parent, const QString& title, const QString& text) override;
    bool confirm(QWidget* parent, const QString& title, const QString& question) override;
    std::optional<QString> ask(QWidget* parent, const QString& title, const QString& question,
                               const QStringList& choices) override;

private:
    // Shows the box once no other box of this presenter stands over its window; its answer.
    int exec(QMessageBox& box);

    std::vector<QPointer<QMessageBox>> m_open;
};

// Writes each message instead of showing a box, and returns at once, as if OK had been
// clicked: for a run with nobody at the window to close a box. A question is written too,
// and answered No.
class WrittenMessagePresenter final : public MessagePresenter
{
public:
    explicit WrittenMessagePresenter(std::function<void(const QString& line)> write)
        : m_write(std::move(write))
    {}
    void showMessage(QWidget* parent, const QString& title, const QString& text) override;
    bool confirm(QWidget* parent, const QString& title, const QString& question) override;
    std::optional<QString> ask(QWidget* parent, const QString& title, const QString& question,
                               const QStringList& choices) override;

private:
    std::function<void(const QString&)> m_write;
};

} // namespace formkit
