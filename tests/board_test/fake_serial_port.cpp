/*
 * Each operation first logs its text, then gives a scripted failure the chance to answer, and only
 * after that checks whether the port is open and changes state. Written bytes pass through the
 * reply function into the receive buffer, where they gather until readAll empties it.
 */
#include "fake_serial_port.h"

FakeSerialPort::FakeSerialPort(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}

void FakeSerialPort::fail(Op op, std::int32_t code, std::string description, int fromCall,
                          int untilCall)
{
    m_failures[op].push_back({code, std::move(description), fromCall, untilCall});
}

// onCall runs once the entry is in the log but before a fallible call settles its result, so a
// hook can still add a failure, close the port or deliver bytes for this very call.
void FakeSerialPort::record(const QString& call)
{
    m_log->add(call);
    if (onCall)
        onCall(call);
}

// Every call is counted, even when nothing matches, and the failure added first wins where ranges
// overlap. With a range of 2 to 3, call 1 goes through, 2 and 3 fail, and 4 goes through again.
bool FakeSerialPort::scriptedFailure(Op op, CallResult* result)
{
    const int number = ++m_counts[op];
    for (const Failure& f : m_failures[op]) {
        if (number >= f.fromCall && number <= f.untilCall) {
            *result = CallResult::failure(f.code, f.description);
            return true;
        }
    }
    return false;
}

void FakeSerialPort::setPortNumber(int port)
{
    m_port = port;
    record(QStringLiteral("port.setPortNumber(%1)").arg(port));
}

CallResult FakeSerialPort::setSettings(const QString& settings)
{
    record(QStringLiteral("port.setSettings(%1)").arg(settings));
    CallResult result;
    if (scriptedFailure(Op::SetSettings, &result))
        return result;
    m_settings = settings;
    return CallResult::success();
}

void FakeSerialPort::setBufferSizes(int receiveBytes, int transmitBytes)
{
    m_receiveBuffer = receiveBytes;
    m_transmitBuffer = transmitBytes;
    record(QStringLiteral("port.setBufferSizes(%1,%2)").arg(receiveBytes).arg(transmitBytes));
}

CallResult FakeSerialPort::open()
{
    record(QStringLiteral("port.open"));
    CallResult result;
    if (scriptedFailure(Op::Open, &result))
        return result;
    if (m_open)
        return CallResult::failure(OpenError, "Device is already open");
    m_open = true;
    // Bytes received before a successful open are dropped here, so a test must deliver them after
    // it.
    m_received.clear();
    return CallResult::success();
}

void FakeSerialPort::close()
{
    record(QStringLiteral("port.close"));
    m_open = false;
}

CallResult FakeSerialPort::write(const QByteArray& data)
{
    record(QStringLiteral("port.write(%1)").arg(data.size()));
    CallResult result;
    if (scriptedFailure(Op::Write, &result))
        return result;
    if (!m_open)
        return CallResult::failure(NotOpenError, "Device is not open");
    m_written = data;
    if (reply)
        m_received += reply(data);
    return CallResult::success();
}

CallResult FakeSerialPort::readAll(QByteArray* data)
{
    record(QStringLiteral("port.readAll"));
    CallResult result;
    if (scriptedFailure(Op::ReadAll, &result))
        return result;
    if (!m_open)
        return CallResult::failure(NotOpenError, "Device is not open");
    *data = m_received;
    m_received.clear();
    return CallResult::success();
}
