#include "run_all_rig.h"

#include "kits/formkit/controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QVariant>

#include <algorithm>
#include <memory>

using Op = BoardScript::Op;

namespace {

QString colourName(formkit::OleColor colour)
{
    if (colour == formkit::rgb(0, 255, 0))
        return QStringLiteral("green");
    if (colour == formkit::rgb(255, 0, 0))
        return QStringLiteral("red");
    // A colour other than these two still gives a distinct text, padded to eight digits: 0xABCD
    // becomes "&H0000abcd".
    return QStringLiteral("&H%1").arg(colour, 8, 16, QLatin1Char('0'));
}

// What a person's hands have done to the board so far.
struct Hands
{
    bool buttonDown = false;
    std::int32_t switches = 0xFF;
};

} // namespace

// The comma expression sets the observer before make() builds the panel. It relies on rig being
// declared before panel in the class, since members are initialised in that order.
RunAllRig::RunAllRig(TestObserver* observer) : panel((rig.observer = observer, rig.make()))
{
    panel.load();
    // An empty list means that the echo is right at whatever settings the port has.
    breakLineAt({});
    // Connected after the load and with the log cleared last, so verdictChanges and the log start
    // with what the test itself causes.
    watchVerdicts();
    rig.log->clear();
}

void RunAllRig::holdButton(const QList<QPair<double, double>>& presses)
{
    // The list is captured by value because the board asks long after this call has returned. The
    // register reads 0 while the button is down. A press ends just before its second time: with
    // {2.0, 4.0} a read at 2.0 gives 0 and one at 4.0 gives 1.
    rig.board->yield(Op::GetUserButton, [this, presses](int) {
        const double now = rig.time.elapsed();
        const bool down = std::any_of(presses.begin(), presses.end(), [now](const auto& p) {
            return now >= p.first && now < p.second;
        });
        return down ? 0 : 1;
    });
}

void RunAllRig::setSwitches(const QList<QPair<double, std::int32_t>>& steps)
{
    rig.board->yield(Op::GetDipSwitches, [this, steps](int) {
        std::int32_t value = 0xFF;
        // The last step in the list whose time has come wins, so steps must be given in ascending
        // time. With {1.0, 0xFE} and {3.0, 0xFF}, a read at 2.0 gives 0xFE; before the first step
        // the switches read 0xFF.
        for (const auto& step : steps) {
            if (rig.time.elapsed() >= step.first)
                value = step.second;
        }
        return value;
    });
}

void RunAllRig::followPrompts()
{
    // Shared between the two read callbacks and the timed looks, which outlive this function.
    auto hands = std::make_shared<Hands>();
    rig.board->yield(Op::GetUserButton, [hands](int) { return hands->buttonDown ? 0 : 1; });
    rig.board->yield(Op::GetDipSwitches, [hands](int) { return hands->switches; });
    // Off the poll ticks' half seconds, so a look never coincides with a tick.
    for (int k = 0; k < 1200; ++k) {
        // The looks run from 0.05 to 119.95 s; a sequence that lasts longer would find the hands
        // still after that.
        rig.time.at(0.05 + 0.1 * k, [this, hands] {
            // Looks that are still queued when the panel has closed or been destroyed must not
            // touch its labels.
            if (!rig.panel || rig.panel->isGone())
                return;
            const MainPanel& p = *rig.panel;
            // A hidden prompt changes nothing, so the button stays down until "Release Button" is
            // seen.
            if (!named<formkit::Label>(p, "lblBtnTest")->isHidden()) {
                if (named<formkit::Label>(p, "lblBtnTest")->text() ==
                    QLatin1String("Press User Button"))
                    hands->buttonDown = true;
                else if (named<formkit::Label>(p, "lblBtnTest")->text() ==
                         QLatin1String("Release Button"))
                    hands->buttonDown = false;
            }
            if (!named<formkit::Label>(p, "lblDIPTest")->isHidden()) {
                if (named<formkit::Label>(p, "lblDIPTest")->text() ==
                    QLatin1String("Set all switches ON"))
                    hands->switches = 0x00;
                else if (named<formkit::Label>(p, "lblDIPTest")->text() ==
                         QLatin1String("Set all switches OFF"))
                    hands->switches = 0xFF;
            }
        });
    }
}

void RunAllRig::breakLineAt(const QStringList& settings)
{
    m_brokenAt = settings;
    // The settings are looked up at the moment of the write, so a later breakLineAt() call
    // replaces the list for the runs that follow.
    rig.port->reply = [this](const QByteArray& written) {
        // Without the loopback nothing comes back, as an empty reply.
        if (!rig.board->loopbackRunning())
            return QByteArray();
        if (!m_brokenAt.contains(rig.port->settings()))
            return written;
        // One byte is overwritten and the length stays the same, so the fault shows only when the
        // contents are compared. The index needs a message of at least 66 bytes; the sequence
        // writes 256.
        QByteArray altered = written;
        altered[0x41] = '\x00';
        return altered;
    };
}

void RunAllRig::runAll()
{
    rig.click(QStringLiteral("btnRunAll"));
}

