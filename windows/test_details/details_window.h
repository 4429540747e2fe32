#pragma once

#include "components/board_call_log/board_call_log.h"
#include "components/serial_port_list/serial_port_list.h"
#include "windows/test_details/details_feed.h"

#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QListView;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace details {

class CallLogModel;

// What the details window is given by the program: what it shows, and how a port choice
// reaches the panel's serial port.
struct DetailsDeps
{
    DetailsFeed* feed = nullptr;
    // The board calls; null hides their tab.
    calllog::BoardCallLog* callLog = nullptr;
    // The PC's serial ports now.
    std::function<std::vector<serialports::PortInfo>()> listPorts;
    // On the virtual board the cable is a choice of its own, the first of each list.
    bool virtualCable = false;
    // What each port leads to when the window opens: a device path, or "" for the virtual
    // cable (or nothing).
    QString com1;
    QString com2;
    // A port chosen: 1 or 2, and its device, or "" for the virtual cable.
    std::function<void(int port, const QString& device)> choosePort;
    // Ctrl+Q: the program ends as when its window is closed.
    std::function<void()> quit;
};

// "Test Details": why each test ended as it did, with the evidence behind it, the serial
// bytes, the board calls, the choice of ports, and Run All's progress.
class DetailsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit DetailsWindow(DetailsDeps deps, QWidget* parent = nullptr);
    ~DetailsWindow() override;

    // Looks the port lists up again.
    void refreshPorts();

private:
    QWidget* buildResults();
    QWidget* buildSerial();
    QWidget* buildCalls();
    QWidget* buildPorts();
    void addRow(const ResultRow& row);
    void showRow(int index);
    void showProgress();
    void applyCallFilter();
    void saveCalls();

    DetailsDeps m_deps;
    std::vector<ResultRow> m_rows;

    QLabel* m_progressTitle = nullptr;
    QLabel* m_progressTask = nullptr;
    QTimer* m_progressTimer = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTreeWidget* m_results = nullptr;
    QPlainTextEdit* m_evidence = nullptr;
    QComboBox* m_serialRun = nullptr;
    QPlainTextEdit* m_bytes = nullptr;
    QComboBox* m_callFilter = nullptr;
    QComboBox* m_testFilter = nullptr;
    QListView* m_calls = nullptr;
    CallLogModel* m_callModel = nullptr;
    QComboBox* m_port[2] = {};
    QLabel* m_portNote = nullptr;
};

} // namespace details
