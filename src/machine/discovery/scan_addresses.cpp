#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "machine/discovery/discovery_steps.h"

namespace torlen {

namespace {

bool isScanBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::uint32_t> interfaceAddresses() {
  std::vector<std::uint32_t> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    addresses.push_back(ntohl(address->sin_addr.s_addr));
  }
  ::freeifaddrs(list);
  return addresses;
}

// The address the system would send from to reach beyond this network; connecting a UDP socket
// sends nothing.
std::uint32_t routedAddress() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(53);
  to.sin_addr.s_addr = htonl(0xC0000201);  // 192.0.2.1, RFC 5737
  std::uint32_t result = 0;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
    result = ntohl(local.sin_addr.s_addr);
  }
  ::close(fd);
  return result;
}

}  // namespace

ScanEnv systemScanEnv() {
  ScanEnv env;
  env.nowMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  env.sleepMs = [](std::int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  env.localAddresses = interfaceAddresses;
  env.primaryAddress = routedAddress;
  return env;
}

std::uint32_t parseIpv4(std::string_view text) {
  while (!text.empty() && isScanBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isScanBlank(text.back())) text.remove_suffix(1);
  std::uint32_t value = 0;
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t digits = 0;
    std::uint32_t part = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      part = part * 10 + static_cast<std::uint32_t>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || part > 255) return 0;
    value = (value << 8) | part;
    ++parts;
    if (parts == 4) return i == text.size() ? value : 0;
    if (i >= text.size() || text[i] != '.') return 0;
    ++i;
  }
}

std::string ipv4Text(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

bool usableScanAddress(std::uint32_t address) {
  const std::uint32_t top = address >> 24;
  return top != 0 && top != 127 && (address >> 16) != 0xA9FE && address < 0xE0000000;
}

std::vector<ScanRange> scanRanges(std::uint32_t primary, std::span<const std::uint32_t> addresses) {
  std::vector<std::uint32_t> candidates;
  if (usableScanAddress(primary)) candidates.push_back(primary);
  for (std::uint32_t address : addresses) {
    if (usableScanAddress(address)) candidates.push_back(address);
  }
  std::vector<ScanRange> ranges;
  for (std::uint32_t address : candidates) {
    if (ranges.size() == 4) break;
    const std::uint32_t base = address & 0xFFFFFF00u;
    const ScanRange range{address, base + 1, base + 254, 24};
    bool taken = false;
    for (const ScanRange& other : ranges) {
      taken = taken || (other.first == range.first && other.last == range.last);
    }
    if (!taken) ranges.push_back(range);
  }
  return ranges;
}

std::string rangeText(const ScanRange& range) {
  return ipv4Text(range.first & 0xFFFFFF00u) + "/24";
}

}  // namespace torlen
