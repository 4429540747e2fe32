/*
 * Holds the state of a simulated board and emits changed() when a stored value differs from the
 * old one. Single values go through update(), while presence and pulling go through setReach(),
 * which can also end the UART loopback. LED and digit writes meet the injected faults before they
 * are stored.
 */
#include "board_model.h"

#include <algorithm>

namespace virtualboard {

BoardModel::BoardModel(QObject* parent) : QObject(parent)
{
    connect(&m_uart, &BoardUart::loopbackChanged, this, &BoardModel::changed);
}

// The field is set before the signal, so slots read the new value. An equal value stays silent.
template <class T> void BoardModel::update(T& field, T value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void BoardModel::writeLed(std::int32_t state)
{
    // A write dropped here is not replayed once the fault clears.
    if (!m_ledStuck)
        update(m_ledLatch, state == 0 ? 0 : 1);
}

std::int32_t BoardModel::digit(int index) const
{
    return index == 1 ? m_digits[1] : m_digits[0];
}

void BoardModel::writeDigit(int index, std::int32_t value)
{
    if (index != 0 && index != 1)
        return;
    // The bit is lost in the stored value itself: with m_dropBit at 2, writing 7 stores 3.
    if (m_digitDropsBit && index == m_dropDigit)
        value &= ~(std::int32_t(1) << m_dropBit);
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
    // A cleared bit means on: register 0xFB has switch 3 on.
    return (m_dipRegister & (1 << (number - 1))) == 0;
}

void BoardModel::setSwitchOn(int number, bool on)
{
    if (number < 1 || number > 8)
        return;
    const std::int32_t bit = 1 << (number - 1);
    update(m_dipRegister, on ? (m_dipRegister & ~bit) : (m_dipRegister | bit));
}

void BoardModel::toggleSwitch(int number)
{
    setSwitchOn(number, !isSwitchOn(number));
}

void BoardModel::setPresent(bool present)
{
    setReach(present, m_pulled);
}

void BoardModel::setPulled(bool pulled)
{
    setReach(m_present, pulled);
}

void BoardModel::setReach(bool present, bool pulled)
{
    if (m_present == present && m_pulled == pulled)
        return;
    // Must be worked out before m_pulled is overwritten, so that pulledOut() marks only the step
    // from in to out.
    const bool pulledNow = pulled && !m_pulled;
    m_present = present;
    m_pulled = pulled;
    // A board without power has no UART left to loop.
    if (!isReachable())
        m_uart.stopLoopback();
    emit changed();
    if (pulledNow)
        emit pulledOut();
}

void BoardModel::setLedStuck(bool stuck)
{
    update(m_ledStuck, stuck);
}

void BoardModel::setDigitDropsBit(bool drops)
{
    update(m_digitDropsBit, drops);
}

void BoardModel::setDropDigit(int digit)
{
    update(m_dropDigit, std::clamp(digit, 0, 1));
}

void BoardModel::setDropBit(int bit)
{
    update(m_dropBit, std::clamp(bit, 0, 3));
}

void BoardModel::setLineFault(LineFault fault)
{
    update(m_lineFault, fault);
}

void BoardModel::setLoopbackNeverStarts(bool never)
{
    update(m_loopbackNeverStarts, never);
}

} // namespace virtualboard
