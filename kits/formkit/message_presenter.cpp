#include "kits/formkit/message_presenter.h"

#include <QMessageBox>
#include <QWidget>

namespace formkit {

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
    box.exec();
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
    return box.exec() == QMessageBox::Yes;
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
