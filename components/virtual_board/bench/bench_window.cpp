/*
 * Builds the bench window and keeps it in step with two models it holds by reference, the board
 * and the serial cable. Input goes one way: a radio button plugs the cable, and a digit key flips
 * a switch in the board model rather than in its picture. The display comes back the other way: a
 * changed signal from either model runs refresh(), which reads everything anew. Both models must
 * outlive the window.
 */
#include "components/virtual_board/bench/bench_window.h"

#include "components/virtual_board/bench/board_view.h"
#include "components/virtual_board/bench/fault_panel.h"
#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/serial_cable.h"
#include "kits/formkit/units.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace virtualboard {

BenchWindow::BenchWindow(BoardModel& board, SerialCable& cable, QWidget* parent)
    : formkit::ScrollingWindow(parent), m_board(board), m_cable(cable)
{
    setObjectName(QStringLiteral("BenchWindow"));
    setWindowTitle(QStringLiteral("Virtual Velmora Board"));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The program ends with its own window, whether or not the bench is still open.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* content = new QWidget;
    formkit::nameControl(content, QStringLiteral("benchContent"));
    content->setAccessibleName(QStringLiteral("Bench"));
    m_view = new BoardView(board, cable, content);
    // Made without a parent: it gets one when the layout holding it is added to the content's
    // layout.
    m_faults = new FaultPanel(board);

    auto* controls = new QHBoxLayout;
    controls->addWidget(buildCablePanel(), 1);
    controls->addWidget(m_faults, 2);

    auto* layout = new QVBoxLayout(content);
    layout->addWidget(m_view, 0, Qt::AlignHCenter);
    layout->addLayout(controls);

    // Connected only once the view and both panels exist, because refresh() uses them all. The
    // call by hand shows the state the models are already in, which no signal will announce.
    connect(&board, &BoardModel::changed, this, &BenchWindow::refresh);
    connect(&cable, &SerialCable::changed, this, &BenchWindow::refresh);
    refresh();
    setContent(content);
    m_view->button()->setFocus();
}

// The frame is returned without a parent, and the caller's layout takes it over. Its own layout
// makes it the parent of all three radio buttons, and Qt keeps sibling radio buttons exclusive, so
// no button group is needed.
QWidget* BenchWindow::buildCablePanel()
{
    auto* frame = new QGroupBox(QStringLiteral("Serial cable"));
    formkit::nameControl(frame, QStringLiteral("frmCable"));
    auto* layout = new QVBoxLayout(frame);
    // Captions, names and m_plug are indexed by port number, with 0 for unplugged. The loop's
    // order 1, 2, 0 only puts the unplugged choice last on screen.
    const std::array<QString, 3> captions{QStringLiteral("&Unplugged"), QStringLiteral("In COM&1"),
                                          QStringLiteral("In COM&2")};
    const std::array<QString, 3> names{QStringLiteral("radUnplugged"), QStringLiteral("radCom1"),
                                       QStringLiteral("radCom2")};
    for (int port : {1, 2, 0}) {
        auto* choice = new QRadioButton(captions[std::size_t(port)]);
        formkit::nameControl(choice, names[std::size_t(port)]);
        // Going from COM1 to COM2 toggles both buttons; acting only on the one turned on gives a
        // single plug(2).
        connect(choice, &QRadioButton::toggled, this, [this, port](bool chosen) {
            if (chosen)
                m_cable.plug(port);
        });
        layout->addWidget(choice);
        m_plug[std::size_t(port)] = choice;
    }
    // Both states wrap within the panel and have their lines kept free, so no text the
    // board shows ever changes the window's size.
    m_cableState = new QLabel;
    m_cableState->setWordWrap(true);
    m_cableState->setMinimumHeight(2 * m_cableState->fontMetrics().lineSpacing());
    m_cableState->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    formkit::nameControl(m_cableState, QStringLiteral("lblCable"));
    m_loopbackState = new QLabel;
    m_loopbackState->setWordWrap(true);
    m_loopbackState->setMinimumHeight(3 * m_loopbackState->fontMetrics().lineSpacing());
    m_loopbackState->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    formkit::nameControl(m_loopbackState, QStringLiteral("lblLoopback"));
    layout->addWidget(m_cableState);
    layout->addWidget(m_loopbackState);
    layout->addStretch();
    return frame;
}

void BenchWindow::refresh()
{
    m_view->refresh();
    for (QRadioButton* choice : m_plug) {
        // Without the blocker, showing the cable's port would plug the cable again. port() must
        // stay within 0 to 2, as it indexes m_plug.
        const QSignalBlocker quiet(choice);
        choice->setChecked(choice == m_plug[std::size_t(m_cable.port())]);
    }
    if (!m_cable.isValid())
        m_cableState->setText(QStringLiteral("No cable: %1").arg(m_cable.errorString()));
    else
        m_cableState->setText(QStringLiteral("PC end %1").arg(m_cable.pcEndPath()));
    // The mask is padded to two upper-case hex digits: 10 is shown as 0x0A.
    const BoardUart& uart = m_board.uart();
    if (!uart.isLooping())
        m_loopbackState->setText(QStringLiteral("Loopback off"));
    else
        m_loopbackState->setText(QStringLiteral("Loopback at %1 baud, mask 0x%2")
                                     .arg(uart.baud())
                                     .arg(QString::number(uart.mask(), 16)
                                              .toUpper()
                                              .rightJustified(2, QLatin1Char('0'))));
    m_faults->refresh();
}

void BenchWindow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Auto-repeat is left out so that a held key flips its switch once. The keypad modifier is
    // ignored so that the number pad works too, while a digit with Ctrl, Alt or Shift goes on to
    // the base class.
    if (key >= Qt::Key_1 && key <= Qt::Key_8 && !event->isAutoRepeat() &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Key codes for digits are consecutive, so Key_4 gives switch 4.
        m_board.toggleSwitch(key - Qt::Key_1 + 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace virtualboard
