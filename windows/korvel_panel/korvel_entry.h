#pragma once

#include <QtGlobal>

#include <functional>

class QObject;
class QWidget;

// The one name the Korvel module exports, found by name when the window first opens (see
// windows/test_panel/korvel_module.h): a new Korvel window whose closing runs onUnloaded
// while context lives. It hands the window over as a plain QWidget, so its callers need
// nothing of the module.
extern "C" Q_DECL_EXPORT QWidget* velmoraCreateKorvelPanel(QObject* context,
                                                           std::function<void()> onUnloaded);
