// A program that records as VelmoraTestApp does, without its window: it tells a recorder
// some Run Alls and lets it write records.jsonl and the JUnit report, with each message on
// standard error. The file tests start it as a process, alone or several at once.
//
//   record_writer [--record DIR] [--junit FILE] [--runs N] [--station TEXT] [--serial TEXT]
#include "board_test/records/test_recorder.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

using Stage = TestObserver::Stage;
using Verdict = TestObserver::Verdict;

// A Run All as the panel tells it, its display stage failing.
void tellRunAll(records::TestRecorder& r, double& clock)
{
    r.testStarted(TestObserver::Test::RunAll);
    r.stageStarted(Stage::Led);
    r.ledToggled(false, true, true);
    r.ledToggled(true, false, false);
    r.stageEnded(Stage::Led, Verdict::Pass, -1);
    r.stageStarted(Stage::Button);
    clock += 5;
    r.stageEnded(Stage::Button, Verdict::Pass, 2);
    r.stageStarted(Stage::Dip);
    clock += 20;
    r.stageEnded(Stage::Dip, Verdict::Pass, 3);
    r.stageStarted(Stage::SevenSegment);
    r.digitWritten(0, 0, 0);
    r.digitWritten(1, 15, 7);
    clock += 16;
    r.stageEnded(Stage::SevenSegment, Verdict::Fail, -1);
    r.stageStarted(Stage::Serial);
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    for (int baud : {9600, 28800, 115200}) {
        clock += 3;
        r.serialChecked(1, baud, bytes, bytes);
    }
    r.stageEnded(Stage::Serial, Verdict::Pass, -1);
    r.testFinished(Verdict::NotRun);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    records::RecorderSettings settings;
    int runs = 1;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        const QString& value = args[i + 1];
        if (args[i] == QLatin1String("--record"))
            settings.folder = value;
        else if (args[i] == QLatin1String("--junit"))
            settings.junitFile = value;
        else if (args[i] == QLatin1String("--runs"))
            runs = value.toInt();
        else if (args[i] == QLatin1String("--station"))
            settings.station = value;
        else if (args[i] == QLatin1String("--serial"))
            settings.boardSerial = value;
        else
            return 2;
    }
    double clock = 0;
    settings.programVersion = QStringLiteral("1.8");
    settings.hostName = QStringLiteral("bench-pc");
    settings.board = QStringLiteral("virtual");
    settings.seconds = [&clock] { return clock; };
    settings.warn = [](const QString& text) {
        std::fprintf(stderr, "record_writer: %s\n", qPrintable(text));
    };
    records::TestRecorder recorder(std::move(settings));
    for (int run = 0; run < runs; ++run)
        tellRunAll(recorder, clock);
    return 0;
}
