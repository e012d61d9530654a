/*
 * Chooses between the values compiled into the program and those the settings file keeps under
 * otherKeys. The settings are read at each call, so a change there counts from the next call on.
 */
#include "service/service_address.h"

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/errors.h"
#include "platform/https/https.h"
#include "state/settings/settings.h"

namespace torlen {

std::string_view defaultServiceBaseUrl() { return TORLEN_SERVICE_BASE_URL; }
std::string_view siteHostName() { return TORLEN_SITE_HOST_NAME; }
std::string_view defaultUpdateKey() { return TORLEN_UPDATE_PUBLIC_KEY; }

std::string serviceBaseUrl(const Settings& settings) {
  const nlohmann::ordered_json& kept = settings.otherKeys.get();
  if (kept.is_object()) {
    const auto it = kept.find("serviceBaseUrl");
    // get<std::string> throws on any other JSON type, so the type is tested first.
    if (it != kept.end() && it->is_string()) {
      const std::string url = it->get<std::string>();
      if (splitHttpsUrl(url).valid && !url.ends_with('/')) return url;
    }
  }
  return std::string(defaultServiceBaseUrl());
}

std::vector<Ed25519PublicKey> decodeUpdateKeys(const std::vector<std::string>& texts) {
  std::vector<Ed25519PublicKey> keys;
  for (const std::string& text : texts) {
    Bytes bytes;
    try {
      bytes = decodeBase64(text);
    } catch (const std::exception&) {
      continue;
    }
    // The array holds exactly 32 bytes; a longer text would make the copy below run past its end.
    if (bytes.size() != 32) continue;
    Ed25519PublicKey key;
    std::copy(bytes.begin(), bytes.end(), key.begin());
    keys.push_back(key);
  }
  return keys;
}

std::vector<Ed25519PublicKey> trustedUpdateKeys(const Settings& settings) {
  std::vector<std::string> texts;
  const nlohmann::ordered_json& kept = settings.otherKeys.get();
  const auto it = kept.is_object() ? kept.find("updateKeys") : kept.end();
  // The key's presence decides, not its content: an empty list, or a value that is no list, yields
  // no keys rather than the build's.
  if (kept.is_object() && it != kept.end()) {
    if (it->is_array())
      for (const auto& entry : *it)
        if (entry.is_string()) texts.push_back(entry.get<std::string>());
  } else if (!defaultUpdateKey().empty()) {
    texts.emplace_back(defaultUpdateKey());
  }
  return decodeUpdateKeys(texts);
}

std::string serviceHostText(std::string_view base) {
  std::string text(base);
  for (std::size_t at; (at = text.find("https://")) != std::string::npos;) text.erase(at, 8);
  return text;
}

}  // namespace torlen
