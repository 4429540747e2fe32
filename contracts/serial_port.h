#pragma once

#include "contracts/call_result.h"

#include <QByteArray>
#include <QString>

// Where port 1 or 2 leads on this PC: a device to open, or nothing at all.
struct SerialPortRoute
{
    // A device path (/dev/ttyUSB0, a pseudo-terminal); empty: nothing is plugged into the
    // port, and opening it fails with absentReason.
    QString device;
    // The user named this device: a failure to open it says which device and why.
    bool named = false;
    // Why nothing can be opened, in plain words, as the port's error description.
    QString absentReason;
};

// The PC serial port behind MSComm1: port 1 or 2, a settings text such as "9600,n,8,1",
// and raw byte transfer (no flow control, no translation of any byte value).
// Failures carry the port error's code and description.
class SerialPort
{
public:
    virtual ~SerialPort() = default;

    virtual void setPortNumber(int port) = 0;
    virtual int portNumber() const = 0;
    // Applied at once when the port is open, else at the next open. A text that does not
    // parse fails then, never earlier.
    virtual CallResult setSettings(const QString& settings) = 0;
    virtual QString settings() const = 0;
    virtual void setBufferSizes(int receiveBytes, int transmitBytes) = 0;

    virtual CallResult open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The whole message in one call.
    virtual CallResult write(const QByteArray& data) = 0;
    // Everything received since the port was opened and not yet read.
    virtual CallResult readAll(QByteArray* data) = 0;
};
