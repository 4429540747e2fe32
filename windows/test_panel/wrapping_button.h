#pragma once

#include <QPushButton>

// A push button whose caption wraps onto as many lines as its face holds, where a plain
// push button would cut a long caption off.
class WrappingButton final : public QPushButton
{
public:
    WrappingButton(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
