#pragma once

#include <QColor>
#include <QStringList>

class QWidget;

// Every caption under root (root's own children and their children, shown or hidden) that
// does not fit its control's box in the control's font, each as "objectName 'caption' needs
// WxH, has WxH". A label's caption is laid out as the label lays it out, wrapped where it
// wraps; a push button's on its face (wrapped where its "wordWrap" property says so); a check
// box's or option button's beside its box; a frame's title within the frame; a text box's
// text within its edit area. Controls whose objectName is in exceptions are left out: the
// caller lists them with its reason.
QStringList captionsThatDoNotFit(QWidget* root, const QStringList& exceptions = {});

// The WCAG 2 contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// Every enabled label, check box, option button and frame caption under root whose text
// colour, in the active and the inactive palette, has a contrast ratio below minimum against
// the background it is drawn on (the commonest colour of its area, as the window draws it
// when it is shown, or as it draws itself when it is hidden). Each as "objectName: text
// #rrggbb on #rrggbb, ratio R".
QStringList textBelowContrast(QWidget* root, double minimum);
