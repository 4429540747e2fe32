/*
 * Plays the SDRAM component for the window's tests, with its answers taken from a script that the
 * test owns. A component call first fills its output values from the script, then goes through
 * record, which notes the call, runs the test's hook and decides whether the call itself fails.
 * The outputs have to be written first, because the hook may destroy the component.
 */
#include "recording_sdram.h"

namespace {

// Gives the text that tests compare with, as in "ReadBlock(128, 0)". Calls without arguments skip
// it, since it would add "()".
QString call(const char* name, std::initializer_list<std::int32_t> args)
{
    QStringList list;
    for (const std::int32_t a : args)
        list << QString::number(a);
    return QStringLiteral("%1(%2)").arg(QLatin1String(name), list.join(QStringLiteral(", ")));
}

} // namespace

// The hook runs before fails is asked, so it can still change the outcome of the call it runs in.
CallResult RecordingSdram::record(const QString& name)
{
    // What runs during the call may let this component go: only the script is read after it.
    SdramScript& script = m_script;
    script.calls << name;
    if (script.log)
        *script.log << name;
    if (script.during)
        script.during(name);
    if (script.fails && script.fails(name))
        return CallResult::failure(SdramScript::kErrorCode,
                                   SdramScript::errorDescription(name).toStdString());
    return CallResult::success();
}

void RecordingSdram::setMessageHandler(MessageHandler handler)
{
    m_script.messageHandler = std::move(handler);
}

CallResult RecordingSdram::OpenSdram(std::int32_t* status)
{
    *status = m_script.openStatus;
    return record(QStringLiteral("OpenSdram"));
}

CallResult RecordingSdram::CloseSdram()
{
    return record(QStringLiteral("CloseSdram"));
}

CallResult RecordingSdram::SelectBar(std::int32_t bar, std::int32_t* status)
{
    *status = m_script.selectBarStatus(bar);
    return record(call("SelectBar", {bar}));
}

CallResult RecordingSdram::SetOffset(std::int32_t byteOffset, std::int32_t* status)
{
    *status = m_script.setOffsetStatus(byteOffset);
    return record(call("SetOffset", {byteOffset}));
}

CallResult RecordingSdram::SetIncrement(std::int32_t increment)
{
    return record(call("SetIncrement", {increment}));
}

CallResult RecordingSdram::WriteBlock(std::int32_t pattern, std::int32_t byteCount,
                                      std::int32_t wordOffset, std::int32_t* status)
{
    *status = m_script.writeStatus;
    return record(call("WriteBlock", {pattern, byteCount, wordOffset}));
}

CallResult RecordingSdram::ReadBlock(std::int32_t byteCount, std::int32_t wordOffset,
                                     std::int32_t* status)
{
    *status = m_script.readStatus;
    return record(call("ReadBlock", {byteCount, wordOffset}));
}

CallResult RecordingSdram::GetValue(std::int32_t index, std::int32_t* word, std::int32_t* status)
{
    // This refusal is a status of 0 in a call that succeeds, unlike one named by fails. The
    // default of -1 matches no index from 0 up.
    const bool fail = index == m_script.getValueFailsAt;
    *word = fail ? 0 : m_script.word(index);
    *status = fail ? 0 : 1;
    return record(call("GetValue", {index}));
}
