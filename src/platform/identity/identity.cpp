/*
 * Finds the identity by trying sources in order, with an empty string as the sign that one has
 * nothing to give. The libsystemd answer is kept for the whole run, while the environment and the
 * host name file are read again on each call that gets that far.
 */
#include "platform/identity/identity.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/utf8.h"
#include "platform/identity/identity_steps.h"
#include "platform/system_library.h"

namespace torlen {

namespace {

// Chosen once and never changed: every computer's identity is derived from it.
constexpr std::array<std::uint8_t, 16> kMachineAppId = {
    0x15, 0x5b, 0x20, 0x73, 0x78, 0x26, 0x41, 0x6f, 0xa6, 0xcf, 0x34, 0xf4, 0xa2, 0xef, 0x40, 0x5f};

// libsystemd's 128-bit id, passed by value: sixteen bytes in two integer registers.
union Id128 {
  // The code here goes through bytes only; qwords gives the union its eight-byte alignment.
  std::uint8_t bytes[16];
  std::uint64_t qwords[2];
};

using AppSpecificFunction = int (*)(Id128 app, Id128* result);

std::string hexOfId(const std::uint8_t* bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    // High half first, so 0x5b becomes "5b".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

std::string envText(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one look the same to callers.
  return value ? value : "";
}

}  // namespace

std::string machineAppIdText() { return hexOfId(kMachineAppId.data()); }

std::string appSpecificMachineId(const char* soname) {
  AppSpecificFunction appSpecific = nullptr;
  LibrarySpec library{
      soname, {{"sd_id128_get_machine_app_specific", reinterpret_cast<void**>(&appSpecific)}}};
  if (!loadOptionalLibrary(library)) return "";
  Id128 app{}, result{};
  for (int i = 0; i < 16; ++i) app.bytes[i] = kMachineAppId[static_cast<std::size_t>(i)];
  // libsystemd reports failure as a negative number, and result then holds no id.
  if (appSpecific(app, &result) < 0) return "";
  return hexOfId(result.bytes);
}

std::string registryMachineGuid() {
  // Runs once, even with several threads calling; a failure's "" is kept too.
  static const std::string id = appSpecificMachineId("libsystemd.so.0");
  return id;
}

std::string hostUserIdentityFrom(const std::string& hostnameFile) {
  std::string host = envText("COMPUTERNAME");
  if (host.empty()) host = envText("HOSTNAME");
  if (host.empty()) {
    std::ifstream in(hostnameFile, std::ios::binary);
    std::ostringstream text;
    // Inserting an empty file's buffer sets the stream's fail state, so host stays empty; "pc\n"
    // gives "pc".
    if (in && (text << in.rdbuf())) host = std::string(trimAsciiSpace(text.str()));
  }
  // With host "pc", USER "ann" and USERNAME unset this is "host|pc|ann". Changing the format
  // changes the identity of computers that rely on it.
  return "host|" + host + "|" + envText("USER") + envText("USERNAME");
}

std::string hostUserIdentity() { return hostUserIdentityFrom("/etc/hostname"); }

std::string machineId() {
  std::string given = envText("TORLEN_MACHINE_ID");
  if (!given.empty()) return given;
  std::string own = registryMachineGuid();
  if (!own.empty()) return own;
  return hostUserIdentity();
}

}  // namespace torlen
