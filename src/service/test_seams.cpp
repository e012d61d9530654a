/*
 * Reads environment variables that alter a test run; without TORLEN_TEST_SEAMS defined, neither
 * variable is looked at.
 */
#include "service/test_seams.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/https/https_steps.h"

namespace torlen {

void applyTestSeams() {
#if defined(TORLEN_TEST_SEAMS)
  const char* value = std::getenv("TORLEN_TEST_HTTPS");
  if (!value || !*value) return;
  const std::string_view text = value;
  // The last colon splits the text, so the file's path may hold colons: "/tmp/a:b.pem:8443" gives
  // "/tmp/a:b.pem" and 8443.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return;
  int port = 0;
  const std::string_view digits = text.substr(colon + 1);
  if (std::from_chars(digits.data(), digits.data() + digits.size(), port).ec != std::errc()) return;
  // Starts from the current options so that the fields not set here keep their values.
  HttpsTestOptions options = httpsTestOptions();
  options.caFile = std::string(text.substr(0, colon));
  options.port = port;
  setHttpsTestOptions(options);
#endif
}

bool testSeamNoSplash() {
#if defined(TORLEN_TEST_SEAMS)
  const char* value = std::getenv("TORLEN_TEST_NO_SPLASH");
  return value && std::string_view(value) == "1";
#else
  return false;
#endif
}

}  // namespace torlen
