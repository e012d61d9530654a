#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/serial/serial.h"

namespace torlen {

// The tty side of a serial transport (handle = its file descriptor).
std::string readSerialPort(const TransportPtr& transport, std::int64_t waitMs,
                           std::int64_t maxBytes);
void writeSerialPort(const TransportPtr& transport, std::string_view bytes);
void setSerialDtr(const TransportPtr& transport, bool on);
void flushSerialInput(const Transport& transport);
void closeSerialPort(Transport& transport);

}  // namespace torlen
