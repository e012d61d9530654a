// libcurl's header gives types and constants only: the library is loaded by name.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/https/https.h"
#include "platform/https/https_steps.h"
#include "platform/system_library.h"

namespace torlen {

namespace {

// clang-format off
#define TORLEN_CURL_FUNCTIONS(F)                                                               \
  F(curl_global_init) F(curl_easy_init) F(curl_easy_setopt) F(curl_easy_perform)               \
  F(curl_easy_getinfo) F(curl_easy_cleanup) F(curl_slist_append) F(curl_slist_free_all)
// clang-format on

#define TORLEN_CURL_SLOT(name) decltype(&::name) name = nullptr;
struct CurlFunctions {
  TORLEN_CURL_FUNCTIONS(TORLEN_CURL_SLOT)
};
#undef TORLEN_CURL_SLOT

constexpr int kMaxRedirects = 10;
constexpr long kReceiveBuffer = 65536;
constexpr std::size_t kPostAnswerLimit = 4000000;
constexpr const char* kNoCurl = "HTTPS is not available (libcurl could not be loaded)";

std::mutex gHttpsMutex;
HttpsTestOptions gHttpsOptions;

// Every library loaded stays loaded, so a request that runs while the tests change the
// options keeps its functions.
const CurlFunctions* curlFrom(const std::string& soname) {
  static std::map<std::string, std::unique_ptr<CurlFunctions>> loaded;
  std::lock_guard lock(gHttpsMutex);
  auto it = loaded.find(soname);
  if (it != loaded.end()) return it->second.get();
  auto f = std::make_unique<CurlFunctions>();
#define TORLEN_CURL_ENTRY(name) FunctionSlot{#name, reinterpret_cast<void**>(&f->name)},
  bool ok = loadOptionalLibrary({soname.c_str(), {TORLEN_CURL_FUNCTIONS(TORLEN_CURL_ENTRY)}});
#undef TORLEN_CURL_ENTRY
  if (ok && f->curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) ok = false;
  if (!ok) f.reset();
  return loaded.emplace(soname, std::move(f)).first->second.get();
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool holdsLineEnd(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// One request's easy handle with its header list; the first failing option is kept.
struct CurlRequest {
  const CurlFunctions& f;
  HttpsTestOptions options;
  CURL* handle = nullptr;
  curl_slist* headers = nullptr;
  CURLcode failed = CURLE_OK;

  CurlRequest(const CurlFunctions& functions, HttpsTestOptions o)
      : f(functions), options(std::move(o)), handle(f.curl_easy_init()) {
    if (!handle) failed = CURLE_FAILED_INIT;
  }
  ~CurlRequest() {
    if (handle) f.curl_easy_cleanup(handle);
    if (headers) f.curl_slist_free_all(headers);
  }
  CurlRequest(const CurlRequest&) = delete;
  CurlRequest& operator=(const CurlRequest&) = delete;

  template <class T>
  void set(CURLoption option, T value) {
    if (failed == CURLE_OK) failed = f.curl_easy_setopt(handle, option, value);
  }
  void addHeader(const std::string& line) {
    curl_slist* more = f.curl_slist_append(headers, line.c_str());
    if (!more) failed = CURLE_OUT_OF_MEMORY;
    if (more) headers = more;
  }
  long status() const {
    long code = 0;
    f.curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
  bool requestSent() const {
    curl_off_t pretransfer = 0;
    f.curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    return pretransfer > 0;
  }
  // The address a redirect answer points to, resolved against the request's; "" when none.
  std::string redirectTarget() const {
    char* target = nullptr;
    f.curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &target);
    return target ? target : "";
  }

  // What every request sets: https only, never followed by libcurl (each redirect is checked
  // here), a fixed port, verification on.
  void setCommon(std::int64_t timeoutMs) {
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PORT, static_cast<long>(options.port));
    set(CURLOPT_USERAGENT, "Torlen");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) set(CURLOPT_CAINFO, options.caFile.c_str());
    set(CURLOPT_BUFFERSIZE, kReceiveBuffer);
    if (timeoutMs > 0) {
      set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
      set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    }
  }
};

// The words before a failure's code, by how far the exchange got.
std::string failurePrefix(const CurlRequest& r, CURLcode code, const std::string& host) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
      return "Cannot open the request";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "Cannot reach " + host;
    case CURLE_TOO_MANY_REDIRECTS:
      return "No answer from " + host;
    default:
      return (r.requestSent() ? "No answer from " : "No connection to ") + host;
  }
}

std::string plainCodeText(std::string_view prefix, CURLcode code) {
  return std::string(prefix) + " (error " + std::to_string(static_cast<int>(code)) + ")";
}

