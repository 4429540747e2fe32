/*
 * Opens, configures, writes and reads one serial port through QSerialPort. open() parses the
 * stored settings, asks the route which device the port number leads to, and only then touches the
 * device. Qt's signals feed two pieces of state that later calls rely on: the error that closed a
 * lost port, which notOpen() hands back, and the time from the last write to the latest bytes.
 * Both are cleared on the way to a successful open.
 */
#include "components/pc_serial_port/pc_serial_port.h"

#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::optional<QSerialPort::Parity> parityFromLetter(const QString& field)
{
    // Takes exactly one character, in either case: "E" is even parity, while "even" or an empty
    // field is refused.
    if (field.size() != 1)
        return std::nullopt;
    switch (field.at(0).toLower().unicode()) {
    case 'n':
        return QSerialPort::NoParity;
    case 'e':
        return QSerialPort::EvenParity;
    case 'o':
        return QSerialPort::OddParity;
    case 'm':
        return QSerialPort::MarkParity;
    case 's':
        return QSerialPort::SpaceParity;
    default:
        return std::nullopt;
    }
}

std::optional<QSerialPort::StopBits> stopBitsFrom(const QString& field)
{
    if (field == QLatin1String("1"))
        return QSerialPort::OneStop;
    if (field == QLatin1String("1.5"))
        return QSerialPort::OneAndHalfStop;
    if (field == QLatin1String("2"))
        return QSerialPort::TwoStop;
    return std::nullopt;
}

CallResult failure(QSerialPort::SerialPortError code, const QString& description)
{
    return CallResult::failure(static_cast<std::int32_t>(code), description.toStdString());
}

CallResult badSettings(const QString& text)
{
    return failure(QSerialPort::UnsupportedOperationError,
                   QStringLiteral("Invalid settings \"%1\": expected speed,parity,data bits,stop "
                                  "bits, such as 9600,n,8,1")
                       .arg(text));
}

} // namespace

// Spaces around a field are dropped, so " 9600, E,7,1.5" gives 9600 baud, even parity, 7 data bits
// and one and a half stop bits. Any positive speed passes here; whether it can be used is left to
// QSerialPort.
std::optional<SerialSettings> parseSerialSettings(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return std::nullopt;
    SerialSettings settings;
    bool ok = false;
    settings.baud = fields[0].trimmed().toInt(&ok);
    if (!ok || settings.baud <= 0)
        return std::nullopt;
    const auto parity = parityFromLetter(fields[1].trimmed());
    if (!parity)
        return std::nullopt;
    settings.parity = *parity;
    const int dataBits = fields[2].trimmed().toInt(&ok);
    if (!ok || dataBits < 5 || dataBits > 8)
        return std::nullopt;
    settings.dataBits = static_cast<QSerialPort::DataBits>(dataBits);
    const auto stopBits = stopBitsFrom(fields[3].trimmed());
    if (!stopBits)
        return std::nullopt;
    settings.stopBits = *stopBits;
    return settings;
}

QString namedDeviceOpenFailure(int port, const QString& device, QSerialPort::SerialPortError code,
                               const QString& errorText, bool exists, bool readWritable)
{
    // The port's own text stands unless a case below gives a plainer reason. A missing device file
    // comes first, so it wins over whatever code the port gave.
    QString why = errorText;
    if (code == QSerialPort::DeviceNotFoundError || !exists)
        why = QStringLiteral("no such device");
    else if (code == QSerialPort::PermissionError && readWritable)
        // The file lets us in: the lock of another program's open port is what refused it.
        why = QStringLiteral("in use by another program (%1)").arg(errorText);
    else if (code == QSerialPort::PermissionError)
        why = QStringLiteral("permission denied; to use serial ports you must be in the "
                             "'dialout' group (sudo adduser $USER dialout, then log in again)");
    // The two texts go in with one arg() call, so a %3 inside a device name is not taken for a
    // place to fill.
    return QStringLiteral("COM%1 (%2): %3").arg(port).arg(device, why);
}

PcSerialPort::PcSerialPort(std::function<SerialPortRoute(int port)> route)
    : m_route(std::move(route))
{
    QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port,
                     [this](QSerialPort::SerialPortError error) { onError(error); });
    // Counts only after a write: until then the timer is invalid and m_lastByteAfter stays empty.
    // Each later arrival overwrites it, leaving the time of the latest bytes in seconds.
    QObject::connect(&m_port, &QSerialPort::readyRead, &m_port, [this] {
        if (m_sinceWrite.isValid())
            m_lastByteAfter = m_sinceWrite.nsecsElapsed() / 1e9;
    });
}

LineCounterReading readDriverCounters(int fd)
{
    serial_icounter_struct counted{};
    if (::ioctl(fd, TIOCGICOUNT, &counted) != 0)
        return {std::nullopt, QStringLiteral("the device keeps no line counters (%1)")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno)))};
    LineCounters counters;
    counters.frame = counted.frame;
    counters.overrun = counted.overrun;
    counters.parity = counted.parity;
    counters.breaks = counted.brk;
    counters.bufferOverrun = counted.buf_overrun;
    counters.received = counted.rx;
    counters.sent = counted.tx;
    return {counters, {}};
}

std::optional<LineCounterReading> PcSerialPort::lineCounters()
{
    // Nothing at all for a closed port or a device the user did not name; otherwise the reading
    // may itself carry a reason instead of counters.
    if (!m_port.isOpen() || !m_named)
        return std::nullopt;
    return m_counterCall(int(m_port.handle()));
}

PcSerialPort::~PcSerialPort() = default;

void PcSerialPort::setPortNumber(int port)
{
    // Takes effect at the next open(), which asks the route again; a port already open stays on
    // its device.
    m_portNumber = port;
}

