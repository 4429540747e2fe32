#pragma once

#include "components/queued_messages/queued_messages.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "contracts/sdram_access.h"
#include "contracts/sdram_narrow_writes.h"

// The SDRAM access component on the virtual SDRAM: the calls go to the model, and a block it
// refuses is reported through DisplayMessage, queued onto the GUI thread.
class VirtualSdram final : public SdramAccess, public SdramNarrowWrites
{
public:
    explicit VirtualSdram(SdramModel& model) : m_model(model) {}

    void setMessageHandler(MessageHandler handler) override
    {
        m_messages.setHandler(std::move(handler));
    }

    CallResult OpenSdram(std::int32_t* status) override;
    CallResult CloseSdram() override;
    CallResult SelectBar(std::int32_t bar, std::int32_t* status) override;
    CallResult SetOffset(std::int32_t byteOffset, std::int32_t* status) override;
    CallResult SetIncrement(std::int32_t increment) override;
    CallResult WriteBlock(std::int32_t pattern, std::int32_t byteCount, std::int32_t wordOffset,
                          std::int32_t* status) override;
    CallResult ReadBlock(std::int32_t byteCount, std::int32_t wordOffset,
                         std::int32_t* status) override;
    CallResult WriteNarrow(std::int32_t width, std::int32_t lane, std::int32_t value,
                           std::int32_t words, std::int32_t wordOffset,
                           std::int32_t* status) override;
    // Inline: the memory test asks for every word of a window this way.
    CallResult GetValue(std::int32_t index, std::int32_t* word, std::int32_t* status) override
    {
        const std::optional<std::uint32_t> value = m_model.value(index);
        *word = static_cast<std::int32_t>(value.value_or(0));
        *status = value ? 1 : 0;
        return CallResult::success();
    }
    // The words GetValue yields, index for index, each with a status of 1: a caller that
    // scans a block here instead of calling for each word lets the compiler vectorise it.
    std::span<const std::uint32_t> plainValues() const
    {
        return m_model.heldBlock().first(m_model.plainWords());
    }

    static constexpr const char* kSource = "Virtual SDRAM";

private:
    std::int32_t blockStatus(const char* operation, SdramModel::Block result,
                             std::int32_t byteCount, std::int32_t wordOffset);
    void raise(std::string msg);

    SdramModel& m_model;
    formkit::QueuedMessages m_messages;
};

static_assert(ShowsHeldBlock<VirtualSdram>);
