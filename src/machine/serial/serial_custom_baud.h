#pragma once

namespace torlen {

// Sets a rate that has no B constant (250000) through termios2 with BOTHER,
// keeping the other settings of the tty; false with errno set on failure.
// A file of its own: <asm/termbits.h> clashes with <termios.h>.
bool setCustomBaud(int fd, int baud);

}  // namespace torlen
