/*
 * Opens a terminal device, claims it for this process alone, writes bytes to it with a time limit,
 * and releases it again. open checks and locks the descriptor, then configure turns the settings
 * record into termios flags, a baud rate and modem lines. write sends without blocking, polling
 * until the time limit is spent, and then waits for the driver's queue to drain. closeFd discards
 * output still queued so that closing cannot stall. The callbacks run only on a successful open
 * and on a close of an open port.
 */
#include "platform/serial/serial_port.h"

#include "platform/core/error.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// For example, ("Unable to open com port", 2) gives "Unable to open com port (Error: 2)".
QString errorText(const char *what, int code)
{
    return QStringLiteral("%1 (Error: %2)").arg(QLatin1String(what)).arg(code);
}

struct StdRate {
    int bps;
    speed_t code;
};
const StdRate kStdRates[] = {{50, B50},         {75, B75},         {110, B110},         {134, B134},
                             {150, B150},       {200, B200},       {300, B300},         {600, B600},
                             {1200, B1200},     {1800, B1800},     {2400, B2400},       {4800, B4800},
                             {9600, B9600},     {19200, B19200},   {38400, B38400},     {57600, B57600},
                             {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
                             {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}};

const StdRate *exactRate(int bps)
{
    for (const StdRate &r : kStdRates)
        if (r.bps == bps)
            return &r;
    return nullptr;
}

// The closest rate by absolute difference wins, and the earlier entry wins a tie. For example,
// 100000 gives 115200, which is 15200 away, rather than 57600, which is 42400 away.
const StdRate &nearestRate(int bps)
{
    const StdRate *best = &kStdRates[0];
    for (const StdRate &r : kStdRates)
        if (std::abs(qint64(r.bps) - bps) < std::abs(qint64(best->bps) - bps))
            best = &r;
    return *best;
}

} // namespace

SerialPort::~SerialPort()
{
    // The callbacks are cleared first so that destruction runs neither of them.
    onAfterOpen = nullptr;
    onAfterClose = nullptr;
    closeFd();
}

void SerialPort::setSettings(const SerialSettings &settings)
{
    // When the port is open and keeps its name, the new settings are applied in place. A failure
    // there closes the port, runs onAfterClose and rethrows. When the reopen itself fails, the
    // port stays closed.
    const bool reopen = connected() && settings.port != m_settings.port;
    if (reopen)
        close();
    m_settings = settings;
    if (reopen) {
        open();
    } else if (connected()) {
        try {
            configure();
        } catch (...) {
            close();
            throw;
        }
    }
}

void SerialPort::open()
{
    if (connected())
        return;
    const QByteArray path = SerialDevicePath(m_settings.port).toLocal8Bit();
    // O_NONBLOCK makes open return without waiting for the line and makes write return EAGAIN when
    // the driver is full. An empty device path is reported as ENOENT.
    const int fd = path.isEmpty() ? -1 : ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw PlatformError(errorText("Unable to open com port", path.isEmpty() ? ENOENT : errno));
    // Another holder of the device: TIOCEXCL stops other opens by ordinary users, the lock also root.
    int code = 0;
    // The checks run in order, and the first failure's code is reported. A lock held elsewhere
    // becomes EBUSY.
    if (!isatty(fd))
        code = ENOTTY;
    else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        code = errno == EWOULDBLOCK ? EBUSY : errno;
    else if (ioctl(fd, TIOCEXCL) != 0)
        code = errno;
    if (code != 0) {
        ::close(fd);
        throw PlatformError(errorText("Unable to open com port", code));
    }
    m_fd = fd;
    // A configure failure releases the device with closeFd, so onAfterClose does not run for a
    // port that never counted as open.
    try {
        configure();
    } catch (...) {
        closeFd();
        throw;
    }
    if (onAfterOpen)
        onAfterOpen();
}

void SerialPort::close()
{
    if (!connected())
        return;
    // The descriptor is released before the callback, so the callback sees connected() as false.
    closeFd();
    if (onAfterClose)
        onAfterClose();
}

