#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "serial/custom_baud_rate.h"

extern "C" int ioctl(int fd, unsigned long request, ...);

bool setCustomBaudRate(int fd, int rate)
{
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~CBAUD;
    t.c_cflag |= BOTHER;
    t.c_cflag &= ~(CBAUD << IBSHIFT);  // input rate follows the output rate
    t.c_ispeed = static_cast<speed_t>(rate);
    t.c_ospeed = static_cast<speed_t>(rate);
    if (ioctl(fd, TCSETS2, &t) != 0) return false;
    int actual = 0;
    if (!getCustomBaudRate(fd, &actual)) return false;
    // A UART's divider rarely hits the rate exactly; more than 2% off is a refusal.
    const long long diff = static_cast<long long>(actual) - rate;
    return (diff < 0 ? -diff : diff) * 50 <= rate;
}

bool getCustomBaudRate(int fd, int *rate)
{
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    *rate = static_cast<int>(t.c_ospeed);
    return true;
}
