#pragma once

#include <QStringList>

class QWidget;

// Every widget of root (root included) that assistive technology would read with an empty
// name, or only with the caption of the frame it sits in (Qt's fallback for a widget named
// nowhere) or only by its value (a combo box read as its current choice), each as
// "ClassName 'objectName'"; a widget under root that the accessibility tree
// does not reach at all is listed too, marked so. The walk goes through QAccessible, from
// root's interface down through every child. Qt's own inner parts of a control (a scroll
// area's viewport, its scroll bar containers and their bars, a spin box's text field: named
// "qt_...") belong to their control: they are walked through, not listed. Child windows (a combo
// box's popup) are left to their own walk.
QStringList unnamedAccessibleWidgets(QWidget* root);