void SerialPort::closeFd()
{
    if (m_fd < 0)
        return;
    // Bytes still queued after their write's time limit would make close() wait for the line.
    int queued = 0;
    if (ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0)
        tcflush(m_fd, TCOFLUSH);
    // This ioctl drops exclusive mode, and closing the descriptor releases the flock.
    ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

void SerialPort::configure()
{
    const SerialSettings &s = m_settings;
    termios t{};
    if (tcgetattr(m_fd, &t) != 0)
        throw PlatformError(errorText("Unable to set com state", errno));
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // Size, stop bits, parity and hardware flow are cleared, so only the current record's choices
    // remain.
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // int(s.dataBits) selects from the table: 0 gives CS5 and 3 gives CS8.
    t.c_cflag |= sizes[int(s.dataBits)];
    if (s.stopBits != StopBits::One)
        t.c_cflag |= CSTOPB; // 1.5 stop bits do not exist here: 2
    switch (s.parity) {
    case Parity::None: break;
    case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: t.c_cflag |= PARENB; break;
    case Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
    }
    if (s.flow.outCtsFlow || s.flow.controlRts == RtsControl::Handshake)
        t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.flow.xonXoffOut)
        t.c_iflag |= IXON;
    if (s.flow.xonXoffIn)
        t.c_iflag |= IXOFF;
    // With VMIN and VTIME at 0, any read returns at once.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    const int bps = s.bitsPerSecond();
    if (bps <= 0)
        throw PlatformError(errorText("Unable to set com state", EINVAL));
    // 9600 is in the table and is set directly. 250000 is not: its nearest standard rate, 230400,
    // is set first, and termios2 then asks for 250000.
    const StdRate *std = exactRate(bps);
    const speed_t code = std ? std->code : nearestRate(bps).code;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    if (tcsetattr(m_fd, TCSANOW, &t) != 0)
        throw PlatformError(errorText("Unable to set com state", errno));
    if (!std)
        SetArbitraryBaudRate(m_fd, bps); // drivers that refuse it keep the nearest standard rate

    // Modem lines: held on or off as the flags say (a pseudo terminal has none; that is no error).
    int set = 0, clear = 0;
    // Only Enable and Disable change a modem line. Any other value leaves the line as it was.
    if (s.flow.controlDtr == DtrControl::Enable)
        set |= TIOCM_DTR;
    else if (s.flow.controlDtr == DtrControl::Disable)
        clear |= TIOCM_DTR;
    if (s.flow.controlRts == RtsControl::Enable)
        set |= TIOCM_RTS;
    else if (s.flow.controlRts == RtsControl::Disable)
        clear |= TIOCM_RTS;
    if (set)
        ioctl(m_fd, TIOCMBIS, &set);
    if (clear)
        ioctl(m_fd, TIOCMBIC, &clear);
}

void SerialPort::write(const QByteArray &bytes)
{
    if (!connected())
        throw PlatformError(QStringLiteral("Port Not Open"));
    QElapsedTimer clock;
    clock.start();
    // For example, 3 bytes get 1000 + 300 = 1300 ms, shared by the send loop and the drain loop.
    const qint64 limit = writeTimeLimitMs(bytes.size());
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN, or a write of 0 bytes, means the driver is full. The loop then polls for room
        // within the time left.
        if (n < 0 && errno != EAGAIN)
            throw PlatformError(errorText("WriteFile function failed", errno));
        const qint64 left = limit - clock.elapsed();
        // When time runs out, any bytes not yet written are dropped without an error.
        if (left <= 0)
            return;
        pollfd p{m_fd, POLLOUT, 0};
        if (poll(&p, 1, int(left)) < 0 && errno != EINTR)
            throw PlatformError(errorText("WriteFile function failed", errno));
    }
    // Wait for the bytes to leave the driver, within what is left of the limit.
    for (;;) {
        int queued = 0;
        // The queue is checked once per millisecond. An ioctl failure, an empty queue or the end
        // of the time limit each ends the wait.
        if (ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued <= 0 || clock.elapsed() >= limit)
            return;
        usleep(1000);
    }
}
