/* A board driver in a shared library of its own, for a card reached some other way than
 * through its sysfs resource files (a kernel driver's own interface, say). VelmoraTestApp
 * loads it with --board-driver LIBRARY.so and calls it as it calls any board driver.
 *
 * Plain C, so a library can be built with any compiler. Values are the board driver's own:
 * 0 = LED lit, 0 = button pressed, a clear DIP bit = switch ON, a digit reads back what was
 * written to it. Every call is made on the program's GUI thread.
 */
#ifndef VELMORA_BOARD_DRIVER_PLUGIN_H
#define VELMORA_BOARD_DRIVER_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface. A library built against another version is refused. */
#define VELMORA_BOARD_DRIVER_INTERFACE_VERSION 1

/* The one symbol a library exports: a function that yields its table of operations. */
#define VELMORA_BOARD_DRIVER_ENTRY "velmora_board_driver"

/* One instance of the library's driver, its own to define. */
typedef struct velmora_board velmora_board;

/* Why a call failed, filled in by the library: a NUL-terminated description. */
typedef struct velmora_error
{
    char description[256];
} velmora_error;

/* DisplayMessage: msg and src, both NUL-terminated UTF-8. It may be called from any thread,
 * during a call or at any time between create and destroy; the program shows it on its GUI
 * thread once the call in progress has returned. */
typedef void (*velmora_display_message)(void* context, const char* msg, const char* src);

/* Every operation returns 0 when the call itself succeeded; any other value is the failed
 * call's error code, with its description in *error. Values come back through the pointers
 * given. */
typedef struct velmora_board_operations
{
    /* VELMORA_BOARD_DRIVER_INTERFACE_VERSION: the rest of the table is read only when it
     * matches. */
    uint32_t interface_version;

    /* An instance, or NULL when none can be made. display_message and context stay valid
     * until destroy. */
    velmora_board* (*create)(velmora_display_message display_message, void* context);
    void (*destroy)(velmora_board* board);

    /* Yields 1 when the board opened; anything else means no board. */
    int32_t (*open_board)(velmora_board* board, int32_t* status, velmora_error* error);
    int32_t (*close_board)(velmora_board* board, velmora_error* error);
    /* 0 lights the LED, 1 darkens it. */
    int32_t (*set_led)(velmora_board* board, int32_t state, velmora_error* error);
    /* 0 = lit, any other value = dark. */
    int32_t (*get_led)(velmora_board* board, int32_t* state, velmora_error* error);
    /* Digit 0 (left) or 1 (right), value 0 to 15. */
    int32_t (*set_seven_seg_digit)(velmora_board* board, int32_t digit, int32_t value,
                                   velmora_error* error);
    /* The value last written to that digit. */
    int32_t (*get_seven_seg_digit)(velmora_board* board, int32_t digit, int32_t* value,
                                   velmora_error* error);
    /* Bit n-1 is switch n; a clear bit means ON. */
    int32_t (*get_dip_switches)(velmora_board* board, int32_t* bits, velmora_error* error);
    /* 0 = pressed, 1 = released. */
    int32_t (*get_user_button)(velmora_board* board, int32_t* state, velmora_error* error);
    /* 9600, 28800 or 115200; mask is 255. The board echoes every byte until stopped. */
    int32_t (*start_serial_loopback)(velmora_board* board, int32_t baud, int32_t mask,
                                     velmora_error* error);
    /* Ends the echo; yields the number of bytes echoed (or 0). */
    int32_t (*stop_serial_loopback)(velmora_board* board, int32_t* echoed, velmora_error* error);
} velmora_board_operations;

/* The type of the entry function. */
typedef const velmora_board_operations* (*velmora_board_driver_entry)(void);

#ifdef __cplusplus
}
#endif

#endif
