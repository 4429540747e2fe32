#pragma once

#include "windows/korvel_panel/korvel_entry.h"

#include <QWidget>

class QChartView;
class QFrame;
class QLabel;
class QPushButton;

// The window for the analog add-on board: two signal areas and a chart of fixed data.
// It has no test logic of its own.
class KorvelPanel : public QWidget
{
    Q_OBJECT

public:
    explicit KorvelPanel(QWidget* parent = nullptr);

    QLabel* lblAnalogOut = nullptr;
    QFrame* picAnalogOut = nullptr;
    QChartView* MSChart1 = nullptr;
    QLabel* lblAnalogIn = nullptr;
    QFrame* picAnalogIn = nullptr;
    QPushButton* btnStart = nullptr;

signals:
    // The user closed the window; the main window comes back.
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
};