QString RunAllRig::outcome() const
{
    QString pairs;
    // In a pair the Pass box comes first and the Fail box second.
    for (const QList<QCheckBox*>& group : verdictPairs(panel)) {
        const bool pass = group[0]->isChecked();
        const bool fail = group[1]->isChecked();
        pairs += pass && fail ? QLatin1Char('B')
                 : pass       ? QLatin1Char('P')
                 : fail       ? QLatin1Char('F')
                              : QLatin1Char('-');
    }
    const formkit::Shape* lamp = named<formkit::Shape>(panel, "shpSerialStatus");
    const QString lampText = lamp->isSolid()
                                 ? QStringLiteral("solid %1").arg(colourName(lamp->fillColor()))
                                 : QStringLiteral("empty");
    return QStringLiteral("%1 | lamp %2 | %3")
        .arg(pairs, lampText, named<formkit::Label>(panel, "lblSerialStatus")->text());
}

QStringList RunAllRig::controlState() const
{
    QStringList lines;
    // Widgets without an object name are skipped, as a line about them could not be told apart.
    for (const QWidget* w : panel.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty())
            continue;
        QString line = QStringLiteral("%1 hidden=%2 enabled=%3")
                           .arg(w->objectName())
                           .arg(w->isHidden())
                           .arg(w->isEnabled());
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            line +=
                QStringLiteral(" text=%1 checked=%2").arg(button->text()).arg(button->isChecked());
        if (const auto* label = qobject_cast<const QLabel*>(w))
            line += QStringLiteral(" text=%1").arg(label->text());
        for (const char* property :
             {"BackColor", "FillColor", "solid", "BorderWidth", "BorderColor"}) {
            // A widget without the property returns an invalid QVariant, which leaves the entry
            // out of its line.
            const QVariant value = w->property(property);
            if (value.isValid())
                line += QStringLiteral(" %1=%2").arg(QLatin1String(property), value.toString());
        }
        lines << line;
    }
    // Sorted so that the order of the children does not matter; the state fields go in afterwards
    // and so stay the last line.
    lines.sort();
    lines << QStringLiteral("buttonTestActive=%1 buttonTestState=%2 dipTestActive=%3 "
                            "dipTestState=%4 savedBackColor=%5")
                 .arg(panel.state().buttonTestActive)
                 .arg(panel.state().buttonTestState)
                 .arg(panel.state().dipTestActive)
                 .arg(panel.state().dipTestState)
                 .arg(panel.state().savedBackColor);
    return lines;
}

QStringList RunAllRig::highlightedFrames() const
{
    QStringList names;
    for (const formkit::Frame* frame : panel.findChildren<formkit::Frame*>()) {
        if (frame->backColor() == formkit::SystemColor::InfoBackground)
            names << frame->objectName();
    }
    names.sort();
    return names;
}

void RunAllRig::watchVerdicts()
{
    for (const QList<QCheckBox*>& group : verdictPairs(panel)) {
        for (QCheckBox* box : group) {
            // toggled comes only when a box really changes, so setting a box to the value it
            // already has adds no entry.
            QObject::connect(box, &QCheckBox::toggled, box, [this, box](bool checked) {
                verdictChanges << QStringLiteral("%1 %2 %3")
                                      .arg(at(rig.time.elapsed()), box->objectName(),
                                           checked ? QStringLiteral("on") : QStringLiteral("off"));
            });
        }
    }
}

QStringList RunAllRig::ledToggle(int ledState)
{
    // Writes the opposite of the state read: ledToggle(1) expects SetLed(0), which lights the LED.
    // The two reads after it are part of the toggle too.
    return {QStringLiteral("GetLed"), QStringLiteral("SetLed(%1)").arg(ledState == 0 ? 1 : 0),
            QStringLiteral("GetLed"), QStringLiteral("GetLed")};
}

QStringList RunAllRig::displayTest()
{
    QStringList calls;
    // The left digit counts up while the right one counts down, four calls a step and 64 in total.
    // Step 4 writes 4 on the left and 11 on the right.
    for (int i = 0; i <= 15; ++i) {
        calls << QStringLiteral("SetSevenSegDigit(0,%1)").arg(i)
              << QStringLiteral("GetSevenSegDigit(0)")
              << QStringLiteral("SetSevenSegDigit(1,%1)").arg(15 - i)
              << QStringLiteral("GetSevenSegDigit(1)");
    }
    return calls;
}

QStringList RunAllRig::serialRun(int speed, bool optionChanges)
{
    QStringList calls;
    if (optionChanges)
        calls << QStringLiteral("port.setSettings(%1,n,8,1)").arg(speed);
    // The loopback is stopped before the reply is read, and the port is closed last.
    calls << QStringLiteral("StartSerialLoopback(%1,255)").arg(speed) << QStringLiteral("port.open")
          << QStringLiteral("port.write(256)") << QStringLiteral("StopSerialLoopback")
          << QStringLiteral("port.readAll") << QStringLiteral("port.close");
    return calls;
}

QStringList RunAllRig::wholeSequence()
{
    // 9600 is already chosen, so only the other two speeds bring a settings call: 4 + 4 + 64 + 6 +
    // 7 + 7 = 92 calls. The poll's reads are not among them, so the log must be filtered before it
    // is compared.
    return ledToggle(1) + ledToggle(0) + displayTest() + serialRun(9600, false) +
           serialRun(28800, true) + serialRun(115200, true);
}
