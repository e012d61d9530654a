#pragma once

// Steps of the HTTPS client that its tests call: what they change of every request.

#include <cstdint>
#include <string>

namespace torlen {

struct HttpsTestOptions {
  std::string caFile;  // trusted in place of the system's CA store when not empty
  int port = 443;
  int stallSeconds = 60;                               // a download with less than 1 byte a
                                                       // second for this long breaks off
  std::int64_t downloadLimit = std::int64_t{4} << 30;  // bytes of a download's body
  std::string library = "libcurl.so.4";
};

// Applies to the requests that start afterwards; the library is loaded anew when it changes.
void setHttpsTestOptions(const HttpsTestOptions& options);
HttpsTestOptions httpsTestOptions();

}  // namespace torlen
