#include "kits/formkit/message_presenter.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace formkit {

namespace {

QWidget* windowUnder(const QMessageBox& box)
{
    return box.parentWidget() ? box.parentWidget()->window() : nullptr;
}

} // namespace

int MessageBoxPresenter::exec(QMessageBox& box)
{
    for (;;) {
        std::erase_if(m_open, [](const QPointer<QMessageBox>& open) { return !open; });
        const auto over = std::find_if(m_open.begin(), m_open.end(), [&](const auto& open) {
            return open->isVisible() && windowUnder(*open) == windowUnder(box);
        });
        if (over == m_open.end())
            break;
        // That box's own loop is further down the stack and ends only after this one
        // returns, so its closing is what is waited for.
        QEventLoop closed;
        QObject::connect(over->data(), &QDialog::finished, &closed, &QEventLoop::quit);
        QObject::connect(over->data(), &QObject::destroyed, &closed, &QEventLoop::quit);
        closed.exec();
    }
    m_open.emplace_back(&box);
    const int answer = box.exec();
    std::erase(m_open, QPointer<QMessageBox>(&box));
    return answer;
}

void MessageBoxPresenter::showMessage(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (parent) {
        box.setWindowModality(Qt::WindowModal);
        // A message of the window's load comes before the window is on the screen: shown
        // first, so that the box stands over it as every other box does.
        QWidget* window = parent->window();
        if (!window->isVisible() && !window->testAttribute(Qt::WA_WState_ExplicitShowHide))
            window->show();
    }
    exec(box);
}

bool MessageBoxPresenter::confirm(QWidget* parent, const QString& title, const QString& question)
{
    QMessageBox box(QMessageBox::Warning, title, question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    return exec(box) == QMessageBox::Yes;
}

std::optional<QString> MessagePresenter::ask(QWidget*, const QString&, const QString&,
                                             const QStringList&)
{
    return std::nullopt;
}

std::optional<QString> MessageBoxPresenter::ask(QWidget* parent, const QString& title,
                                                const QString& question, const QStringList& choices)
{
    if (choices.isEmpty()) {
        QInputDialog box(parent);
        box.setWindowTitle(title);
        box.setLabelText(question);
        box.setInputMode(QInputDialog::TextInput);
        if (parent)
            box.setWindowModality(Qt::WindowModal);
        if (box.exec() != QDialog::Accepted)
            return std::nullopt;
        return box.textValue().trimmed();
    }
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    std::vector<QAbstractButton*> buttons;
    for (const QString& choice : choices)
        buttons.push_back(box.addButton(choice, QMessageBox::AcceptRole));
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    exec(box);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i])
            return choices[qsizetype(i)];
    }
    return std::nullopt;
}

std::optional<QString> WrittenMessagePresenter::ask(QWidget*, const QString& title,
                                                    const QString& question, const QStringList&)
{
    // Nobody is there to answer.
    m_write(QStringLiteral("%1: %2 (no answer)").arg(title, question.simplified()));
    return std::nullopt;
}

void WrittenMessagePresenter::showMessage(QWidget*, const QString& title, const QString& text)
{
    m_write(QStringLiteral("%1: %2").arg(title, text.simplified()));
}

bool WrittenMessagePresenter::confirm(QWidget*, const QString& title, const QString& question)
{
    // Nobody is there to answer: what cannot be undone is not done.
    m_write(QStringLiteral("%1: %2 No").arg(title, question.simplified()));
    return false;
}

} // namespace formkit
