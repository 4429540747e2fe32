/*
 * Loads a board driver from a shared library and forwards board calls through the library's table
 * of functions. BoardDriverLibrary checks the table before handing it out and unloads the library
 * when destroyed; each driver shares ownership, so the code stays loaded while a driver uses it.
 * Calls into the library go through one helper that turns its error codes into a CallResult.
 * Messages come back through a static callback, which finds its driver by a number in a table
 * guarded by a mutex.
 */
#include "components/plugin_board/plugin_board_driver.h"

#include "contracts/failures.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// The drivers a library may still speak to, by the handle it was given. Handles are never
// used twice, so a late message cannot reach a newer driver either.
std::mutex g_driversMutex;
// The pointers do not own their drivers: create adds an entry and the destructor removes it.
std::unordered_map<std::uintptr_t, PluginBoardDriver*> g_drivers;
// Incremented before use, so the first handle is 1. Guarded by the same mutex as the table.
std::uintptr_t g_lastHandle = 0;

} // namespace

std::shared_ptr<BoardDriverLibrary> BoardDriverLibrary::load(const std::string& path,
                                                             std::string* error)
{
    // A bare name would be looked for along the loader's paths, not where the user is.
    const std::string named = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves the library's undefined symbols at once, so a missing one fails here and
    // not in a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    void* handle = dlopen(named.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        *error = "the board driver " + path + " cannot be loaded: " + (why ? why : "unknown");
        return nullptr;
    }
    // Clears any older error, so that what dlerror reports after dlsym belongs to that lookup.
    dlerror();
    void* entry = dlsym(handle, VELMORA_BOARD_DRIVER_ENTRY);
    if (const char* why = dlerror(); why || !entry) {
        *error = "the board driver " + path + " has no entry " VELMORA_BOARD_DRIVER_ENTRY ": " +
                 (why ? why : "it is null");
        // The reason was copied into the message first; dlclose may replace the text that dlerror
        // returned.
        dlclose(handle);
        return nullptr;
    }
    const velmora_board_operations* api =
        reinterpret_cast<velmora_board_driver_entry>(reinterpret_cast<std::uintptr_t>(entry))();
    // The version is compared before the function pointers are looked at, since the table's layout
    // is only known for the matching version.
    if (!api || api->interface_version != VELMORA_BOARD_DRIVER_INTERFACE_VERSION) {
        *error = "the board driver " + path + " speaks " +
                 (api ? "interface version " + std::to_string(api->interface_version)
                      : std::string("no interface (its entry yields nothing)")) +
                 "; this program speaks version " +
                 std::to_string(VELMORA_BOARD_DRIVER_INTERFACE_VERSION);
        // Unloading has to wait until the message is built, as api points into the library's
        // memory.
        dlclose(handle);
        return nullptr;
    }
    // Checked once here, so the calls further down can use these pointers without testing them.
    const bool complete = api->create && api->destroy && api->open_board && api->close_board &&
                          api->set_led && api->get_led && api->set_seven_seg_digit &&
                          api->get_seven_seg_digit && api->get_dip_switches &&
                          api->get_user_button && api->start_serial_loopback &&
                          api->stop_serial_loopback;
    if (!complete) {
        *error = "the board driver " + path + " leaves operations of its table empty";
        dlclose(handle);
        return nullptr;
    }
    std::shared_ptr<BoardDriverLibrary> library(new BoardDriverLibrary);
    // From here the object owns the handle, and its destructor does the unloading.
    library->m_handle = handle;
    library->m_api = api;
    library->m_path = path;
    return library;
}

BoardDriverLibrary::~BoardDriverLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}

std::unique_ptr<PluginBoardDriver>
PluginBoardDriver::create(std::shared_ptr<BoardDriverLibrary> library)
{
    std::unique_ptr<PluginBoardDriver> driver(new PluginBoardDriver(std::move(library)));
    {
        // The driver is registered before the library's create runs, so a message sent during
        // creation already finds it. The lock ends with this block: displayMessage takes the same
        // mutex, and holding it across create would deadlock on such a message.
        const std::lock_guard lock(g_driversMutex);
        driver->m_handle = ++g_lastHandle;
        g_drivers.emplace(driver->m_handle, driver.get());
    }
    // The context is the handle's number dressed as a pointer. It must not be dereferenced;
    // displayMessage turns it back into a number.
    driver->m_board = driver->m_library->api().create(&PluginBoardDriver::displayMessage,
                                                      reinterpret_cast<void*>(driver->m_handle));
    // Returning here destroys the driver, which removes its table entry and skips destroy because
    // there is no board.
    if (!driver->m_board)
        return nullptr;
    return driver;
}

