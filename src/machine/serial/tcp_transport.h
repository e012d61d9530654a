/*
 * Declares the TCP side of reading, writing and dropping input, to which the general transport
 * functions hand socket transports.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/serial/serial.h"

namespace torlen {

std::string readTcp(const TransportPtr& transport, std::int64_t waitMs, std::int64_t maxBytes);
void writeTcp(const TransportPtr& transport, std::string_view bytes);
void flushTcpInput(const Transport& transport);

}  // namespace torlen
