#pragma once

#include <QByteArray>

class QCheckBox;

// The byte values 0 to 255, once each, in ascending order: the loopback message.
QByteArray allByteValues();

// Clicks a check box where a person would: on its box, not in the empty stretch beyond
// its text.
void clickCheckBox(QCheckBox* box);
