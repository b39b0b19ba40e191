#pragma once
#include "platform/serial/serial_settings.h"

#include <QByteArray>
#include <QString>
#include <functional>

// A write-only serial port on termios. The port takes its device for itself alone (TIOCEXCL and an
// advisory flock, which also holds against root) and applies the line settings and flow control of
// its settings record. Not thread-safe on its own: RemoteSwitchPort puts it behind its lock.
// Failures throw PlatformError with the port's message.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort(); // closes without running the callbacks
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    const SerialSettings &settings() const { return m_settings; }
    // Applies a new record. While open the line settings change at once, and a new port name closes
    // the port and opens it again under that name; a failure leaves the port closed and throws.
    void setSettings(const SerialSettings &settings);

    // "Unable to open com port (Error: %d)" when the device cannot be had (missing, held by another,
    // no terminal); "Unable to set com state (Error: %d)" when it rejects the line settings.
    void open();
    void close();
    bool connected() const { return m_fd >= 0; }

    // Sends the bytes, waiting at most 1000 ms + 100 ms per byte until they have left; running out
    // of time ends the wait without an error. "Port Not Open" when closed;
    // "WriteFile function failed (Error: %d)" when the system refuses the write.
    void write(const QByteArray &bytes);
    static int writeTimeLimitMs(qsizetype bytes) { return 1000 + 100 * int(bytes); }

    // Run after every open and after every close of an open port.
    std::function<void()> onAfterOpen;
    std::function<void()> onAfterClose;

private:
    void configure(); // applies m_settings to the open device
    void closeFd();

    SerialSettings m_settings;
    int m_fd = -1;
};

// Custom rates: sets an arbitrary rate through termios2; false (errno set) when the driver refuses.
bool SetArbitraryBaudRate(int fd, int bitsPerSecond);
