#pragma once

#include "contracts/sdram_access.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// What a RecordingSdram does and what it saw. It outlives the component, which the window
// releases at unload, so tests read it afterwards.
struct SdramScript
{
    // Every call in order, with its arguments: "SetOffset(128)", "GetValue(5)".
    QStringList calls;
    // When set, calls are also appended here (tests merge them with the messages shown).
    QStringList* log = nullptr;

    std::int32_t openStatus = 1;
    std::function<std::int32_t(std::int32_t bar)> selectBarStatus = [](std::int32_t) { return 1; };
    std::function<std::int32_t(std::int32_t byteOffset)> setOffsetStatus = [](std::int32_t) {
        return 1;
    };
    std::int32_t writeStatus = 1;
    std::int32_t readStatus = 1;
    // The word GetValue yields for an index, and the index at which it fails, if any.
    std::function<std::int32_t(std::int32_t index)> word = [](std::int32_t index) {
        return static_cast<std::int32_t>(0xA0A0A0A0u + 16u * static_cast<std::uint32_t>(index));
    };
    std::int32_t getValueFailsAt = -1;
    // Calls that fail as calls (an error result), named as in calls.
    std::function<bool(const QString& call)> fails;
    // Runs inside every call, after it is recorded.
    std::function<void(const QString& call)> during;

    static constexpr std::int32_t kErrorCode = -2147467259;
    static QString errorDescription(const QString& call)
    {
        return call + QStringLiteral(" failed");
    }

    // What the window registered for DisplayMessage, and how many instances it created and
    // let go.
    SdramAccess::MessageHandler messageHandler;
    int created = 0;
    int released = 0;

    int count(const QString& call) const { return static_cast<int>(calls.count(call)); }
};

// An SdramAccess that records its calls and answers from a script.
class RecordingSdram final : public SdramAccess
{
public:
    explicit RecordingSdram(SdramScript& script) : m_script(script) { ++m_script.created; }
    ~RecordingSdram() override { ++m_script.released; }

    void setMessageHandler(MessageHandler handler) override;
    CallResult OpenSdram(std::int32_t* status) override;
    CallResult CloseSdram() override;
    CallResult SelectBar(std::int32_t bar, std::int32_t* status) override;
    CallResult SetOffset(std::int32_t byteOffset, std::int32_t* status) override;
    CallResult SetIncrement(std::int32_t increment) override;
    CallResult WriteBlock(std::int32_t pattern, std::int32_t byteCount, std::int32_t wordOffset,
                          std::int32_t* status) override;
    CallResult ReadBlock(std::int32_t byteCount, std::int32_t wordOffset,
                         std::int32_t* status) override;
    CallResult GetValue(std::int32_t index, std::int32_t* word, std::int32_t* status) override;

private:
    CallResult record(const QString& call);

    SdramScript& m_script;
};