CallResult PcSerialPort::setSettings(const QString& settings)
{
    // The text is kept even when it does not parse. On a closed port the mistake surfaces in
    // open(); on an open one it is returned here and the line keeps its former settings.
    m_settings = settings;
    if (!m_port.isOpen())
        return CallResult::success();
    const auto parsed = parseSerialSettings(settings);
    if (!parsed)
        return badSettings(settings);
    return apply(*parsed);
}

void PcSerialPort::setBufferSizes(int receiveBytes, int transmitBytes)
{
    m_port.setReadBufferSize(receiveBytes);
    m_transmitBytes = transmitBytes;
}

CallResult PcSerialPort::apply(const SerialSettings& settings)
{
    // Works on a closed port as well: QSerialPort remembers the values and applies them when it
    // opens. The first refusal stops the chain, and what was set before it stays set.
    if (!m_port.setBaudRate(settings.baud) || !m_port.setParity(settings.parity) ||
        !m_port.setDataBits(settings.dataBits) || !m_port.setStopBits(settings.stopBits) ||
        !m_port.setFlowControl(QSerialPort::NoFlowControl))
        return portFailure();
    return CallResult::success();
}

CallResult PcSerialPort::open()
{
    if (m_port.isOpen()) {
        m_port.open(QIODevice::ReadWrite); // fails, with the port's own words for it
        return portFailure();
    }
    // Settings are checked before the route, so a bad text is reported even when no device is
    // there.
    const auto parsed = parseSerialSettings(m_settings);
    if (!parsed)
        return badSettings(m_settings);
    const SerialPortRoute route = m_route(m_portNumber);
    // Nothing plugged in: no device of the PC is so much as opened.
    if (route.device.isEmpty())
        return failure(QSerialPort::DeviceNotFoundError, route.absentReason);
    m_port.setPortName(route.device);
    if (const CallResult applied = apply(*parsed); applied.failed())
        return applied;
    // Clears the error of an earlier loss before trying again; otherwise notOpen() would go on
    // reporting it after this port closes normally.
    m_lostWith = QSerialPort::NoError;
    m_lostText.clear();
    if (!m_port.open(QIODevice::ReadWrite))
        return route.named ? namedDeviceFailure(route) : portFailure();
    // Only what arrives from now on counts, as with a port that was closed until now.
    m_port.clear(QSerialPort::Input);
    m_named = route.named;
    m_sinceWrite.invalidate();
    m_lastByteAfter.reset();
    return CallResult::success();
}

void PcSerialPort::close()
{
    if (m_port.isOpen())
        m_port.close();
}

bool PcSerialPort::isOpen() const
{
    return m_port.isOpen();
}

CallResult PcSerialPort::write(const QByteArray& data)
{
    if (!m_port.isOpen())
        return notOpen();
    // Bytes still waiting count too: with 500 pending and a limit of 512, 12 more are taken and 20
    // are refused whole, before any of them is queued.
    if (data.size() + m_port.bytesToWrite() > m_transmitBytes)
        return failure(QSerialPort::WriteError,
                       QStringLiteral("%1 bytes do not fit the %2-byte transmit buffer")
                           .arg(data.size() + m_port.bytesToWrite())
                           .arg(m_transmitBytes));
    if (m_port.write(data) != data.size())
        return portFailure();
    // Hand the bytes to the kernel now rather than at the next turn of the event loop.
    m_port.flush();
    m_sinceWrite.start();
    m_lastByteAfter.reset();
    return CallResult::success();
}

CallResult PcSerialPort::readAll(QByteArray* data)
{
    if (!data)
        return failure(QSerialPort::UnknownError, QStringLiteral("No buffer for the bytes read"));
    if (!m_port.isOpen())
        return notOpen();
    *data = m_port.readAll();
    // Bytes the kernel holds but the event loop has not yet seen belong to the answer too.
    while (m_port.isOpen() && m_port.waitForReadyRead(0)) {
        data->append(m_port.readAll());
        if (m_sinceWrite.isValid())
            m_lastByteAfter = m_sinceWrite.nsecsElapsed() / 1e9;
    }
    // The waiting above can itself detect a lost device, in which case onError() closes the port.
    // The call then fails, though data may already hold bytes that arrived first.
    if (!m_port.isOpen())
        return notOpen();
    // The last zero-length wait ends in a timeout error; it is cleared so that portFailure() does
    // not report it for a later call.
    m_port.clearError();
    return CallResult::success();
}

CallResult PcSerialPort::portFailure() const
{
    return failure(m_port.error(), m_port.errorString());
}

CallResult PcSerialPort::namedDeviceFailure(const SerialPortRoute& route) const
{
    const QByteArray path = QFile::encodeName(route.device);
    return failure(m_port.error(),
                   namedDeviceOpenFailure(m_portNumber, route.device, m_port.error(),
                                          m_port.errorString(), QFileInfo::exists(route.device),
                                          ::access(path.constData(), R_OK | W_OK) == 0));
}

CallResult PcSerialPort::notOpen() const
{
    // Stays set until open() clears it, so write() and readAll() keep giving the same reason after
    // the loss.
    if (m_lostWith != QSerialPort::NoError)
        return failure(m_lostWith, m_lostText);
    return failure(QSerialPort::NotOpenError, QStringLiteral("The port is not open"));
}

void PcSerialPort::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        return;
    // The far end went away: the port would go on reporting it for ever.
    if (m_lostWith == QSerialPort::NoError) {
        // The text is read before close(), which resets it. A second error does not replace the
        // first.
        m_lostWith = error;
        m_lostText = m_port.errorString();
    }
    if (m_port.isOpen())
        m_port.close();
}
