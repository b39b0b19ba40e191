// termios2 lives in the kernel headers, which clash with <termios.h>: kept in a file of its own.
#include "platform/serial/serial_port.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetArbitraryBaudRate(int fd, int bitsPerSecond)
{
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = unsigned(bitsPerSecond);
    t.c_ospeed = unsigned(bitsPerSecond);
    return ioctl(fd, TCSETS2, &t) == 0;
}
