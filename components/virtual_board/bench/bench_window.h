#pragma once

#include "components/virtual_board/bench/board_view.h"
#include "kits/programkit/placement.h"

#include <array>

class QLabel;
class QRadioButton;

namespace virtualboard {

class BoardModel;
class BoardView;
class FaultPanel;
class SerialCable;

// "Virtual Velmora Board": the card, where its serial cable is plugged, and its faults. It
// changes the board model directly, on the GUI thread, so the program sees every change at
// its next call. Keys 1 to 8 flip the DIP switches. It keeps one size whatever the board
// shows, and scrolls when the screen leaves it less room.
class BenchWindow : public formkit::ScrollingWindow
{
    Q_OBJECT

public:
    BenchWindow(BoardModel& board, SerialCable& cable, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildCablePanel();
    void refresh();

    BoardModel& m_board;
    SerialCable& m_cable;

    BoardView* m_view = nullptr;
    FaultPanel* m_faults = nullptr;
    std::array<QRadioButton*, 3> m_plug{}; // unplugged, COM1, COM2
    QLabel* m_cableState = nullptr;
    QLabel* m_loopbackState = nullptr;
};

} // namespace virtualboard
