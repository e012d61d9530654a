/*
 * Sets a numeric baud rate by reading the tty's termios2 settings, replacing the rate and writing
 * them back; BOTHER makes the kernel use the speed fields.
 */
#include "machine/serial/serial_custom_baud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace torlen {

bool setCustomBaud(int fd, int baud) {
  struct termios2 tio;
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~CBAUD;
  tio.c_cflag |= BOTHER;
  tio.c_ispeed = static_cast<speed_t>(baud);
  tio.c_ospeed = static_cast<speed_t>(baud);
  return ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace torlen
