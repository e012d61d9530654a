#include "machine/discovery/discovery_steps.h"

namespace torlen {

namespace {

std::string_view trimReplyLine(std::string_view line) {
  const auto blank = [](char c) {
    return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

bool startsWithGrblNoCase(std::string_view line) {
  if (line.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "grbl"[i]) return false;
  }
  return true;
}

void readReplyLine(std::string_view line, ProbeReply& reply) {
  if (const std::size_t bracket = line.find("[FluidNC ");
      bracket != std::string_view::npos && startsWithGrblNoCase(line)) {
    std::string_view text = line.substr(bracket + 1);
    // From the ninth character on, so the version after "FluidNC " stays in.
    const std::size_t cut = text.find_first_of(" ]", 8);
    reply.firmware = std::string(trimReplyLine(text.substr(0, cut)));
    reply.kind = fwGrbl;
    reply.found = true;
    return;
  }
  if (const Greeting greeting = parseGreeting(line); greeting.found) {
    reply.found = true;
    reply.kind = greeting.firmware;
    if (!reply.firmware.starts_with("FluidNC")) {
      reply.firmware = std::string(firmwareName(greeting.firmware));
      if (!greeting.version.empty()) reply.firmware += " " + greeting.version;
    }
    return;
  }
  if (line.size() > 3 && line.front() == '<') {
    const std::size_t end = line.find_first_of(",>|", 1);
    if (end == std::string_view::npos || end < 2) return;
    const std::string_view name = machineStateName(parseStateField(line.substr(1, end - 1)).state);
    if (name.empty() || name == "Disconnected" || name == "Unknown") return;
    reply.found = true;
    reply.state = std::string(name);
    if (reply.firmware.empty()) reply.firmware = "Grbl";
  }
}

}  // namespace

ProbeReply parseProbeReply(std::string_view text) {
  ProbeReply reply;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = trimReplyLine(text.substr(0, end));
    if (!line.empty()) readReplyLine(line, reply);
    if (end == std::string_view::npos) break;
    // A carriage return and line feed together end one line.
    const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    text.remove_prefix(next);
  }
  return reply;
}

bool compareScanResults(const ScanResult& a, const ScanResult& b) {
  const bool firstA = a.found || a.known, firstB = b.found || b.known;
  if (firstA != firstB) return firstA;
  const std::uint32_t hostA = parseIpv4(a.host), hostB = parseIpv4(b.host);
  if (hostA != hostB) return hostA < hostB;
  return a.port < b.port;
}

}  // namespace torlen
