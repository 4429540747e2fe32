#pragma once

#include "records/test_recorder.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// A recorder writing into a folder of its own, on a clock the test gives (seconds since the
// test began, as VirtualTime::elapsed() counts them), with this machine's facts fixed:
// version 1.8, host "bench-pc", the virtual board, COM n behind /dev/test-comN, station
// "line-3" and board serial "SN-0042".
class RecordKit
{
public:
    static const QDateTime kStart; // when the clock reads 0

    // adjust, if given, changes the settings before the recorder is made.
    explicit RecordKit(std::function<double()> clock, QString junitFile = {},
                       const std::function<void(records::RecorderSettings&)>& adjust = {});

    QTemporaryDir dir;
    QString folder() const { return dir.filePath(QStringLiteral("records")); }
    QString recordsFile() const;
    // The faults the bench reports just now.
    QStringList faults;
    // What the recorder told the user.
    QStringList warnings;
    std::unique_ptr<records::TestRecorder> recorder;

    // Every record in the file, oldest first; the test fails on a line that is no record.
    QList<QJsonObject> records() const;
    QJsonObject lastRecord() const;

    // A stage of a record by name, and what a record tells in one line:
    // "run_all completed: led=pass button=fail dip=not_run ...".
    static QJsonObject stage(const QJsonObject& record, const QString& name);
    static QString summary(const QJsonObject& record);
    // The fields every record holds, whatever ran.
    static QStringList missingFields(const QJsonObject& record);
};
