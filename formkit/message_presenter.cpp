#include "formkit/message_presenter.h"

#include <QMessageBox>

namespace formkit {

void MessageBoxPresenter::showMessage(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    box.exec();
}

void WrittenMessagePresenter::showMessage(QWidget*, const QString& title, const QString& text)
{
    m_write(QStringLiteral("%1: %2").arg(title, text.simplified()));
}

} // namespace formkit
