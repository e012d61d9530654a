#include <string>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "machine/discovery/discovery_steps.h"

namespace torlen {

namespace {

constexpr std::uint16_t kDnsTypeA = 1;
constexpr std::uint16_t kDnsTypeSrv = 33;

// Every read is checked with has() first; this only guards against a slip.
[[noreturn]] void mdnsFail(std::string_view text) {
  throw ValueError("mDNS: " + std::string(text));
}

std::string lowerDnsText(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

struct DnsRecordHead {
  std::string owner;
  std::uint16_t type = 0;
  std::uint16_t length = 0;
};

struct SrvRecord {
  std::string owner, target;
  std::int64_t port = 0;
};

}  // namespace

Bytes buildMdnsQuery(std::string_view name, std::uint16_t type) {
  Bytes out = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  while (!name.empty()) {
    const std::size_t dot = name.find('.');
    std::string_view label = name.substr(0, dot);
    if (label.size() > 63) label = label.substr(0, 63);
    out.push_back(static_cast<std::uint8_t>(label.size()));
    out.insert(out.end(), label.begin(), label.end());
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(type >> 8));
  out.push_back(static_cast<std::uint8_t>(type & 255));
  out.push_back(0x80);  // class IN, top bit: a unicast answer is wanted
  out.push_back(0x01);
  return out;
}

DnsName readDnsName(std::span<const std::uint8_t> packet, std::size_t start) {
  DnsName result;
  bool fixed = false;
  std::int64_t pointers = 0;
  std::size_t at = start;
  const auto stop = [&] {
    if (!fixed) result.next = packet.size();
    return result;
  };
  while (true) {
    if (at >= packet.size()) return stop();
    const std::uint8_t length = packet[at];
    if (length == 0) {
      if (!fixed) result.next = at + 1;
      return result;
    }
    if ((length & 0xC0) == 0xC0) {
      if (at + 1 >= packet.size() || pointers == kDnsMaxPointers) return stop();
      const std::size_t target = (static_cast<std::size_t>(length & 0x3F) << 8) | packet[at + 1];
      // Only backward pointers: a chain of them always ends.
      if (target >= at) return stop();
      if (!fixed) {
        result.next = at + 2;
        fixed = true;
      }
      ++pointers;
      at = target;
      continue;
    }
    if (length > packet.size() - at - 1) return stop();
    const std::size_t added = length + (result.name.empty() ? 0 : 1);
    if (result.name.size() + added > kDnsMaxNameBytes) return stop();
    if (!result.name.empty()) result.name += '.';
    result.name.append(reinterpret_cast<const char*>(packet.data() + at + 1), length);
    at += 1 + length;
  }
}

std::vector<MdnsAnswer> parseMdnsResponse(std::span<const std::uint8_t> packet,
                                          std::string_view sender) {
  std::vector<MdnsAnswer> answers;
  if (packet.size() < 12) return answers;
  ByteReader in(packet, mdnsFail, "truncated packet");
  in.skip(4);
  const std::size_t questions = in.u16be();
  const std::size_t records =
      static_cast<std::size_t>(in.u16be()) + in.u16be() + static_cast<std::size_t>(in.u16be());

  for (std::size_t i = 0; i < questions && !in.atEnd(); ++i) {
    in.seek(readDnsName(packet, in.position()).next);
    if (!in.has(4)) return answers;
    in.skip(4);
  }

  std::vector<std::pair<std::string, std::string>> addresses;  // name, dotted quad
  std::vector<SrvRecord> services;
  for (std::size_t i = 0; i < records && !in.atEnd(); ++i) {
    const DnsName owner = readDnsName(packet, in.position());
    in.seek(owner.next);
    if (!in.has(10)) break;
    DnsRecordHead head;
    head.owner = lowerDnsText(owner.name);
    head.type = in.u16be();
    in.skip(6);  // class and time to live
    head.length = in.u16be();
    if (!in.has(head.length)) break;
    const std::size_t dataAt = in.position();
    const std::span<const std::uint8_t> data = in.bytes(head.length);
    if (head.type == kDnsTypeA && head.length == 4) {
      const std::string text = ipv4Text((static_cast<std::uint32_t>(data[0]) << 24) |
                                        (static_cast<std::uint32_t>(data[1]) << 16) |
                                        (static_cast<std::uint32_t>(data[2]) << 8) | data[3]);
      bool replaced = false;
      for (auto& [name, address] : addresses) {
        if (name == head.owner) {
          address = text;
          replaced = true;
        }
      }
      if (!replaced) addresses.emplace_back(head.owner, text);
    } else if (head.type == kDnsTypeSrv && head.length > 6) {
      const std::int64_t port = (static_cast<std::int64_t>(data[4]) << 8) | data[5];
      services.push_back({head.owner, lowerDnsText(readDnsName(packet, dataAt + 6).name), port});
    }
  }

  std::vector<bool> used(addresses.size(), false);
  for (const SrvRecord& service : services) {
    std::string address(sender);
    for (std::size_t a = 0; a < addresses.size(); ++a) {
      if (addresses[a].first == service.target) {
        address = addresses[a].second;
        used[a] = true;
      }
    }
    if (address.empty()) continue;
    const bool telnet = (service.owner + ".").find("._telnet._tcp.") != std::string::npos;
    answers.push_back({service.target, address, telnet ? service.port : kScanDefaultPort});
  }
  for (std::size_t a = 0; a < addresses.size(); ++a) {
    if (!used[a]) answers.push_back({addresses[a].first, addresses[a].second, kScanDefaultPort});
  }
  return answers;
}

}  // namespace torlen
