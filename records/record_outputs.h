#pragma once

#include "records/run_record.h"

#include <QString>

#include <functional>

namespace records {

// Where a finished record goes: the recorder makes records and hands each to its outputs in
// turn (records.jsonl, a JUnit report, a scripted run's lines), knowing none of them.
class RecordOutput
{
public:
    virtual ~RecordOutput() = default;

    // A run's record once the run has ended, however it ended: empty, or why it was not
    // kept (the recorder says so with lostWarning() and tells RecorderSettings::lost).
    virtual QString take(const RunRecord& record) = 0;
    // "A test record was lost: %1", with the problem for %1.
    virtual QString lostWarning() const { return QStringLiteral("%1"); }
    // Each Run All stage's record as the stage ends.
    virtual void takeStage(const StageRecord&) {}
    // How the program ends (a signal, a fatal error, the window closed), whether or not a run
    // was going.
    virtual void programEnding(const Ending&) {}
    // A store of records, which also keeps the records made elsewhere (a scripted run's whose
    // board never opened); a follower of the runs (a report, lines) does not.
    virtual bool storesRecords() const { return false; }
};

// --record: each record appended to records.jsonl in the folder, one line each.
class JsonLinesOutput final : public RecordOutput
{
public:
    // Checks the folder at once: one message through warn when it cannot be written, and
    // the tests then go on without it.
    JsonLinesOutput(QString folder, const std::function<void(const QString&)>& warn);

    bool isOn() const { return m_on; }
    QString take(const RunRecord& record) override;
    QString lostWarning() const override;
    bool storesRecords() const override { return true; }

private:
    QString m_folder;
    bool m_on = false;
};

// --junit: a JUnit report of each Run All, replacing the file.
class JunitOutput final : public RecordOutput
{
public:
    // Checks the file at once, as JsonLinesOutput does its folder.
    JunitOutput(QString file, const std::function<void(const QString&)>& warn);

    QString take(const RunRecord& record) override;
    QString lostWarning() const override;

private:
    QString m_file;
};

// Someone following the runs as they end (a scripted run reads its verdicts from them).
struct RecordListener
{
    std::function<void(const RunRecord& record)> recorded;
    std::function<void(const StageRecord& stage)> stageRecorded;
    std::function<void(const Ending& ending)> programEnding;
};

class ListenerOutput final : public RecordOutput
{
public:
    explicit ListenerOutput(RecordListener listener) : m_listener(std::move(listener)) {}

    QString take(const RunRecord& record) override;
    void takeStage(const StageRecord& stage) override;
    void programEnding(const Ending& ending) override;

private:
    RecordListener m_listener;
};

} // namespace records
