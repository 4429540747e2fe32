#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// An ordered record of calls that several fakes can share, so a test sees how the board's
// calls and the serial port's interleave, and when each was made.
class CallLog
{
public:
    struct Entry
    {
        QString call;
        double at = 0; // the clock's reading when the call came, 0 without a clock
    };

    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }

    void add(const QString& call) { m_entries.push_back({call, m_clock ? m_clock() : 0.0}); }

    const std::vector<Entry>& entries() const { return m_entries; }

    QStringList calls() const
    {
        QStringList list;
        for (const Entry& e : m_entries)
            list << e.call;
        return list;
    }

    // Every call whose name (the text before any argument list) is not among names, such
    // as all but the poll timer's reads.
    QStringList callsExcept(const QStringList& names) const
    {
        QStringList list;
        for (const Entry& e : m_entries) {
            if (!names.contains(e.call.section(QLatin1Char('('), 0, 0)))
                list << e.call;
        }
        return list;
    }

    // When the first call equal to call came; -1 when it never did.
    double timeOf(const QString& call) const
    {
        for (const Entry& e : m_entries) {
            if (e.call == call)
                return e.at;
        }
        return -1;
    }

    void clear() { m_entries.clear(); }

private:
    std::function<double()> m_clock;
    std::vector<Entry> m_entries;
};
