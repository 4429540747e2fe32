/* A board driver library for scripted runs started as processes: a good board in memory,
 * but for what VELMORA_SCRIPTED_BOARD names:
 *   not-created        create gives no board
 *   open-fails         OpenBoard fails
 *   absent             OpenBoard finds no board
 *   close-fails        CloseBoard fails
 *   signal-in-set-led  the first SetLed raises SIGTERM inside the call (a signal that comes
 *                      while a board call is on the stack, whatever the machine's speed)
 *   wait-for-reader-gone  the second SetLed returns only once standard output, a pipe, has
 *                      no reader left (or after a minute): the run goes on past `| head -1`
 *   tell-display-started  the first SetSevenSegDigit says so on standard error, so that a
 *                      test can signal the program inside the display test's waits */
#include "contracts/board_driver_plugin.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct velmora_board
{
    velmora_display_message display_message;
    void* context;
    int32_t led;
    int32_t digits[2];
    int32_t echoed;
    int32_t signalled;
    int32_t ledsSet;
    int32_t digitsSet;
};

static int steered(const char* what)
{
    const char* given = getenv("VELMORA_SCRIPTED_BOARD");
    return given && strcmp(given, what) == 0;
}

static int32_t fail(velmora_error* error, int32_t code, const char* text)
{
    snprintf(error->description, sizeof error->description, "%s", text);
    return code;
}

/* A pipe's write end reports POLLERR once its reader has gone; nothing is asked for, so the
 * wait sleeps in poll until then. */
static void waitForReaderGone(void)
{
    struct pollfd out = {1, 0, 0};
    for (int tries = 0; tries < 600; ++tries) {
        if (poll(&out, 1, 100) > 0 && (out.revents & (POLLERR | POLLNVAL)))
            return;
    }
}

static velmora_board* create(velmora_display_message display_message, void* context)
{
    if (steered("not-created"))
        return NULL;
    velmora_board* board = calloc(1, sizeof *board);
    if (!board)
        return NULL;
    board->display_message = display_message;
    board->context = context;
    return board;
}

static void destroy(velmora_board* board)
{
    free(board);
}

static int32_t open_board(velmora_board* board, int32_t* status, velmora_error* error)
{
    if (steered("open-fails"))
        return fail(error, 6, "The lab's bus does not answer");
    *status = steered("absent") ? 0 : 1;
    if (*status == 0)
        board->display_message(board->context, "No card answers on the lab's bus.", "Lab driver");
    return 0;
}

static int32_t close_board(velmora_board* board, velmora_error* error)
{
    (void)board;
    if (steered("close-fails"))
        return fail(error, 5, "The card did not let go of the bus");
    return 0;
}

static int32_t set_led(velmora_board* board, int32_t state, velmora_error* error)
{
    (void)error;
    board->led = state;
    if (steered("wait-for-reader-gone") && ++board->ledsSet == 2)
        waitForReaderGone();
    if (steered("signal-in-set-led") && !board->signalled) {
        board->signalled = 1;
        raise(SIGTERM);
    }
    return 0;
}

static int32_t get_led(velmora_board* board, int32_t* state, velmora_error* error)
{
    (void)error;
    *state = board->led;
    return 0;
}

static int32_t set_seven_seg_digit(velmora_board* board, int32_t digit, int32_t value,
                                   velmora_error* error)
{
    if (digit < 0 || digit > 1)
        return fail(error, 22, "no such digit");
    board->digits[digit] = value;
    if (steered("tell-display-started") && ++board->digitsSet == 1) {
        fputs("scripted board: the display test set its first digit\n", stderr);
        fflush(stderr);
    }
    return 0;
}

static int32_t get_seven_seg_digit(velmora_board* board, int32_t digit, int32_t* value,
                                   velmora_error* error)
{
    if (digit < 0 || digit > 1)
        return fail(error, 22, "no such digit");
    *value = board->digits[digit];
    return 0;
}

static int32_t get_dip_switches(velmora_board* board, int32_t* bits, velmora_error* error)
{
    (void)board;
    (void)error;
    *bits = 0xFF;
    return 0;
}

static int32_t get_user_button(velmora_board* board, int32_t* state, velmora_error* error)
{
    (void)board;
    (void)error;
    *state = 1;
    return 0;
}

static int32_t start_serial_loopback(velmora_board* board, int32_t baud, int32_t mask,
                                     velmora_error* error)
{
    (void)baud;
    (void)mask;
    (void)error;
    board->echoed = 256;
    return 0;
}

static int32_t stop_serial_loopback(velmora_board* board, int32_t* echoed, velmora_error* error)
{
    (void)error;
    *echoed = board->echoed;
    return 0;
}

static const velmora_board_operations g_driver = {
    VELMORA_BOARD_DRIVER_INTERFACE_VERSION,
    create,
    destroy,
    open_board,
    close_board,
    set_led,
    get_led,
    set_seven_seg_digit,
    get_seven_seg_digit,
    get_dip_switches,
    get_user_button,
    start_serial_loopback,
    stop_serial_loopback,
};

const velmora_board_operations* velmora_board_driver(void)
{
    return &g_driver;
}
