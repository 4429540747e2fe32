#pragma once

#include "panel1_rig.h"
#include "panel_rig.h"

#include "windows/korvel_panel/korvel_panel.h"

#include <QMetaType>

#include <memory>

class QWidget;

enum class ProgramWindow
{
    Panel,
    PanelWithoutBoard,
    Korvel,
    Sdram
};
Q_DECLARE_METATYPE(ProgramWindow)

// One of the programs' windows, built as its program builds it and shown.
struct ShownWindow
{
    explicit ShownWindow(ProgramWindow which);

    PanelRig panelRig;
    Panel1Rig sdramRig;
    std::unique_ptr<KorvelPanel> korvel;
    QWidget* widget = nullptr;
};