std::string downloadTempPath(const std::string& destPath) {
  static std::atomic<std::uint64_t> serial{0};
  std::uint64_t mix =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(::getpid()) << 40) ^ (serial++ << 20);
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".part-%016llx", static_cast<unsigned long long>(mix));
  return destPath + suffix;
}

// The body of a 200 answer, into a new file beside the destination.
struct DownloadSink {
  CurlRequest* request = nullptr;
  std::string destPath, tempPath;
  int fd = -1;
  std::int64_t written = 0, limit = 0;
  bool cannotWrite = false, tooLarge = false;
  DownloadProgress* progress = nullptr;
  bool pastBound = false;  // one byte more than the caller's bound arrived

  ~DownloadSink() { discard(); }
  bool open() {
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
      tempPath = downloadTempPath(destPath);
      fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) tempPath.clear();
    return fd >= 0;
  }
  bool write(const char* data, std::size_t n) {
    while (n > 0) {
      ssize_t done = ::write(fd, data, n);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) return false;
      data += done;
      n -= static_cast<std::size_t>(done);
    }
    return true;
  }
  // Replaces the destination with the complete body.
  bool publish() {
    if (fd < 0 && !open()) return false;
    bool ok = ::fdatasync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    fd = -1;
    if (!ok || ::rename(tempPath.c_str(), destPath.c_str()) != 0) return false;
    tempPath.clear();
    return true;
  }
  void discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
    tempPath.clear();
  }
};

std::size_t takeDownloadChunk(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<DownloadSink*>(user);
  std::size_t n = size * count;
  long status = sink.request->status();
  if (isRedirect(status)) return n;
  // Nothing of another answer's body is wanted.
  if (status != 200) return 0;
  std::size_t keep = n;
  if (sink.progress && sink.progress->limit >= 0) {
    // The caller knows the size: one byte past it is kept, so that its own check refuses the
    // file, and nothing more is read.
    const std::int64_t room = sink.progress->limit + 1 - sink.written;
    if (static_cast<std::uint64_t>(n) >= static_cast<std::uint64_t>(room)) {
      keep = static_cast<std::size_t>(std::max<std::int64_t>(room, 0));
      sink.pastBound = true;
    }
  }
  if (static_cast<std::uint64_t>(keep) > static_cast<std::uint64_t>(sink.limit - sink.written)) {
    sink.tooLarge = true;
    return 0;
  }
  if (keep > 0 && ((sink.fd < 0 && !sink.open()) || !sink.write(data, keep))) {
    sink.cannotWrite = true;
    return 0;
  }
  sink.written += static_cast<std::int64_t>(keep);
  if (sink.progress) sink.progress->received.store(sink.written, std::memory_order_relaxed);
  return sink.pastBound ? 0 : n;
}

struct PostAnswer {
  std::string text;
  bool full = false;
};

std::size_t takePostChunk(char* data, std::size_t size, std::size_t count, void* user) {
  auto& answer = *static_cast<PostAnswer*>(user);
  std::size_t n = size * count;
  answer.text.append(data, n);
  if (answer.text.size() <= kPostAnswerLimit) return n;
  answer.full = true;
  return 0;
}

// Runs the request on address and on each https redirect after it. On return host is the
// host of the last request made; false with the result's text set when a redirect leaves
// https.
bool performFollowing(CurlRequest& r, HttpsAddress address, std::string& host, CURLcode& code,
                      HttpResult& result, const std::function<void(long)>& beforeHop) {
  for (int hop = 0;; ++hop) {
    host = address.host;
    std::string url = "https://" + address.host + address.path;
    r.set(CURLOPT_URL, url.c_str());
    code = r.failed != CURLE_OK ? r.failed : r.f.curl_easy_perform(r.handle);
    long status = r.status();
    if (code != CURLE_OK || !isRedirect(status)) return true;
    std::string target = r.redirectTarget();
    if (target.empty()) return true;
    if (hop == kMaxRedirects) {
      code = CURLE_TOO_MANY_REDIRECTS;
      return true;
    }
    address = splitHttpsUrl(target);
    if (!address.valid) {
      result.text = "Not an https:// address: " + target;
      return false;
    }
    beforeHop(status);
  }
}

}  // namespace

void setHttpsTestOptions(const HttpsTestOptions& options) {
  std::lock_guard lock(gHttpsMutex);
  gHttpsOptions = options;
}

HttpsTestOptions httpsTestOptions() {
  std::lock_guard lock(gHttpsMutex);
  return gHttpsOptions;
}

bool httpsAvailable() { return curlFrom(httpsTestOptions().library) != nullptr; }

