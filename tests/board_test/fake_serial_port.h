#pragma once

#include "call_log.h"

#include "contracts/serial_port.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A SerialPort that records its calls ("port.open", "port.write(256)", "port.readAll",
// "port.close", "port.setPortNumber(2)", "port.setSettings(9600,n,8,1)") in a log it may
// share with a RecordingBoard, and answers with scripted data or errors.
//
// Like a real port it refuses a second open (OpenError) and every transfer while closed
// (NotOpenError). Nothing arrives unless reply or receive() says so.
class FakeSerialPort final : public SerialPort
{
public:
    enum class Op
    {
        Open,
        Write,
        ReadAll,
        SetSettings
    };
    // The port errors' own codes.
    static constexpr std::int32_t OpenError = 3;
    static constexpr std::int32_t WriteError = 4;
    static constexpr std::int32_t ReadError = 5;
    static constexpr std::int32_t NotOpenError = 10;

    explicit FakeSerialPort(std::shared_ptr<CallLog> log = std::make_shared<CallLog>());

    // What comes back for the bytes of each write (the far end's answer).
    std::function<QByteArray(const QByteArray& written)> reply;
    // Bytes that arrive now, as if the far end sent them on its own.
    void receive(const QByteArray& bytes) { m_received += bytes; }

    // Calls number fromCall to untilCall of op (counted from 1) fail with code and
    // description.
    void fail(Op op, std::int32_t code, std::string description, int fromCall = 1,
              int untilCall = INT_MAX);
    std::function<void(const QString& call)> onCall;

    CallLog& log() { return *m_log; }
    QByteArray lastWritten() const { return m_written; }
    int bufferReceive() const { return m_receiveBuffer; }
    int bufferTransmit() const { return m_transmitBuffer; }

    void setPortNumber(int port) override;
    int portNumber() const override { return m_port; }
    CallResult setSettings(const QString& settings) override;
    QString settings() const override { return m_settings; }
    void setBufferSizes(int receiveBytes, int transmitBytes) override;
    CallResult open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    CallResult write(const QByteArray& data) override;
    CallResult readAll(QByteArray* data) override;

private:
    struct Failure
    {
        std::int32_t code;
        std::string description;
        int fromCall;
        int untilCall;
    };

    void record(const QString& call);
    // The scripted failure of this call, if any; counts the call.
    bool scriptedFailure(Op op, CallResult* result);

    std::shared_ptr<CallLog> m_log;
    std::map<Op, std::vector<Failure>> m_failures;
    std::map<Op, int> m_counts;
    int m_port = 0;
    QString m_settings;
    int m_receiveBuffer = 0;
    int m_transmitBuffer = 0;
    bool m_open = false;
    QByteArray m_written;
    QByteArray m_received;
};
