#pragma once
// The remote-switch port: a serial port together with the one lock that every use of it takes.
#include "platform/serial/serial_lock.h"
#include "platform/serial/serial_port.h"

#include <QString>
#include <functional>

// Key writes may come from any thread; opening, closing and new settings come from the owner's
// thread only (the window's), which is also the one thread that reads settings() and connected()
// without the lock. A close and a reconfiguration that closes the port send the web writes still
// waiting away first, so the owner waits at most for the write under way. Failures throw the
// port's PlatformError.
class RemoteSwitchPort {
public:
    RemoteSwitchPort() = default;
    RemoteSwitchPort(const RemoteSwitchPort &) = delete;
    RemoteSwitchPort &operator=(const RemoteSwitchPort &) = delete;

    // ---- owner's thread ----
    const SerialSettings &settings() const { return m_port.settings(); }
    bool connected() const { return m_port.connected(); }
    // As SerialPort::setSettings; a new name for an open port sends the waiting writes away.
    void setSettings(const SerialSettings &settings);
    void open();
    void close(); // waits for the write under way; queued writes give up
    // Run on the owner's thread after every open and after every close of an open port. Set them
    // before the port is used.
    void setEvents(std::function<void()> afterOpen, std::function<void()> afterClose);

    // ---- any thread ----
    // The owner's key write (the Test button), ahead of queued writes. An empty key sends nothing
    // and succeeds whether the port is open or not; otherwise the key's characters go out one byte
    // each in Windows-1252, without terminator: "Port Not Open", "WriteFile function failed
    // (Error: %d)", or the refusal text for a character the code page cannot hold (nothing sent).
    void writeKey(const QString &key);
    // A web request's key write: it queues for its turn, and returns false without writing when
    // the queue is called off or giveUp() becomes true while it waits. Throws as writeKey.
    bool writeQueuedKey(const QString &key, const std::function<bool()> &giveUp = {});
    // Every write waiting now gives up (a server stop); later ones queue as usual.
    void callOffQueue() { m_lock.callOffQueue(); }
    int queuedWrites() const { return m_lock.queuedWrites(); }

private:
    SerialPort m_port;
    SerialPortLock m_lock;
};
