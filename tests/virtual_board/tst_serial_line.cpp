#include "components/virtual_board/model/serial_line.h"

#include "test_helpers.h"

#include <QtTest>

#include <limits>

using virtualboard::LineBurst;
using virtualboard::LineReceiver;
using virtualboard::sampleAtRate;

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Seconds from the start of a burst to the stop-bit sample of its frame n, when the
// receiver runs at the sender's rate.
double stopSampleOf(int frame, int baud)
{
    return (10.0 * frame + 9.5) / baud;
}

} // namespace

class TestSerialLine : public QObject
{
    Q_OBJECT

private slots:
    void sameRateCarriesEveryByteValue_data()
    {
        QTest::addColumn<int>("baud");
        QTest::newRow("300") << 300;
        QTest::newRow("9600") << 9600;
        QTest::newRow("28800") << 28800;
        QTest::newRow("115200") << 115200;
    }
    void sameRateCarriesEveryByteValue()
    {
        QFETCH(int, baud);
        QCOMPARE(sampleAtRate(allByteValues(), baud, baud), allByteValues());
    }

    // Worked by hand from the bit stream: start bit low, data bits LSB first, stop bit high.
    void wrongRateSamplesTheBitStream_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("txBaud");
        QTest::addColumn<int>("rxBaud");
        QTest::addColumn<QByteArray>("received");
        // Nine low sender bits last 27 receiver bits: two frames of zeros (framing errors)
        // and a third whose last data bit lands on the stop bit.
        QTest::newRow("0x00 sent at 9600, read at 28800")
            << bytes({0x00}) << 9600 << 28800 << bytes({0x00, 0x00, 0x80});
        // Each receiver bit spans three sender bits: the low run covers data bits 0 and 1.
        QTest::newRow("0x00 sent at 28800, read at 9600")
            << bytes({0x00}) << 28800 << 9600 << bytes({0xFC});
        // Every low bit is too short to pass the half-bit check of a start bit.
        QTest::newRow("0x55 sent at 28800, read at 9600")
            << bytes({0x55}) << 28800 << 9600 << QByteArray();
    }
    void wrongRateSamplesTheBitStream()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, txBaud);
        QFETCH(int, rxBaud);
        QFETCH(QByteArray, received);
        QCOMPARE(sampleAtRate(sent, txBaud, rxBaud), received);
    }

    void wrongRateAltersTheTestMessage_data()
    {
        QTest::addColumn<int>("txBaud");
        QTest::addColumn<int>("rxBaud");
        QTest::newRow("9600 -> 28800") << 9600 << 28800;
        QTest::newRow("9600 -> 115200") << 9600 << 115200;
        QTest::newRow("28800 -> 9600") << 28800 << 9600;
        QTest::newRow("115200 -> 9600") << 115200 << 9600;
        QTest::newRow("115200 -> 28800") << 115200 << 28800;
        QTest::newRow("9600 -> 10560, 10% off") << 9600 << 10560;
    }
    void wrongRateAltersTheTestMessage()
    {
        QFETCH(int, txBaud);
        QFETCH(int, rxBaud);
        const QByteArray received = sampleAtRate(allByteValues(), txBaud, rxBaud);
        QVERIFY(received != allByteValues());
        QCOMPARE(sampleAtRate(allByteValues(), txBaud, rxBaud), received);
    }

    // A UART copes with a rate a little off: the samples still fall inside their bits.
    void rateTwoPercentOffStillReads()
    {
        QCOMPARE(sampleAtRate(allByteValues(), 9600, 9792), allByteValues());
    }

    void bytesArriveWhenTheirStopBitHasBeenSampled()
    {
        LineReceiver line;
        line.append({1.0, 9600, bytes({0x41, 0x42})});

        auto early = line.receive(1.0 + stopSampleOf(0, 9600) - 1e-6, 9600);
        QVERIFY(early.bytes.isEmpty());
        QVERIFY(early.next.has_value());
        QCOMPARE(*early.next, 1.0 + stopSampleOf(0, 9600));

        auto first = line.receive(*early.next, 9600);
        QCOMPARE(first.bytes, bytes({0x41}));
        QVERIFY(first.next.has_value());
        QCOMPARE(*first.next, 1.0 + stopSampleOf(1, 9600));

        auto second = line.receive(kForever, 9600);
        QCOMPARE(second.bytes, bytes({0x42}));
        QVERIFY(!second.next.has_value());
    }

    // Asking often or seldom makes no difference to what the receiver reads.
    void readingInStepsGivesWhatOneReadingGives()
    {
        const QByteArray sent = allByteValues();
        LineReceiver line;
        line.append({0.0, 9600, sent});
        QByteArray received;
        for (double t = 0; t < 0.3; t += 0.0007)
            received += line.receive(t, 28800).bytes;
        received += line.receive(kForever, 28800).bytes;
        QCOMPARE(received, sampleAtRate(sent, 9600, 28800));
    }

    void rateChangedBetweenBytesAffectsOnlyTheLaterBytes()
    {
        const QByteArray sent = allByteValues();
        LineReceiver line;
        line.append({0.0, 9600, sent});
        const QByteArray first = line.receive(stopSampleOf(0, 9600), 9600).bytes;
        QCOMPARE(first, sent.left(1));
        const QByteArray rest = line.receive(kForever, 28800).bytes;
        QCOMPARE(rest, sampleAtRate(sent.mid(1), 9600, 28800));
    }

    void burstStartingAtTheEndOfTheLastContinuesIt()
    {
        const QByteArray a = allByteValues().left(100);
        const QByteArray b = allByteValues().mid(100);
        LineReceiver line;
        line.append({0.0, 9600, a});
        line.append({10.0 * a.size() / 9600, 9600, b});
        QCOMPARE(line.receive(kForever, 28800).bytes, sampleAtRate(a + b, 9600, 28800));
    }

    void burstAfterAGapStartsAfresh()
    {
        LineReceiver line;
        line.append({0.0, 9600, bytes({0x00})});
        line.append({1.0, 9600, bytes({0x00})});
        QCOMPARE(line.receive(kForever, 28800).bytes, bytes({0x00, 0x00, 0x80, 0x00, 0x00, 0x80}));
    }

    void overlappingBurstWaitsForTheLineToBeFree()
    {
        LineReceiver line;
        line.append({0.0, 9600, bytes({0x11, 0x22})});
        line.append({0.0, 115200, bytes({0x33})});
        const double firstEnds = 20.0 / 9600;
        QCOMPARE(line.receive(firstEnds, 9600).bytes, bytes({0x11, 0x22}));
        const auto pending = line.receive(firstEnds, 115200);
        QVERIFY(pending.bytes.isEmpty());
        QVERIFY(pending.next.has_value());
        QCOMPARE(*pending.next, firstEnds + 9.5 / 115200);
        QCOMPARE(line.receive(kForever, 115200).bytes, bytes({0x33}));
    }

    void cutDropsFramesNotYetBegun()
    {
        LineReceiver line;
        line.append({0.0, 9600, bytes({1, 2, 3, 4, 5})});
        line.cut(25.0 / 9600); // half way through the third frame
        QCOMPARE(line.receive(kForever, 9600).bytes, bytes({1, 2, 3}));
    }

    void cutAtAFrameBoundaryKeepsOnlyEarlierFrames()
    {
        LineReceiver line;
        line.append({0.0, 9600, bytes({1, 2, 3, 4})});
        line.cut(20.0 / 9600);
        QCOMPARE(line.receive(kForever, 9600).bytes, bytes({1, 2}));
    }

    void hungUpLineReceivesNothing()
    {
        LineReceiver line;
        line.append({0.0, 9600, bytes({1, 2})});
        QVERIFY(line.receive(kForever, 0).bytes.isEmpty());
        QVERIFY(line.receive(kForever, 9600).bytes.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSerialLine)
#include "tst_serial_line.moc"
