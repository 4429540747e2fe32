#pragma once

#include <QWidget>

#include <functional>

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

// The entry point of the module that holds this window, found by name when the window first
// opens (see korvel_module.h): a new KorvelPanel whose closing runs onUnloaded while context
// lives. It hands the window over as a widget, so its callers need nothing of this module.
extern "C" Q_DECL_EXPORT QWidget* velmoraCreateKorvelPanel(QObject* context,
                                                           std::function<void()> onUnloaded);
