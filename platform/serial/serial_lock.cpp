/*
 * Guards the port with a mutex, a condition variable and a held flag. Owners waiting are counted,
 * and the queued predicate stays false while that count is nonzero. callOffQueue advances a
 * counter that each queued writer compares with the value it saw on entry.
 */
#include "platform/serial/serial_lock.h"

void SerialPortLock::lock()
{
    std::unique_lock lk(m_mutex);
    ++m_ownerWaiting;
    m_turn.wait(lk, [this] { return !m_held; });
    --m_ownerWaiting;
    m_held = true;
}

void SerialPortLock::unlock()
{
    {
        std::lock_guard lk(m_mutex);
        m_held = false;
    }
    // Owners and queued writers wait on the same condition variable, so all of them are woken and
    // each rechecks its own condition.
    m_turn.notify_all();
}

bool SerialPortLock::lockQueued(const std::function<bool()> &giveUp)
{
    std::unique_lock lk(m_mutex);
    // Only call-offs made after this writer joined count against it.
    const unsigned calledOff = m_calledOff;
    ++m_queued;
    bool given = false;
    m_turn.wait(lk, [&] {
        given = m_calledOff != calledOff || (giveUp && giveUp());
        return given || (!m_held && m_ownerWaiting == 0);
    });
    --m_queued;
    if (given)
        return false;
    m_held = true;
    return true;
}

void SerialPortLock::callOffQueue()
{
    {
        std::lock_guard lk(m_mutex);
        ++m_calledOff;
    }
    m_turn.notify_all();
}

int SerialPortLock::queuedWrites() const
{
    std::lock_guard lk(m_mutex);
    return m_queued;
}
