/*
 * Puts a real panel1 window in front of a scripted component and a message recorder. The
 * constructor ties both to one log, and start() hands them to the window as its dependencies
 * before loading and showing it. The input helpers then act on the controls as a person would.
 */
#include "panel1_rig.h"

Panel1Rig::Panel1Rig()
{
    sdram.log = &log;
    messages.onShow = [this](const MessageRecorder::Message& m) {
        log << QStringLiteral("box: ") + m.text;
    };
}

void Panel1Rig::start(decltype(Panel1Deps::createSdram) createSdram)
{
    Panel1Deps deps;
    deps.createSdram = createSdram
                           ? std::move(createSdram)
                           : [this](const Panel1Deps::AskUser&) -> std::unique_ptr<SdramAccess> {
        // Read when the factory runs, so a test can still set creationFails after building the
        // rig.
        if (creationFails)
            throw formkit::ComponentError{429, QStringLiteral("Cannot create the component")};
        return std::make_unique<RecordingSdram>(sdram);
    };
    deps.messages = &messages;
    deps.endProgram = [this](int code) { endCodes << code; };
    window = std::make_unique<panel1>(std::move(deps));
    window->load();
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("panel1 did not become active");
}

void Panel1Rig::forget()
{
    // endCodes and sdram.created are left alone, so they cover the rig's whole life.
    sdram.calls.clear();
    messages.messages.clear();
    log.clear();
}

void Panel1Rig::click(QWidget* control) const
{
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

void Panel1Rig::typeOver(QLineEdit* box, const QString& keys) const
{
    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
    QTest::keyClicks(box, keys);
}

QStringList Panel1Rig::dumpRows() const
{
    return dump()->toPlainText().split(QLatin1Char('\n'));
}
