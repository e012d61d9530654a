/*
 * Turns the update service's JSON answer into a release and decides whether its file list and a
 * finished download can be accepted. The answer's body goes through parseUpdateAnswer, and the
 * manifest text inside it is a second JSON document that goes through verifyManifest and then
 * parseManifest. parseManifest checks no signature itself, so a caller must have had
 * verifyManifest return true for the same text first. JSON or base64 that does not parse ends as
 * an error text, an empty value or false rather than as an exception.
 */
#include "service/update/manifest.h"

#include <sys/utsname.h>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/json_fields.h"
#include "base/json_parse.h"
#include "base/sha256.h"
#include "service/update/ed25519.h"

namespace torlen {

namespace {

// The update service's answers are small; these bound what a hostile one can make us hold.
JsonLimits answerLimits() {
  JsonLimits limits;
  limits.maxDepth = 64;
  limits.maxValues = 1 << 20;
  return limits;
}

// Both failures look alike to callers: text that does not parse, and valid JSON whose top level is
// something else, such as an array.
bool parseObject(std::string_view text, nlohmann::ordered_json& out) {
  try {
    out = parseJson(text, answerLimits());
  } catch (const std::exception&) {
    return false;
  }
  return out.is_object();
}

std::string asciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::string_view updateOs() { return "linux"; }

std::string_view updateArch() {
  // The static is filled once and lives until the program ends, so the returned view stays valid.
  // A failing uname, or a machine name other than the two tested, gives "x64".
  static const std::string arch = [] {
    utsname names{};
    if (::uname(&names) != 0) return std::string("x64");
    const std::string_view machine = names.machine;
    return std::string(machine == "aarch64" || machine == "arm64" ? "arm64" : "x64");
  }();
  return arch;
}

std::string foreignAnswerMessage() {
  const std::string host(siteHostName());
  return "The answer that came back was not from " + host +
         "'s update service. A firewall or proxy on this network may be stopping Torlen from "
         "reaching it: try again on another network, or download the newest version from "
         "https://" +
         host + "/download.";
}

UpdateRelease readUpdateRelease(const nlohmann::ordered_json& object) {
  UpdateRelease release;
  release.version = jsonString(object, "version");
  release.manifest = jsonString(object, "manifest");
  try {
    release.signature = decodeBase64(jsonString(object, "signature"));
  } catch (const std::exception&) {
    // Text that is not base64 leaves the signature empty. The release can still be shown as newer,
    // but verifyManifest refuses it because the length is not 64.
    release.signature.clear();
  }
  // Trailing slashes go because fileUrl puts its own "/" in between: base "a/b//" and file "c.deb"
  // give "a/b/c.deb".
  release.base = jsonString(object, "base");
  while (release.base.ends_with('/')) release.base.pop_back();
  release.notes_url = jsonString(object, "notes_url");
  return release;
}

UpdateAnswer parseUpdateAnswer(std::string_view body) {
  UpdateAnswer answer;
  nlohmann::ordered_json top;
  if (!parseObject(body, top)) {
    answer.error = foreignAnswerMessage();
    return answer;
  }
  const std::string error = jsonString(top, "error");
  if (!error.empty()) {
    answer.error = error;
    return answer;
  }
  answer.ok = true;
  answer.release = readUpdateRelease(top);
  return answer;
}

bool verifyManifest(std::string_view manifest, std::span<const std::uint8_t> signature,
                    const std::vector<Ed25519PublicKey>& keys) {
  if (signature.size() != 64) return false;
  std::string crlf;
  // A text that already holds a carriage return is tried only as it stands. Otherwise "a\nb" is
  // also tried as "a\r\nb", which accepts a manifest signed with the other line endings.
  const bool hasAlternative = !manifest.empty() && manifest.find('\r') == std::string_view::npos;
  if (hasAlternative) {
    for (char c : manifest) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
  }
  const auto bytes = [](std::string_view text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  for (const Ed25519PublicKey& key : keys) {
    if (ed25519Verify(bytes(manifest), signature, key)) return true;
    if (hasAlternative && ed25519Verify(bytes(crlf), signature, key)) return true;
  }
  return false;
}

UpdateManifest parseManifest(std::string_view text) {
  UpdateManifest manifest;
  nlohmann::ordered_json top;
  if (!parseObject(text, top)) return manifest;
  manifest.version = jsonString(top, "version");
  const auto files = top.find("files");
  if (files == top.end() || !files->is_array()) return manifest;
  // An unusable entry is skipped and the others are kept.
  for (const nlohmann::ordered_json& entry : *files) {
    if (!entry.is_object()) continue;
    UpdateFile file;
    file.file = jsonString(entry, "file");
    // The name later becomes part of a URL and of a local path, so it must be one plain component:
    // "a/b", "..", and ".hidden" are all skipped.
    if (file.file.empty() || file.file.find_first_of("/\\") != std::string::npos ||
        file.file.front() == '.')
      continue;
    file.os = jsonString(entry, "os");
    file.arch = jsonString(entry, "arch");
    file.kind = jsonString(entry, "kind");
    file.size = jsonInt(entry, "size");
    // checkDownload compares digests as exact text, so the case is evened out here.
    file.sha256 = asciiLower(jsonString(entry, "sha256"));
    manifest.files.push_back(std::move(file));
  }
  return manifest;
}

int findUpdateFile(const std::vector<UpdateFile>& files, std::string_view os, std::string_view arch,
                   std::string_view kind) {
  // List order decides: a "universal" entry placed before an exact match for the architecture
  // wins.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const UpdateFile& f = files[i];
    if (f.os == os && f.kind == kind && (f.arch == arch || f.arch == "universal"))
      return static_cast<int>(i);
  }
  return -1;
}

std::string fileUrl(const UpdateRelease& release, const UpdateFile& file) {
  return release.base + "/" + file.file;
}

bool checkDownload(std::span<const std::uint8_t> bytes, const UpdateFile& file) {
  if (file.sha256.size() != 64) return false;
  // The sign is tested before the cast, since -1 as unsigned would become a huge size. The cheap
  // length comparison also spares hashing a file that cannot match.
  if (file.size < 0 || static_cast<std::uint64_t>(file.size) != bytes.size()) return false;
  return sha256Hex(bytes) == file.sha256;
}

}  // namespace torlen
