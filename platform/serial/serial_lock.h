#pragma once
// The lock that every use of the remote-switch port takes.
#include <condition_variable>
#include <functional>
#include <mutex>

// Key writes from web requests queue for it one after another; the owner's own uses (Test, open,
// close, new settings) go before every queued write, so the window waits at most for the write
// under way. Calling the queue off (a close, a server stop) sends every waiting write away
// without its turn.
class SerialPortLock {
public:
    // The owner's turn, ahead of queued writes (BasicLockable, for std::lock_guard).
    void lock();
    void unlock();

    // A queued write's turn. False, without the lock, when the queue was called off while it
    // waited or giveUp() is true (it is asked under the lock, at the start and at every wake-up).
    bool lockQueued(const std::function<bool()> &giveUp = {});

    // Every write waiting now gives up; later ones queue as usual. Wakes the writers, so a
    // condition that giveUp looks at can be set just before.
    void callOffQueue();

    int queuedWrites() const; // writes waiting for their turn

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_turn;
    bool m_held = false;
    int m_ownerWaiting = 0;
    int m_queued = 0;
    unsigned m_calledOff = 0; // counts the calls of callOffQueue
};
