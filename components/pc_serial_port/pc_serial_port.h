#pragma once

#include "contracts/serial_port.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QString>

#include <functional>
#include <optional>

// A settings text such as "9600,n,8,1": speed in baud, parity letter (n, e, o, m, s), data
// bits (5 to 8) and stop bits (1, 1.5 or 2).
struct SerialSettings
{
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// Nothing when the text does not read as settings.
std::optional<SerialSettings> parseSerialSettings(const QString& text);

// What the user reads when the device named for a port would not open: the port, the device
// and why, in plain words ("COM2 (/dev/ttyS1): no such device"). exists and readWritable: the
// device file exists, and this user may read and write it.
QString namedDeviceOpenFailure(int port, const QString& device, QSerialPort::SerialPortError code,
                               const QString& errorText, bool exists, bool readWritable);

// The driver's counters of the serial device open on fd (Linux's TIOCGICOUNT), or why it
// keeps none.
LineCounterReading readDriverCounters(int fd);

// The PC serial port over QSerialPort: raw bytes, no flow control. A failure carries the
// QSerialPort::SerialPortError value as its code and the port's error text.
class PcSerialPort final : public SerialPort
{
public:
    // route says where port number 1 or 2 leads.
    explicit PcSerialPort(std::function<SerialPortRoute(int port)> route);
    ~PcSerialPort() override;

    void setPortNumber(int port) override;
    int portNumber() const override { return m_portNumber; }
    CallResult setSettings(const QString& settings) override;
    QString settings() const override { return m_settings; }
    // The receive size bounds what the port buffers before the kernel has to hold on to
    // the rest; a message longer than the transmit size is refused.
    void setBufferSizes(int receiveBytes, int transmitBytes) override;

    CallResult open() override;
    void close() override;
    bool isOpen() const override;
    CallResult write(const QByteArray& data) override;
    CallResult readAll(QByteArray* data) override;
    std::optional<LineCounterReading> lineCounters() override;
    std::optional<double> secondsToLastByte() const override { return m_lastByteAfter; }

    // How the counters are read from the open device's descriptor; readDriverCounters unless
    // a test gives another.
    void setCounterCall(std::function<LineCounterReading(int fd)> call)
    {
        m_counterCall = std::move(call);
    }

private:
    CallResult portFailure() const;
    // A named device that would not open: which port, which device, and why in plain words.
    CallResult namedDeviceFailure(const SerialPortRoute& route) const;
    // The error that closed the port from under its user, else "not open".
    CallResult notOpen() const;
    CallResult apply(const SerialSettings& settings);
    void onError(QSerialPort::SerialPortError error);

    std::function<SerialPortRoute(int)> m_route;
    QSerialPort m_port;
    int m_portNumber = 1;
    QString m_settings = QStringLiteral("9600,n,8,1");
    int m_transmitBytes = 512;
    // The error that closed the port from under its user, reported by the next call.
    QSerialPort::SerialPortError m_lostWith = QSerialPort::NoError;
    QString m_lostText;
    // The open device is one the user named.
    bool m_named = false;
    std::function<LineCounterReading(int fd)> m_counterCall = readDriverCounters;
    QElapsedTimer m_sinceWrite;
    std::optional<double> m_lastByteAfter;
};
