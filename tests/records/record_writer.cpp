// A program that records as VelmoraTestApp does, without its window: it tells a recorder
// some Run Alls and lets it write records.jsonl and the JUnit report, with each message on
// standard error. The file tests start it as a process, alone or several at once.
//
//   record_writer [--record DIR] [--junit FILE] [--runs N] [--station TEXT] [--serial TEXT]
#include "told_runs.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    records::RecorderSettings settings;
    QString folder;
    QString junitFile;
    int runs = 1;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        const QString& value = args[i + 1];
        if (args[i] == QLatin1String("--record"))
            folder = value;
        else if (args[i] == QLatin1String("--junit"))
            junitFile = value;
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
    settings.outputs = {std::make_shared<records::JsonLinesOutput>(folder, settings.warn),
                        std::make_shared<records::JunitOutput>(junitFile, settings.warn)};
    records::TestRecorder recorder(std::move(settings));
    for (int run = 0; run < runs; ++run)
        tellRunAll(recorder, [&clock](double seconds) { clock += seconds; });
    return 0;
}
