#pragma once

#include "contracts/call_result.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// The maker's SDRAM access component. Every operation reports whether the call itself
// succeeded and writes its yielded values through the caller's pointers on every call.
class SdramAccess
{
public:
    // DisplayMessage(msg, source). A message is never delivered inside the call that raises
    // it: the component queues it, and the GUI thread's event loop delivers it after that call
    // has returned, to the handler set then; none arrives once the component is destroyed.
    using MessageHandler = std::function<void(const std::string& msg, const std::string& source)>;

    virtual ~SdramAccess() = default;

    virtual void setMessageHandler(MessageHandler handler) = 0;

    // Yields 1 when the SDRAM can be reached.
    virtual CallResult OpenSdram(std::int32_t* status) = 0;
    virtual CallResult CloseSdram() = 0;
    // BAR 0 or 1; yields 1 when that window is selected.
    virtual CallResult SelectBar(std::int32_t bar, std::int32_t* status) = 0;
    // A byte offset from the base of the selected window; yields non-zero when accepted.
    virtual CallResult SetOffset(std::int32_t byteOffset, std::int32_t* status) = 0;
    // How much each written word exceeds the one before it.
    virtual CallResult SetIncrement(std::int32_t increment) = 0;
    // Writes byteCount bytes of words rising from pattern at the accepted offset. Of a last,
    // partial word only the counted bytes change: its low bytes (the bus is little-endian)
    // take the pattern's value there, the others keep what they held.
    virtual CallResult WriteBlock(std::int32_t pattern, std::int32_t byteCount,
                                  std::int32_t wordOffset, std::int32_t* status) = 0;
    // Reads the words that byteCount bytes touch at the accepted offset and holds them for
    // GetValue; yields 1 when read.
    virtual CallResult ReadBlock(std::int32_t byteCount, std::int32_t wordOffset,
                                 std::int32_t* status) = 0;
    // Word index of the last block read; status non-zero when the word is valid.
    virtual CallResult GetValue(std::int32_t index, std::int32_t* word, std::int32_t* status) = 0;
};

// A component that shows the block it last read as the words GetValue yields, index for
// index, each with a status of 1, so that a caller scans them in place (four a vector)
// instead of calling GetValue for each word. A component that offers it asserts it beside
// its class, so a rename breaks the build instead of silently slowing the memory test.
template <class Component>
concept ShowsHeldBlock = std::derived_from<Component, SdramAccess> && requires(const Component& c)
{
    {
        c.plainValues()
        } -> std::convertible_to<std::span<const std::uint32_t>>;
};
