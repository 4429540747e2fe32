#pragma once

// What the memory test's test programs share: faults made by hand, a virtual SDRAM bench on
// virtual time, and a result's diagnoses as text.

#include "components/virtual_sdram/model/sdram_model.h"
#include "components/virtual_sdram/model/virtual_sdram.h"
#include "engines/memtest/memory_test.h"
#include "virtual_time.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

Q_DECLARE_METATYPE(SdramFaults)
Q_DECLARE_METATYPE(memtest::Test)
Q_DECLARE_METATYPE(QList<memtest::Test>)

namespace memtestfixture {

using memtest::Test;

inline SdramFaults dataStuck(int bit, bool high)
{
    SdramFaults f;
    (high ? f.bitsStuckHigh : f.bitsStuckLow) = 1u << bit;
    return f;
}

inline SdramFaults dataShorted(int a, int b)
{
    SdramFaults f;
    f.shortedBits = std::pair{a, b};
    return f;
}

inline SdramFaults lineStuck(int line, bool high)
{
    SdramFaults f;
    (high ? f.linesStuckHigh : f.linesStuckLow) = 1u << line;
    return f;
}

inline SdramFaults linesShorted(int a, int b)
{
    SdramFaults f;
    f.shortedLines = std::pair{a, b};
    return f;
}

// An open virtual SDRAM with the given faults, and the tests on one of its BARs. Time is
// virtual: the model's cells and retention's hold go by it, so a hold takes no real time.
struct Bench
{
    VirtualTime time;
    SdramModel model;
    VirtualSdram sdram{model};

    explicit Bench(const SdramFaults& faults)
    {
        model.setClock([this] { return time.monotonicSeconds(); });
        std::int32_t status = 0;
        sdram.OpenSdram(&status);
        model.setFaults(faults);
    }
    memtest::TestClock clock()
    {
        return {[this] { return time.monotonicSeconds(); },
                [this](double seconds) { time.advance(seconds); }};
    }
    memtest::TestResult run(Test test, int bar = 1)
    {
        memtest::MemoryTester tester(sdram, bar,
                                     static_cast<std::uint64_t>(SdramModel::barBytes(bar)));
        tester.setSeed(99);
        tester.setClock(clock());
        return tester.run(test, 1);
    }
};

inline QStringList diagnoses(const memtest::TestResult& r)
{
    QStringList list;
    for (const std::string& d : r.diagnoses)
        list << QString::fromStdString(d);
    return list;
}

} // namespace memtestfixture
