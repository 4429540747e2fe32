/*
 * Builds and shows the one window asked for; widget only points at it, and the rig or unique_ptr
 * member beside it decides how long it lives.
 */
#include "program_window.h"

ShownWindow::ShownWindow(ProgramWindow which)
{
    switch (which) {
    case ProgramWindow::Panel:
        widget = &panelRig.load();
        break;
    case ProgramWindow::PanelWithoutBoard:
        panelRig.board->yield(BoardScript::Op::OpenBoard, 0);
        widget = &panelRig.load();
        break;
    case ProgramWindow::Korvel:
        korvel = std::make_unique<KorvelPanel>();
        korvel->show();
        widget = korvel.get();
        break;
    case ProgramWindow::Sdram:
        sdramRig.start();
        widget = sdramRig.window.get();
        break;
    }
}
