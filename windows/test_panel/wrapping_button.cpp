#include "windows/test_panel/wrapping_button.h"

#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

WrappingButton::WrappingButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // Says so as a label's own property does, for whoever lays out or checks its caption.
    setProperty("wordWrap", true);
}

void WrappingButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    // The same face a plain push button gives its caption.
    const QRect face = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawItemText(face, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(), text(),
                         QPalette::ButtonText);
}
