/*
 * Small helpers for the tests: a byte array to send and a click aimed at a check box's indicator.
 */
#include "test_helpers.h"

#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

QByteArray allByteValues()
{
    QByteArray bytes;
    // The counter is an int because an unsigned char would never reach 256.
    for (int value = 0; value < 256; ++value)
        bytes.append(static_cast<char>(value));
    return bytes;
}

void clickCheckBox(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}
