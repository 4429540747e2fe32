/*
 * Keeps the card's registers, applies the bench faults as values are written or shown, and signals
 * changes. Plain setters go through update(), which stays silent when the value is the same.
 * Presence and pulling meet in setReach(), whether the pull comes from setFaults() or from the
 * clock in pullIfDue(), so the loopback stops and pulledOut goes out by one path.
 */
#include "components/virtual_board/model/board_model.h"

#include <array>

#include <algorithm>
#include <utility>

namespace virtualboard {

BoardModel::BoardModel(QObject* parent) : QObject(parent)
{
    connect(&m_uart, &BoardUart::loopbackChanged, this, &BoardModel::changed);
}

template <class T> void BoardModel::update(T& field, T value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void BoardModel::writeLed(std::int32_t state)
{
    // Nonzero states are all stored as 1, so writing 5 after 1 signals nothing.
    if (!m_faults.ledStuck)
        update(m_ledLatch, state == 0 ? 0 : 1);
}

std::int32_t BoardModel::digit(int index) const
{
    return index == 1 ? m_digits[1] : m_digits[0];
}

int BoardModel::shownSegments(int index) const
{
    // Segments a..g for 0..F, bit 0 = a.
    static constexpr std::array<int, 16> kGlyphs{0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                                                 0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};
    const std::int32_t value = digit(index);
    int lit = value < 0 || value > 15 ? 0 : kGlyphs[std::size_t(value)];
    // With segment 6 dark, an 8 (0x7F) shows as 0x3F, the glyph of 0; the stored digit stays 8.
    if (m_faults.segmentDark && index == m_faults.darkDigit)
        lit &= ~(1 << m_faults.darkSegment);
    return lit;
}

void BoardModel::writeDigit(int index, std::int32_t value)
{
    if (index != 0 && index != 1)
        return;
    // The bit is lost before the value is stored, so reading back lacks it too: 7 with bit 1
    // dropped is kept as 5. A digit written before the fault was set keeps its value.
    if (m_faults.digitDropsBit && index == m_faults.dropDigit)
        value &= ~(std::int32_t(1) << m_faults.dropBit);
    update(m_digits[std::size_t(index)], value);
}

void BoardModel::setButtonPressed(bool pressed)
{
    update(m_buttonPressed, pressed);
}

bool BoardModel::isSwitchOn(int number) const
{
    if (number < 1 || number > 8)
        return false;
    return (m_dipRegister & (1 << (number - 1))) == 0;
}

void BoardModel::setSwitchOn(int number, bool on)
{
    if (number < 1 || number > 8)
        return;
    // Switch 3 has bit 4; turning it ON takes the register from 0xFF to 0xFB.
    const std::int32_t bit = 1 << (number - 1);
    update(m_dipRegister, on ? (m_dipRegister & ~bit) : (m_dipRegister | bit));
}

void BoardModel::toggleSwitch(int number)
{
    setSwitchOn(number, !isSwitchOn(number));
}

void BoardModel::setPresent(bool present)
{
    // The pulled flag is passed on unchanged, so a pulled board stays unreachable even when made
    // present.
    setReach(present, m_faults.pulled);
}

void BoardModel::pullAt(std::function<double()> clock, double seconds)
{
    m_pullClock = std::move(clock);
    m_pullAt = seconds;
}

void BoardModel::pullIfDue()
{
    if (!m_pullClock || m_pullClock() < m_pullAt)
        return;
    setReach(m_present, true);
}

void BoardModel::setReach(bool present, bool pulled)
{
    // Pulled by hand or on time, a board is pulled once.
    if (pulled)
        m_pullClock = {};
    if (m_present == present && m_faults.pulled == pulled)
        return;
    // Taken before m_faults.pulled is overwritten; putting a board back gives false.
    const bool pulledNow = pulled && !m_faults.pulled;
    // Both fields are set before a signal goes out, including those of stopLoopback(), so slots
    // see the new state.
    m_present = present;
    m_faults.pulled = pulled;
    // A board without power has no UART left to loop.
    if (!isReachable())
        m_uart.stopLoopback();
    emit changed();
    if (pulledNow)
        emit pulledOut();
}

void BoardModel::setFaults(const BoardFaults& faults)
{
    BoardFaults next = faults;
    // The ranges keep the later shifts and digit comparisons valid: a dropBit of 9 becomes 3.
    next.dropDigit = std::clamp(next.dropDigit, 0, 1);
    next.dropBit = std::clamp(next.dropBit, 0, 3);
    next.darkDigit = std::clamp(next.darkDigit, 0, 1);
    next.darkSegment = std::clamp(next.darkSegment, 0, 6);
    // Pulling the board stops its UART and is announced: it goes through the slot's own path.
    next.pulled = m_faults.pulled;
    const bool othersChanged = next != m_faults;
    m_faults = next;
    // setReach() emits changed() itself, which also covers the other faults stored just above.
    if (faults.pulled != m_faults.pulled)
        setReach(m_present, faults.pulled);
    else if (othersChanged)
        emit changed();
}

} // namespace virtualboard
