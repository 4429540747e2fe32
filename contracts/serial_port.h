#pragma once

#include "contracts/call_result.h"

#include <QByteArray>
#include <QString>

#include <optional>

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

// What the driver of a serial device counts on its line, as Linux keeps it for the device:
// the errors it saw and the bytes it moved since it was loaded.
struct LineCounters
{
    qint64 frame = 0;
    qint64 overrun = 0;
    qint64 parity = 0;
    qint64 breaks = 0;
    qint64 bufferOverrun = 0;
    qint64 received = 0;
    qint64 sent = 0;
};

// One reading of a real device's counters: the counters, or why the device has none (a
// pseudo-terminal keeps none).
struct LineCounterReading
{
    std::optional<LineCounters> counters;
    QString noneBecause;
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

    // The driver's line counters now, while the port is open on a device the user named;
    // nothing for any other port (the virtual board's cable).
    virtual std::optional<LineCounterReading> lineCounters() { return std::nullopt; }
    // Seconds from the last write to the last byte that arrived after it; nothing when none
    // came (or the port cannot tell).
    virtual std::optional<double> secondsToLastByte() const { return std::nullopt; }
};
