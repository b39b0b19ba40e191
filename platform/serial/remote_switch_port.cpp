/*
 * Puts every use of the serial port behind one SerialPortLock. Owner operations take it through
 * lock(), which goes ahead of any queued writer, while web writes wait in lockQueued. Keys are
 * converted to bytes before any locking, so a refused character throws without waiting.
 */
#include "platform/serial/remote_switch_port.h"

#include "platform/core/error.h"
#include "platform/serial/code_page_1252.h"

#include <mutex>
#include <optional>
#include <utility>

namespace {

QByteArray keyBytes(const QString &key)
{
    QString refused;
    const std::optional<QByteArray> bytes = ToWindows1252(key, &refused);
    if (!bytes)
        throw PlatformError(KeyCharacterRefusedText(refused));
    return *bytes;
}

} // namespace

void RemoteSwitchPort::setSettings(const SerialSettings &settings)
{
    // The queue is called off before the lock is taken, so waiting web writes leave instead of
    // queueing ahead of a port that is about to close. This happens only when
    // SerialPort::setSettings would reopen the port.
    if (m_port.connected() && settings.port != m_port.settings().port)
        m_lock.callOffQueue(); // the port closes for the new name
    std::lock_guard<SerialPortLock> guard(m_lock);
    m_port.setSettings(settings);
}

void RemoteSwitchPort::open()
{
    std::lock_guard<SerialPortLock> guard(m_lock);
    m_port.open();
}

void RemoteSwitchPort::close()
{
    if (m_port.connected())
        m_lock.callOffQueue();
    std::lock_guard<SerialPortLock> guard(m_lock);
    m_port.close();
}

void RemoteSwitchPort::setEvents(std::function<void()> afterOpen, std::function<void()> afterClose)
{
    std::lock_guard<SerialPortLock> guard(m_lock);
    m_port.onAfterOpen = std::move(afterOpen);
    m_port.onAfterClose = std::move(afterClose);
}

void RemoteSwitchPort::writeKey(const QString &key)
{
    // Conversion runs outside the lock, so a refused key throws at once without holding the port.
    const QByteArray bytes = keyBytes(key);
    // An empty key returns before any lock or port check, so it succeeds whether the port is open
    // or closed.
    if (bytes.isEmpty())
        return;
    std::lock_guard<SerialPortLock> guard(m_lock);
    m_port.write(bytes);
}

bool RemoteSwitchPort::writeQueuedKey(const QString &key, const std::function<bool()> &giveUp)
{
    const QByteArray bytes = keyBytes(key);
    if (bytes.isEmpty())
        return true;
    if (!m_lock.lockQueued(giveUp))
        return false;
    // lockQueued already holds the lock. adopt_lock lets the guard release it, also when write
    // throws.
    std::lock_guard<SerialPortLock> guard(m_lock, std::adopt_lock);
    m_port.write(bytes);
    return true;
}
