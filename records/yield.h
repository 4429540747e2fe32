#pragma once

#include "records/run_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <optional>
#include <vector>

class QTextStream;

namespace records {

// What a yield is told apart by (--by).
enum class YieldGrouping
{
    None,
    Station,
    Slot,
    Day,
    BoardMap
};
// station, slot, day or board-map; empty for a word that names none.
std::optional<YieldGrouping> yieldGroupingNamed(const QString& word);
QString yieldGroupingName(YieldGrouping grouping);

// A failure's reason with its numbers taken out, so reasons of one kind count together:
// "step 8: digit 1 written 15, read back 7 (bit 3 dropped)" is
// "step #: digit # written #, read back # (bit # dropped)". Decimal, hexadecimal (0x11) and
// fractional numbers each become one #.
QString reasonKind(const QString& reason);

// The yield of one group: its boards, the runs counted, and how many boards passed at their
// first run and at their last.
struct GroupYield
{
    QString group;
    qint64 boards = 0;
    qint64 runs = 0;
    qint64 firstPass = 0;
    qint64 lastPass = 0;
};

// Boards by group and serial: a board's first run in the group is its first pass, its last
// run its last. A run without a board serial is a board of its own. A board is kept as a
// 64-bit hash of its group and serial, 8 bytes in an open table, so millions of boards fit
// in a few megabytes (two boards share a hash about once in 10^12 such folders).
class YieldCounter
{
public:
    // A board's key for add(): 0 for a run without a serial.
    static quint64 boardKey(const QString& group, const QString& serial);
    void add(const QString& group, quint64 board, bool passed);
    void add(const QString& group, const QString& serial, bool passed)
    {
        add(group, boardKey(group, serial), passed);
    }
    // By group name, in order.
    QList<GroupYield> groups() const;

private:
    QHash<QString, GroupYield> m_groups;
    // Each slot: the key with bit 1 set (taken) and bit 0 the board's last run's pass.
    std::vector<quint64> m_slots;
    std::size_t m_used = 0;
};

// A failing stage, or a kind of reason, with how often it failed.
struct ParetoEntry
{
    QString stage;
    QString reason; // empty for a stage's own entry
    qint64 failures = 0;
};

// A run that did not pass, as the report lists it.
struct FailedRun
{
    QDateTime start;
    QString boardSerial;
    QString station;
    QString slot;
    QString test;
    QStringList reasons; // "stage: reason", or how the run ended
};

// A serial line counter that rose while a loopback ran on a device.
struct CounterRise
{
    QString device;
    QString counter;
    qint64 rise = 0;
    qint64 runs = 0; // the loopback runs it rose in
    QDateTime last;  // the start of the last of them
};

// The stage durations' histogram: these bins' upper ends in seconds, the last one open.
inline constexpr std::array<double, 9> kDurationBinEnds = {0.5, 1, 2, 5, 10, 20, 30, 60, 0};

// Every record of a folder, counted by the rules of the yield as they stream past: every run
// counts (retries too); a board serial's first run is its first pass, its last run its last;
// a run a signal or a closed window ended is not counted; a fatal error counts as not
// passing. A run passes when it completed and each of its stages passed. The memory held is
// one entry a board and group, whatever the number of runs.
class YieldTally
{
public:
    // byDayAndStation: count the yield per day and per station as well (the report's).
    explicit YieldTally(YieldGrouping by = YieldGrouping::None, bool byDayAndStation = true);

    // What one record adds, worked out on any thread (it reads only the grouping), so the
    // costly part runs beside the reading; add() is then a few table updates.
    struct PreparedRun
    {
        enum class Counted
        {
            Yes,
            Signal,
            WindowClosed
        };
        Counted counted = Counted::Yes;
        bool passed = false;
        QString group, day, station;
        quint64 allBoard = 0, groupBoard = 0, dayBoard = 0, stationBoard = 0;
        QList<QPair<int, int>> durations; // stage, bin
        QList<CounterRise> rises;
        QList<QPair<QString, QString>> failures; // stage, kind of reason
        std::optional<FailedRun> failed;
    };
    // slot: the record's slot, empty when it has none.
    PreparedRun prepare(const RunRecord& record, const QString& slot) const;
    void add(const PreparedRun& run);
    void add(const RunRecord& record, const QString& slot) { add(prepare(record, slot)); }

    YieldGrouping grouping() const { return m_by; }
    GroupYield all() const;
    // By the grouping asked for (empty with None), and by day and station for the report.
    QList<GroupYield> byGroup() const { return m_group.groups(); }
    QList<GroupYield> byDay() const { return m_day.groups(); }
    QList<GroupYield> byStation() const { return m_station.groups(); }
    qint64 endedBySignal() const { return m_signal; }
    qint64 windowClosed() const { return m_windowClosed; }
    // Most failures first (then by name), each entry once per run it failed.
    QList<ParetoEntry> failingStages() const;
    QList<ParetoEntry> failingReasons() const;
    // Per stage, how many of its runs took as long as each bin of kDurationBinEnds.
    QMap<QString, std::array<qint64, kDurationBinEnds.size()>> durations() const;
    // The last runs that did not pass, oldest first.
    QList<FailedRun> lastFailures() const;
    QList<CounterRise> counterRises() const;

    static constexpr int kFailuresKept = 10;

private:
    YieldGrouping m_by;
    bool m_byDayAndStation;
    YieldCounter m_all;
    YieldCounter m_group;
    YieldCounter m_day;
    YieldCounter m_station;
    qint64 m_signal = 0;
    qint64 m_windowClosed = 0;
    QHash<QString, qint64> m_stages;
    QHash<QPair<QString, QString>, qint64> m_reasons;
    static constexpr int kStages = 5;
    std::array<std::array<qint64, kDurationBinEnds.size()>, kStages> m_durations{};
    std::array<bool, kStages> m_stageSeen{};
    std::deque<FailedRun> m_failures;
    QMap<QPair<QString, QString>, CounterRise> m_rises;
};

// The yield and the Pareto for a terminal.
QStringList yieldTable(const YieldTally& tally);
// The same as one CSV table (RFC 4180, a header line first; a cell a spreadsheet would take
// for a formula is led by an apostrophe).
QByteArray yieldCsv(const YieldTally& tally);
// A page that needs nothing but itself: the charts as inline SVG, no script, no link.
QByteArray yieldReportHtml(const YieldTally& tally, const QString& folder);

struct YieldRequest
{
    QString folder;
    YieldGrouping by = YieldGrouping::None;
    bool print = false; // --yield
    bool csv = false;
    QString reportFile; // --report FILE, when given
};

// VelmoraTestApp --history DIR --yield / --report FILE: reads folder/records.jsonl once,
// from its start, and prints or writes what was asked. Warnings go to err. Returns the exit
// status.
int answerYield(const YieldRequest& request, QTextStream& out, QTextStream& err);

} // namespace records
