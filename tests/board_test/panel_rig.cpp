/*
 * Wires a MainPanel to the fakes and drives it by control name. make() reads the rig's settable
 * fields once, so a test sets createDriver, observer and the options before calling it or load(),
 * which calls it. Afterwards boardCalls() filters the shared log.
 */
#include "panel_rig.h"
#include "kits/programkit/placement.h"

#include <QTest>

const QStringList PanelRig::kPollCalls = {QStringLiteral("GetUserButton"),
                                          QStringLiteral("GetDipSwitches")};

PanelRig::PanelRig(double startOfDaySeconds) : time(startOfDaySeconds)
{
    log->setClock([this] { return time.elapsed(); });
}

PanelRig::~PanelRig()
{
    // The panel goes first, while the clock and the message recorder it was given by address still
    // exist.
    panel.reset();
}

MainPanel& PanelRig::make()
{
    auto serial = std::make_unique<FakeSerialPort>(log);
    // Taken before the move below, which leaves serial empty.
    port = serial.get();
    MainPanelDeps deps;
    deps.createDriver = createDriver ? createDriver : board->factory();
    deps.messages = &messages;
    deps.time = &time;
    deps.serialPort = std::move(serial);
    deps.endProgram = [this](int code) { exitCodes << code; };
    // Shown as the program shows its windows: centred.
    deps.showWindow = formkit::showCentred;
    deps.observer = observer;
    deps.askSerial = askSerial;
    deps.visualChecks = visualChecks;
    deps.serialPattern = serialPattern;
    panel = std::make_unique<MainPanel>(std::move(deps));
    return *panel;
}

MainPanel& PanelRig::load()
{
    make();
    panel->load();
    return *panel;
}

QStringList PanelRig::boardCalls(bool withPolls) const
{
    QStringList list;
    for (const QString& call : log->calls()) {
        if (call.startsWith(QLatin1String("port.")))
            continue;
        if (!withPolls && kPollCalls.contains(call))
            continue;
        list << call;
    }
    return list;
}

QWidget* PanelRig::control(const QString& name) const
{
    // findChild looks at descendants only, so the panel's own name is checked apart.
    if (panel && panel->objectName() == name)
        return panel.get();
    return panel ? panel->findChild<QWidget*>(name) : nullptr;
}

void PanelRig::click(const QString& name) const
{
    QWidget* w = control(name);
    if (!w)
        qFatal("no control named %s", qPrintable(name));
    QTest::mouseClick(w, Qt::LeftButton);
}