HttpResult httpsDownload(const std::string& url, const std::string& destPath,
                         DownloadProgress* progress) {
  HttpResult result;
  HttpsAddress address = splitHttpsUrl(url);
  if (!address.valid) {
    result.text = "Not an https:// address: " + url;
    return result;
  }
  HttpsTestOptions options = httpsTestOptions();
  const CurlFunctions* f = curlFrom(options.library);
  if (!f) {
    result.text = kNoCurl;
    return result;
  }
  CurlRequest r(*f, options);
  DownloadSink sink;
  sink.request = &r;
  sink.destPath = destPath;
  sink.limit = options.downloadLimit;
  sink.progress = progress;
  if (progress) progress->received.store(0, std::memory_order_relaxed);
  r.setCommon(0);
  r.set(CURLOPT_HTTPGET, 1L);
  r.set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  r.set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallSeconds));
  r.set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.downloadLimit));
  r.set(CURLOPT_WRITEFUNCTION, takeDownloadChunk);
  r.set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
  std::string host;
  CURLcode code = CURLE_OK;
  if (!performFollowing(r, address, host, code, result, [](long) {})) return result;
  long status = r.status();
  if (sink.pastBound && status == 200) {
    // Counts as the whole body: the caller's size check then refuses it.
    code = CURLE_OK;
  }
  if (sink.cannotWrite) {
    result.text = "Cannot write " + destPath;
  } else if (status > 0 && status != 200 && code != CURLE_TOO_MANY_REDIRECTS &&
             (!isRedirect(status) || code == CURLE_OK)) {
    // Another answer's body is not read, so what happened to it does not count.
    result.ok = true;
    result.status = status;
  } else if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.text =
        plainCodeText("The download from " + host + " broke off", CURLE_FILESIZE_EXCEEDED);
  } else if (code != CURLE_OK && status == 200) {
    result.text = plainCodeText("The download from " + host + " broke off", code);
  } else if (code != CURLE_OK) {
    result.text = plainCodeText(failurePrefix(r, code, host), code);
  } else if (status == 0) {
    result.text = "The answer had no status (error 0)";
  } else if (!sink.publish()) {
    result.text = "Cannot write " + destPath;
  } else {
    result.ok = true;
    result.status = 200;
  }
  return result;
}

HttpResult httpsPost(const std::string& url, std::string_view body, const std::string& contentType,
                     int timeoutMs, const std::vector<std::string>& extraHeaders) {
  HttpResult result;
  HttpsAddress address = splitHttpsUrl(url);
  if (!address.valid) {
    result.text = "Not an https:// address: " + url;
    return result;
  }
  bool lineEnd = holdsLineEnd(contentType);
  for (const std::string& header : extraHeaders) lineEnd = lineEnd || holdsLineEnd(header);
  if (lineEnd) {
    result.text = "Cannot open the request (a header holds a line end)";
    return result;
  }
  HttpsTestOptions options = httpsTestOptions();
  const CurlFunctions* f = curlFrom(options.library);
  if (!f) {
    result.text = kNoCurl;
    return result;
  }
  CurlRequest r(*f, options);
  PostAnswer answer;
  r.setCommon(std::max(timeoutMs, 1000));
  r.addHeader("Content-Type: " + contentType);
  r.addHeader("Accept: application/json");
  for (const std::string& header : extraHeaders) r.addHeader(header);
  // libcurl would otherwise wait for "100 Continue" before a large body.
  r.addHeader("Expect:");
  r.set(CURLOPT_HTTPHEADER, r.headers);
  r.set(CURLOPT_POST, 1L);
  r.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  // Without a body pointer libcurl would read the body from standard input.
  r.set(CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  r.set(CURLOPT_WRITEFUNCTION, takePostChunk);
  r.set(CURLOPT_WRITEDATA, static_cast<void*>(&answer));
  std::string host;
  CURLcode code = CURLE_OK;
  // As browsers do, 301, 302 and 303 go on as a GET; 307 and 308 repeat the POST.
  auto beforeHop = [&](long status) {
    answer = {};
    if (status == 301 || status == 302 || status == 303) r.set(CURLOPT_HTTPGET, 1L);
  };
  if (!performFollowing(r, address, host, code, result, beforeHop)) return result;
  long status = r.status();
  if (code != CURLE_TOO_MANY_REDIRECTS && status > 0) {
    // A read that failed or stopped keeps the status and the text read so far.
    result.ok = true;
    result.status = status;
    result.text = std::move(answer.text);
  } else if (code != CURLE_OK) {
    result.text = winHttpErrorText(failurePrefix(r, code, host), code);
  } else {
    result.text = "The answer had no status (error 0)";
  }
  return result;
}

}  // namespace torlen
