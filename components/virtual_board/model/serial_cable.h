#pragma once

#include "components/virtual_board/model/serial_line.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace formkit {
class RepeatingTimer;
class TimeSource;
} // namespace formkit

namespace virtualboard {

class BoardModel;

// The serial cable between the board's UART and a PC serial port: a pseudo-terminal pair.
// The PC end (the slave, pcEndPath()) is what a program opens as its serial port; the board
// end (the master) is served from the event loop, never blocking it. On its way back to the
// PC every echoed byte crosses the wire at the board's rate and is sampled at the rate the
// PC end is set to, so a program set to another speed than the board's gets what a real
// line would give it. The line faults of the board model act here.
//
// Its delivery timer comes from time, and it reads the moment from the board's UART: give the
// UART time's monotonic clock too (VirtualBench does), so that the line keeps the program's
// time, virtual or real.
class SerialCable : public QObject
{
    Q_OBJECT

public:
    SerialCable(BoardModel& board, formkit::TimeSource& time, QObject* parent = nullptr);
    ~SerialCable() override;

    // False when the system gave no pseudo-terminal; the cable then carries nothing and
    // errorString() says why.
    bool isValid() const { return m_master >= 0; }
    QString errorString() const { return m_error; }

    QString pcEndPath() const { return m_path; }
    // 0 = unplugged, 1 = COM1, 2 = COM2; any other value unplugs it.
    int port() const { return m_port; }
    void plug(int port);

    // The speed the PC end is set to, in baud; -1 when it cannot be read.
    int pcSpeed() const;
    // Every byte the PC has sent down the cable, plugged or not.
    qint64 bytesFromPc() const { return m_bytesFromPc; }

signals:
    void changed();

private:
    void open();
    void readFromPc();
    void carry(const LineBurst& burst, quint64 session);
    void cut(double at);
    void deliver();
    void writeToPc(const QByteArray& bytes);

    BoardModel& m_board;
    int m_master = -1;
    // The cable's own hold on the PC end, so the board end never sees a hang-up while no
    // program has the port open.
    int m_slave = -1;
    QString m_path;
    QString m_error;
    int m_port = 1;
    qint64 m_bytesFromPc = 0;

    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
    // Single shot: armed for the next byte's arrival, disarmed when it fires.
    std::unique_ptr<formkit::RepeatingTimer> m_delivery;
    LineReceiver m_line;
    // Sampled by the PC end but not yet taken by the kernel.
    QByteArray m_toPc;
    quint64 m_faultedSession = 0;
};

} // namespace virtualboard
