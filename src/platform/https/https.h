#pragma once

// A small blocking HTTPS client on libcurl (libcurl.so.4, loaded by name): a GET whose answer
// is streamed into a file and a POST whose answer comes back as text. Only https:// addresses,
// on port 443, redirects too (at most 10); the certificate and host are always checked against
// the system's CA store; the proxy comes from https_proxy and no_proxy. Calls never raise, share
// nothing and may run on several worker threads at once; each blocks until its exchange ends.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torlen {

struct HttpResult {
  bool ok = false;          // an answer with a status came (and, for a download, was stored)
  std::int64_t status = 0;  // 0 when no answer came
  std::string text;         // a POST's answer body; when not ok, the error in words
};

struct HttpsAddress {
  std::string host, path;
  bool valid = false;
};

// "https://" (exactly) + host + path from the first "/" ("/" when none). A host holding "@", a
// blank, a control character or a backslash is not valid.
HttpsAddress splitHttpsUrl(std::string_view url);

// Loads libcurl and runs its global set-up, once; the program calls it at start, before any
// worker thread. False when libcurl cannot be loaded.
bool httpsAvailable();

// GET; the body of a status-200 answer replaces destPath, through a file beside it that is
// renamed over it only once the body is complete, so a failed download leaves a file that was
// there as it was. Any other status gives ok with that status and writes nothing. Breaks off
// when less than 1 byte a second arrives for 60 s or the body passes 4 GiB. Messages:
// "Not an https:// address: " + url, "HTTPS is not available (libcurl could not be loaded)",
// "Cannot open the request (error N)", "Cannot reach " / "No connection to " / "No answer
// from " + host + " (error N)", "The answer had no status (error N)", "Cannot write " + destPath,
// "The download from " + host + " broke off (error N)"; N is libcurl's code.
//
// With a progress record, `received` follows the bytes stored so far (another thread may read
// it), and a `limit` of 0 or more bounds the body: once limit + 1 bytes have arrived the
// transfer stops and counts as complete, so that a size check of the file refuses it.
struct DownloadProgress {
  std::atomic<std::int64_t> received{0};
  std::int64_t limit = -1;
};
HttpResult httpsDownload(const std::string& url, const std::string& destPath,
                         DownloadProgress* progress = nullptr);

// POST with "Content-Type: " + contentType, "Accept: application/json" and extraHeaders; the
// connection and the whole exchange each get max(timeoutMs, 1000) ms. Any status is ok, its
// body (read up to a little past 4,000,000 bytes) in text. A header holding a line end is
// refused: "Cannot open the request (a header holds a line end)". Failures to reach, connect
// or get an answer are worded by winHttpErrorText.
HttpResult httpsPost(const std::string& url, std::string_view body, const std::string& contentType,
                     int timeoutMs, const std::vector<std::string>& extraHeaders);

// prefix + ": " + words + " (error N)" for a libcurl code the table words, else
// prefix + " (error N)".
std::string winHttpErrorText(std::string_view prefix, std::uint32_t code);

}  // namespace torlen
