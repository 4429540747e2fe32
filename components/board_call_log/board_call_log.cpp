/*
 * Records driver calls in a fixed ring and renders them as text. Each call passes through begin(),
 * any number of access() calls and end(), which all work on one pending entry; end() completes it,
 * swaps it into the ring and tells the listener. An entry carries its test as an index into the
 * list that setTest() grows, and logText() turns that index back into the name.
 */
#include "components/board_call_log/board_call_log.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace calllog {

// A capacity of 0 becomes 1, since end() and at() take indexes modulo the ring's size.
BoardCallLog::BoardCallLog(std::function<double()> seconds, std::size_t capacity)
    : m_seconds(std::move(seconds)), m_ring(std::max<std::size_t>(capacity, 1))
{}

// A name seen before gets its old index back, so repeating a test does not lengthen m_tests. Names
// are not removed, which keeps the indexes in kept entries good.
void BoardCallLog::setTest(const std::string& test)
{
    const auto found = std::find(m_tests.begin(), m_tests.end(), test);
    if (found != m_tests.end()) {
        m_test = static_cast<std::uint16_t>(found - m_tests.begin());
        return;
    }
    m_tests.push_back(test);
    m_test = static_cast<std::uint16_t>(m_tests.size() - 1);
}

void BoardCallLog::begin(Call call, std::initializer_list<std::int32_t> arguments)
{
    m_current.call = call;
    m_current.seconds = m_seconds ? m_seconds() : 0.0;
    m_current.test = m_test;
    m_current.argumentCount = static_cast<std::uint8_t>(std::min<std::size_t>(arguments.size(), 2));
    std::copy_n(arguments.begin(), m_current.argumentCount, m_current.arguments.begin());
    // m_current holds whatever entry the last swap took out of the ring, so its counts and text
    // must be cleared here.
    m_current.accessCount = 0;
    m_current.accessesLeftOut = 0;
    m_current.description.clear();
    m_open = true;
}

void BoardCallLog::access(const Access& access)
{
    // An access outside a call (a view reading on its own) belongs to no entry.
    if (!m_open)
        return;
    if (m_current.accessCount < Entry::kAccessesKept)
        m_current.accesses[m_current.accessCount++] = access;
    else if (m_current.accessesLeftOut < UINT16_MAX)
        ++m_current.accessesLeftOut;
}

void BoardCallLog::end(const CallResult& result, const std::int32_t* yielded)
{
    m_open = false;
    m_current.number = m_total + 1;
    m_current.yields = yielded != nullptr && !result.failed();
    m_current.yielded = m_current.yields ? *yielded : 0;
    // A failure with code 0 is stored as -1, because callText() takes 0 to mean success.
    m_current.code = result.failed() ? (result.code() != 0 ? result.code() : -1) : 0;
    if (result.failed())
        m_current.description = result.description();
    // Swapped in, so the ring's strings keep their buffers and a full ring allocates nothing.
    std::swap(m_ring[m_next], m_current);
    const Entry& kept = m_ring[m_next];
    m_next = (m_next + 1) % m_ring.size();
    m_count = std::min(m_count + 1, m_ring.size());
    ++m_total;
    if (m_listener)
        m_listener(kept);
}

const Entry& BoardCallLog::at(std::size_t i) const
{
    // With 5 slots, 3 kept and m_next at 3, the oldest is (3 + 5 - 3) % 5 = 0; in a full ring it
    // is m_next itself. Adding the size first keeps the unsigned subtraction from wrapping. i must
    // be below size().
    const std::size_t oldest = (m_next + m_ring.size() - m_count) % m_ring.size();
    return m_ring[(oldest + i) % m_ring.size()];
}

std::string callText(const Entry& entry)
{
    std::string text = callName(entry.call);
    if (entry.argumentCount > 0) {
        text += '(';
        for (std::uint8_t i = 0; i < entry.argumentCount; ++i)
            text += (i ? ", " : "") + std::to_string(entry.arguments[i]);
        text += ')';
    }
    if (entry.yields)
        text += " -> " + std::to_string(entry.yielded);
    if (entry.code == 0)
        return text + " ok";
    return text + " failed: " + std::to_string(entry.code) + " " + entry.description;
}

std::string accessText(const Access& access)
{
    char line[96];
    // One hex digit stands for four bits, so a 16-bit value of 0x2a prints as 0x002a.
    std::snprintf(line, sizeof line, "BAR %u +0x%" PRIx32 " %u-bit %s 0x%0*" PRIx32,
                  unsigned{access.bar}, access.offset, unsigned{access.widthBits},
                  access.write ? "write" : "read", access.widthBits / 4, access.value);
    return line;
}

std::string logText(const BoardCallLog& log)
{
    std::string text;
    if (log.dropped() > 0) {
        // Appended piece by piece: GCC 12 warns (-Wrestrict) of a literal + a string.
        text += '(';
        text += std::to_string(log.dropped());
        text += " older calls no longer kept)\n";
    }
    for (std::size_t i = 0; i < log.size(); ++i) {
        const Entry& e = log.at(i);
        char time[32];
        std::snprintf(time, sizeof time, "%10.3f  ", e.seconds);
        text += time;
        const std::string& test = log.tests()[e.test];
        if (!test.empty())
            text += "[" + test + "] ";
        text += callText(e) + "\n";
        for (std::uint8_t a = 0; a < e.accessCount; ++a)
            text += "              " + accessText(e.accesses[a]) + "\n";
        if (e.accessesLeftOut > 0)
            text += "              (" + std::to_string(e.accessesLeftOut) + " more accesses)\n";
    }
    return text;
}

} // namespace calllog
