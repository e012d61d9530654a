#pragma once

// Where the maker's web services live, and which keys sign its update manifests: build values
// that the settings "serviceBaseUrl" and "updateKeys" may replace.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torlen {

struct Settings;

// The build's service address: "https://" and a host, with no "/" at either end; empty for a
// build without a service, which asks the network for neither updates nor examples.
std::string_view defaultServiceBaseUrl();
// The host of the build's service address (empty without one); messages that name the maker's
// site name this one.
std::string_view siteHostName();
// The build's update key as 44 base64 characters, or empty when no maker signs for this build.
std::string_view defaultUpdateKey();

// The setting "serviceBaseUrl" when it is a valid https address without a trailing "/", else
// the build's address; empty when there is no service to ask.
std::string serviceBaseUrl(const Settings& settings);

// A service address with every "https://" taken out, as messages name it.
std::string serviceHostText(std::string_view base);

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
// The keys a manifest may be signed with, in order: the setting "updateKeys" (a list of base64
// texts) when the settings file has it, else the build's key. An entry that does not decode to
// 32 bytes is skipped.
std::vector<Ed25519PublicKey> trustedUpdateKeys(const Settings& settings);
// The same from a list of base64 texts.
std::vector<Ed25519PublicKey> decodeUpdateKeys(const std::vector<std::string>& texts);

}  // namespace torlen
