/* A board driver library as a lab would build one, in C against the plug-in header: a board
 * held in memory. The tests steer it through the test_board_* functions, and a program's
 * process through the environment: TEST_BOARD_BLOCK_IN=set_led makes that operation never
 * return (creating the file TEST_BOARD_BLOCKED_FILE names, if any, once it is stuck),
 * TEST_BOARD_EXIT_IN=set_led makes it end the program with exit(0), both breaking the
 * contract as a faulty lab driver would. */
#include "contracts/board_driver_plugin.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The state of one instance; calloc in create() starts the digits and the echo count at zero. */
struct velmora_board
{
    velmora_display_message display_message;
    void* context;
    int32_t led;
    int32_t digits[2];
    int32_t echoed;
};

static int32_t g_present = 1;
static int32_t g_creatable = 1;
static int32_t g_buttons = 1;
static int32_t g_switches = 0xFF;
static int32_t g_fail_code = 0;
static int32_t g_message_from_thread = 0;
static char g_log[4096];

/* Appends the call and a semicolon. The 2 covers the semicolon and the terminator; an entry that
   would not fit is dropped whole. */
static void note(const char* call)
{
    if (strlen(g_log) + strlen(call) + 2 < sizeof g_log) {
        strcat(g_log, call);
        strcat(g_log, ";");
    }
}

/* The last instance destroyed: what its message callback and context were. */
static velmora_display_message g_late_display_message;
static void* g_late_context;

/* Misbehaves in the operation named by the environment, as described at the top. */
static void misbehave(const char* operation)
{
    const char* block = getenv("TEST_BOARD_BLOCK_IN");
    const char* quit = getenv("TEST_BOARD_EXIT_IN");
    if (quit && strcmp(quit, operation) == 0)
        exit(0);
    if (block && strcmp(block, operation) == 0) {
        const char* marker = getenv("TEST_BOARD_BLOCKED_FILE");
        if (marker) {
            FILE* file = fopen(marker, "w");
            if (file)
                fclose(file);
        }
        for (;;)
            pause();
    }
}

/* Ends most operations: returns 0 and leaves the error alone, or fills in the description and
   returns the code set by the test. */
static int32_t failing(velmora_error* error)
{
    if (g_fail_code == 0)
        return 0;
    snprintf(error->description, sizeof error->description, "The test library fails (%d)",
             (int)g_fail_code);
    return g_fail_code;
}

void test_board_set_creatable(int32_t creatable)
{
    g_creatable = creatable;
}
void test_board_set_present(int32_t present)
{
    g_present = present;
}
void test_board_set_button(int32_t state)
{
    g_buttons = state;
}
void test_board_set_switches(int32_t bits)
{
    g_switches = bits;
}
void test_board_fail_from_now(int32_t code)
{
    g_fail_code = code;
}
const char* test_board_log(void)
{
    return g_log;
}
/* The message of a board that is not there comes from a thread of the library's own, as a
 * driver's interrupt or worker thread would raise it. */
void test_board_raise_from_thread(int32_t from_thread)
{
    g_message_from_thread = from_thread;
}
/* Breaks the contract: a message to the instance destroyed last, after its destroy. */
void test_board_post_late_message(void)
{
    if (g_late_display_message)
        g_late_display_message(g_late_context, "A message after destroy.", "Lab driver");
}
void test_board_reset(void)
{
    g_message_from_thread = 0;
    g_present = 1;
    g_creatable = 1;
    g_buttons = 1;
    g_switches = 0xFF;
    g_fail_code = 0;
    g_log[0] = '\0';
}

static velmora_board* create(velmora_display_message display_message, void* context)
{
    /* Refuses before the note, so a failed creation leaves no trace in the log. */
    if (!g_creatable)
        return NULL;
    velmora_board* board = calloc(1, sizeof *board);
    if (!board)
        return NULL;
    board->display_message = display_message;
    board->context = context;
    /* A new board's LED reads 1 until it is set. */
    board->led = 1;
    note("create");
    return board;
}

