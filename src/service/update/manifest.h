#pragma once

// The update service's answer: the release it offers, the signed list of the release's files,
// the file that fits this installation, and the check of a finished download.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "service/service_address.h"
#include "service/update/update_record.h"

namespace torlen {

struct UpdateAnswer {
  bool ok = false;
  UpdateRelease release;
  std::string error;  // empty when ok
};

struct UpdateManifest {
  std::string version;
  std::vector<UpdateFile> files;
};

// The words of this build in a manifest: "linux", and "x64" or "arm64".
std::string_view updateOs();
std::string_view updateArch();

// The message for an answer that did not come from the update service (a proxy's page).
std::string foreignAnswerMessage();

// Never raises: a body that is not a JSON object gives the foreign-answer message, a non-empty
// "error" text the service's own words.
UpdateAnswer parseUpdateAnswer(std::string_view body);
UpdateRelease readUpdateRelease(const nlohmann::ordered_json& object);
// True when one of the keys signed the manifest as sent or, when it holds no carriage return,
// with every line feed as a carriage return and line feed.
bool verifyManifest(std::string_view manifest, std::span<const std::uint8_t> signature,
                    const std::vector<Ed25519PublicKey>& keys);
UpdateManifest parseManifest(std::string_view manifest);
// The first entry of that os and kind whose arch is the one asked or "universal"; -1 when none.
int findUpdateFile(const std::vector<UpdateFile>& files, std::string_view os, std::string_view arch,
                   std::string_view kind);
std::string fileUrl(const UpdateRelease& release, const UpdateFile& file);
// The size and then the SHA-256 of the bytes match the entry's.
bool checkDownload(std::span<const std::uint8_t> bytes, const UpdateFile& file);

}  // namespace torlen