PluginBoardDriver::PluginBoardDriver(std::shared_ptr<BoardDriverLibrary> library)
    : m_library(std::move(library))
{}

PluginBoardDriver::~PluginBoardDriver()
{
    // Done before taking the lock, because the library may send messages while it destroys the
    // board, and those need the mutex. m_library is released only after this body, so the code
    // being called is still loaded.
    if (m_board)
        m_library->api().destroy(m_board);
    // A message being posted now finishes first; any that comes later finds no driver.
    const std::lock_guard lock(g_driversMutex);
    g_drivers.erase(m_handle);
}

void PluginBoardDriver::displayMessage(void* context, const char* msg, const char* src)
{
    // Held through the post as well as the lookup, so the driver cannot finish its destructor
    // while its message queue is in use. An unknown handle is ignored, and null texts become empty
    // ones.
    const std::lock_guard lock(g_driversMutex);
    const auto found = g_drivers.find(reinterpret_cast<std::uintptr_t>(context));
    if (found != g_drivers.end())
        found->second->m_messages.post(msg ? msg : "", src ? src : "");
}

// Runs one library operation and translates its result. The callable is invoked before this
// returns, so the lambdas below may capture their arguments by reference.
template <class Call>
CallResult PluginBoardDriver::call(const char* operation, Call&& operationCall)
{
    // Zeroed first, so a library that reports a code without a description leaves an empty text,
    // and a failed SetLed then reads "SetLed failed".
    velmora_error error{};
    const std::int32_t code = operationCall(&error);
    if (code == 0)
        return CallResult::success();
    // The last byte is forced to zero because the library may have filled the whole array; without
    // it, building the string could read past the end.
    error.description[sizeof error.description - 1] = '\0';
    std::string description = error.description;
    if (description.empty())
        description = std::string(operation) + " failed";
    // The library's own code is passed on unchanged.
    return CallResult::failure(code, description);
}

CallResult PluginBoardDriver::OpenBoard(std::int32_t* status)
{
    // A library may write through a value pointer unchecked: none is handed a null one.
    if (!status)
        return failures::badAddress();
    return call("OpenBoard",
                [&](velmora_error* e) { return m_library->api().open_board(m_board, status, e); });
}

CallResult PluginBoardDriver::CloseBoard()
{
    return call("CloseBoard",
                [&](velmora_error* e) { return m_library->api().close_board(m_board, e); });
}

// The state goes to the library as given; judging its range is left to the library.
CallResult PluginBoardDriver::SetLed(std::int32_t state)
{
    return call("SetLed",
                [&](velmora_error* e) { return m_library->api().set_led(m_board, state, e); });
}

// The null test comes before the helper, so a bad pointer is reported without entering the
// library. The other calls that yield a value do the same.
CallResult PluginBoardDriver::GetLed(std::int32_t* state)
{
    if (!state)
        return failures::badAddress();
    return call("GetLed",
                [&](velmora_error* e) { return m_library->api().get_led(m_board, state, e); });
}

CallResult PluginBoardDriver::SetSevenSegDigit(std::int32_t digit, std::int32_t value)
{
    return call("SetSevenSegDigit", [&](velmora_error* e) {
        return m_library->api().set_seven_seg_digit(m_board, digit, value, e);
    });
}

CallResult PluginBoardDriver::GetSevenSegDigit(std::int32_t digit, std::int32_t* value)
{
    if (!value)
        return failures::badAddress();
    return call("GetSevenSegDigit", [&](velmora_error* e) {
        return m_library->api().get_seven_seg_digit(m_board, digit, value, e);
    });
}

CallResult PluginBoardDriver::GetDipSwitches(std::int32_t* bits)
{
    if (!bits)
        return failures::badAddress();
    return call("GetDipSwitches", [&](velmora_error* e) {
        return m_library->api().get_dip_switches(m_board, bits, e);
    });
}

CallResult PluginBoardDriver::GetUserButton(std::int32_t* state)
{
    if (!state)
        return failures::badAddress();
    return call("GetUserButton", [&](velmora_error* e) {
        return m_library->api().get_user_button(m_board, state, e);
    });
}

// Baud and mask are forwarded unchecked. The count or bits echoed are not returned here but
// through StopSerialLoopback.
CallResult PluginBoardDriver::StartSerialLoopback(std::int32_t baud, std::int32_t mask)
{
    return call("StartSerialLoopback", [&](velmora_error* e) {
        return m_library->api().start_serial_loopback(m_board, baud, mask, e);
    });
}

CallResult PluginBoardDriver::StopSerialLoopback(std::int32_t* echoed)
{
    if (!echoed)
        return failures::badAddress();
    return call("StopSerialLoopback", [&](velmora_error* e) {
        return m_library->api().stop_serial_loopback(m_board, echoed, e);
    });
}
