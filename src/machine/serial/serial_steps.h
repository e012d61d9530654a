#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "machine/serial/serial.h"

namespace torlen {

// The ports found under a tty class folder (/sys/class/tty): entries with a
// `device` link, ttyS ones only when TIOCGSERIAL on devFolder/name names a
// real UART. `device` is the name in byIdFolder that leads to the port, else
// the driver's name. Sorted naturally, equal names in listed order.
std::vector<SerialPortEntry> listSerialPortsIn(const std::filesystem::path& ttyClassFolder,
                                               const std::filesystem::path& devFolder,
                                               const std::filesystem::path& byIdFolder);
// The folders listSerialPorts reads (/sys/class/tty, /dev and /dev/serial/by-id unless set):
// a test lists a tree of its own.
void setSerialPortFolders(const std::filesystem::path& ttyClassFolder,
                          const std::filesystem::path& devFolder,
                          const std::filesystem::path& byIdFolder);

// Natural order of port names: letters without case, runs of digits by value
// (COM2 before COM10; com3 and COM3 are equal).
bool naturalPortLess(std::string_view a, std::string_view b);

}  // namespace torlen