static void destroy(velmora_board* board)
{
    note("destroy");
    g_late_display_message = board->display_message;
    g_late_context = board->context;
    free(board);
}

static void* raise_no_card(void* board_pointer)
{
    velmora_board* board = board_pointer;
    board->display_message(board->context, "No card answers on the lab's bus.", "Lab driver");
    return NULL;
}

static int32_t open_board(velmora_board* board, int32_t* status, velmora_error* error)
{
    misbehave("open_board");
    note("open_board");
    if (g_present) {
        *status = 1;
    } else {
        *status = 0;
        pthread_t thread;
        if (g_message_from_thread && pthread_create(&thread, NULL, raise_no_card, board) == 0)
            pthread_join(thread, NULL);
        else
            raise_no_card(board);
    }
    return failing(error);
}

static int32_t close_board(velmora_board* board, velmora_error* error)
{
    misbehave("close_board");
    (void)board;
    note("close_board");
    return failing(error);
}

/* A program's tests have no way to call test_board_* in it: TEST_BOARD_LED_STUCK=1 keeps
 * the LED where it starts, dark, whatever is written. */
static int led_stuck(void)
{
    const char* stuck = getenv("TEST_BOARD_LED_STUCK");
    return stuck && strcmp(stuck, "1") == 0;
}

static int32_t set_led(velmora_board* board, int32_t state, velmora_error* error)
{
    misbehave("set_led");
    note("set_led");
    if (!led_stuck())
        board->led = state;
    return failing(error);
}

static int32_t get_led(velmora_board* board, int32_t* state, velmora_error* error)
{
    misbehave("get_led");
    *state = board->led;
    return failing(error);
}

static int32_t set_seven_seg_digit(velmora_board* board, int32_t digit, int32_t value,
                                   velmora_error* error)
{
    misbehave("set_seven_seg_digit");
    if (digit < 0 || digit > 1) {
        snprintf(error->description, sizeof error->description,
                 "Invalid argument: digit %d (the display has digits 0 and 1)", (int)digit);
        return 22;
    }
    if (value < 0 || value > 15) {
        snprintf(error->description, sizeof error->description,
                 "Invalid argument: value %d (a digit shows 0 to 15)", (int)value);
        return 22;
    }
    board->digits[digit] = value;
    return failing(error);
}

static int32_t get_seven_seg_digit(velmora_board* board, int32_t digit, int32_t* value,
                                   velmora_error* error)
{
    misbehave("get_seven_seg_digit");
    if (digit < 0 || digit > 1) {
        snprintf(error->description, sizeof error->description,
                 "Invalid argument: digit %d (the display has digits 0 and 1)", (int)digit);
        return 22;
    }
    *value = board->digits[digit];
    return failing(error);
}

static int32_t get_dip_switches(velmora_board* board, int32_t* bits, velmora_error* error)
{
    misbehave("get_dip_switches");
    (void)board;
    *bits = g_switches;
    return failing(error);
}

static int32_t get_user_button(velmora_board* board, int32_t* state, velmora_error* error)
{
    misbehave("get_user_button");
    (void)board;
    *state = g_buttons;
    return failing(error);
}

static int32_t start_serial_loopback(velmora_board* board, int32_t baud, int32_t mask,
                                     velmora_error* error)
{
    misbehave("start_serial_loopback");
    char call[64];
    snprintf(call, sizeof call, "start_serial_loopback(%d,%d)", (int)baud, (int)mask);
    note(call);
    board->echoed = 256;
    return failing(error);
}

static int32_t stop_serial_loopback(velmora_board* board, int32_t* echoed, velmora_error* error)
{
    misbehave("stop_serial_loopback");
    note("stop_serial_loopback");
    *echoed = board->echoed;
    return failing(error);
}

/* Filled by position, so the order must match the structure in the header. */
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
