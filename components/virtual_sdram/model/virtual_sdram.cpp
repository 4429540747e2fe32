/*
 * Passes each SDRAM access call on to the shared SdramModel and turns the outcome into the
 * caller's status. The call itself succeeds in every case here, so a refusal shows in the status
 * and, for block operations, in a queued message. The BAR and offset set beforehand stay in the
 * model, and later block operations are checked against them. blockStatus words most refusals, and
 * raise queues the text.
 */
#include "components/virtual_sdram/model/virtual_sdram.h"

#include <QMetaObject>

#include <string>

CallResult VirtualSdram::OpenSdram(std::int32_t* status)
{
    m_model.open();
    *status = 1;
    return CallResult::success();
}

CallResult VirtualSdram::CloseSdram()
{
    m_model.close();
    return CallResult::success();
}

// A refused BAR shows only as status 0; unlike a refused block, it queues no message.
CallResult VirtualSdram::SelectBar(std::int32_t bar, std::int32_t* status)
{
    *status = m_model.selectBar(bar) ? 1 : 0;
    return CallResult::success();
}

CallResult VirtualSdram::SetOffset(std::int32_t byteOffset, std::int32_t* status)
{
    *status = m_model.setOffset(byteOffset) ? 1 : 0;
    return CallResult::success();
}

CallResult VirtualSdram::SetIncrement(std::int32_t increment)
{
    m_model.setIncrement(increment);
    return CallResult::success();
}

CallResult VirtualSdram::WriteBlock(std::int32_t pattern, std::int32_t byteCount,
                                    std::int32_t wordOffset, std::int32_t* status)
{
    const SdramModel::Block written = m_model.writeBlock(pattern, byteCount, wordOffset);
    *status = written == SdramModel::Block::Done
                  ? 1
                  : blockStatus("WriteBlock", written, byteCount, wordOffset);
    return CallResult::success();
}

// The model counts narrow writes in words, the messages in bytes: 16 words are told as 64 bytes. A
// negative count is passed on unscaled, so the message shows the number the caller gave.
CallResult VirtualSdram::WriteNarrow(std::int32_t width, std::int32_t lane, std::int32_t value,
                                     std::int32_t words, std::int32_t wordOffset,
                                     std::int32_t* status)
{
    // The cast keeps the bit pattern of value, so -1 arrives as 0xffffffff.
    const SdramModel::Block written =
        m_model.writeNarrow(width, lane, static_cast<std::uint32_t>(value), words, wordOffset);
    // Told here because blockStatus is given neither width nor lane and would return 0 for BadLane
    // without a message.
    if (written == SdramModel::Block::BadLane) {
        raise("WriteNarrow refused: " + std::to_string(width) + " bytes do not fit byte lane " +
              std::to_string(lane) + ".");
        *status = 0;
        return CallResult::success();
    }
    *status = blockStatus("WriteNarrow", written, words < 0 ? words : words * 4, wordOffset);
    return CallResult::success();
}

CallResult VirtualSdram::ReadBlock(std::int32_t byteCount, std::int32_t wordOffset,
                                   std::int32_t* status)
{
    *status =
        blockStatus("ReadBlock", m_model.readBlock(byteCount, wordOffset), byteCount, wordOffset);
    return CallResult::success();
}

// Yields 1 for Done, and 0 for a refusal. byteCount and wordOffset serve only the text; the
// accepted offset and the BAR are read from the model after the operation has run.
std::int32_t VirtualSdram::blockStatus(const char* operation, SdramModel::Block result,
                                       std::int32_t byteCount, std::int32_t wordOffset)
{
    using Block = SdramModel::Block;
    if (result == Block::Done)
        return 1;
    // The caller may not look at the status (a write's never is), so the refusal is told.
    const std::string what = std::string(operation) + " refused: ";
    const std::string bar = "BAR " + std::to_string(m_model.selectedBar());
    switch (result) {
    case Block::NotOpen:
        raise(what + "the SDRAM is not open.");
        break;
    case Block::NegativeCount:
        raise(what + "a byte count of " + std::to_string(byteCount) + " is negative.");
        break;
    case Block::OffsetMismatch:
        raise(what + "word offset " + std::to_string(wordOffset) +
              " does not match the offset set, " + std::to_string(m_model.acceptedOffset()) +
              " bytes.");
        break;
    case Block::CrossesEnd:
        raise(what + std::to_string(byteCount) + " bytes from byte " +
              std::to_string(m_model.acceptedOffset()) + " would cross the end of " + bar + " (" +
              std::to_string(SdramModel::barBytes(m_model.selectedBar())) + " bytes).");
        break;
    // Neither queues anything: WriteNarrow tells BadLane itself, and Done has returned above.
    case Block::BadLane:
    case Block::Done:
        break;
    }
    return 0;
}

void VirtualSdram::raise(std::string msg)
{
    m_messages.post(std::move(msg), kSource);
}
