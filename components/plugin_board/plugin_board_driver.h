#pragma once

#include "components/queued_messages/queued_messages.h"
#include "contracts/board_driver.h"
#include "contracts/board_driver_plugin.h"

#include <cstdint>
#include <memory>
#include <string>

// A shared library that supplies a board driver, loaded once and kept while any driver of
// it lives.
class BoardDriverLibrary
{
public:
    // The library at path, or null with the reason in *error: the loader's own when it
    // cannot be loaded or has no entry, else which interface version it speaks.
    static std::shared_ptr<BoardDriverLibrary> load(const std::string& path, std::string* error);
    ~BoardDriverLibrary();
    BoardDriverLibrary(const BoardDriverLibrary&) = delete;
    BoardDriverLibrary& operator=(const BoardDriverLibrary&) = delete;

    const velmora_board_operations& api() const { return *m_api; }
    const std::string& path() const { return m_path; }

private:
    BoardDriverLibrary() = default;

    void* m_handle = nullptr;
    const velmora_board_operations* m_api = nullptr;
    std::string m_path;
};

// The BoardDriver over one instance of a library's driver.
class PluginBoardDriver final : public BoardDriver
{
public:
    // Null when the library makes no instance.
    static std::unique_ptr<PluginBoardDriver> create(std::shared_ptr<BoardDriverLibrary> library);
    ~PluginBoardDriver() override;

    void setMessageHandler(MessageHandler handler) override
    {
        m_messages.setHandler(std::move(handler));
    }

    CallResult OpenBoard(std::int32_t* status) override;
    CallResult CloseBoard() override;
    CallResult SetLed(std::int32_t state) override;
    CallResult GetLed(std::int32_t* state) override;
    CallResult SetSevenSegDigit(std::int32_t digit, std::int32_t value) override;
    CallResult GetSevenSegDigit(std::int32_t digit, std::int32_t* value) override;
    CallResult GetDipSwitches(std::int32_t* bits) override;
    CallResult GetUserButton(std::int32_t* state) override;
    CallResult StartSerialLoopback(std::int32_t baud, std::int32_t mask) override;
    CallResult StopSerialLoopback(std::int32_t* echoed) override;

private:
    explicit PluginBoardDriver(std::shared_ptr<BoardDriverLibrary> library);
    // The library's message, from whatever thread it comes, reaches the handler from the
    // event loop of this object's thread. The context the library holds is a handle, never
    // this object: a message that comes after the driver has gone finds no driver by it and
    // is dropped.
    static void displayMessage(void* context, const char* msg, const char* src);
    template <class Call> CallResult call(const char* operation, Call&& operationCall);

    std::shared_ptr<BoardDriverLibrary> m_library;
    velmora_board* m_board = nullptr;
    std::uintptr_t m_handle = 0;
    formkit::QueuedMessages m_messages;
};
