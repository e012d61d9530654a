/*
 * Brings an example project into the examples folder, from the service or from the copy the
 * program carries, and has it opened. startExampleDownload queues a request; on the worker,
 * downloadExample reads the list, finds the entry, fetches the file under a .part name and checks
 * it. Its result is an error text, empty on success. pollExampleDownload picks that up on the UI
 * side and renames the part file to its target or shows the failure. Meanwhile the window reads
 * the counters in exampleProgress.
 */
#include "service/examples/examples.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/sha512.h"
#include "dialogs/app/app_dialogs.h"
#include "service/examples/examples_steps.h"
#include "service/service_address.h"
#include "service/service_worker.h"
#include "service/user_dirs.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace fs = std::filesystem;

namespace {

// The space at the end is part of the comparison.
constexpr std::string_view kProjectMagic = "TORLEN1 project ";

struct ExampleRow {
  std::string_view file, title, picture;
};
// The file name is the key throughout: exampleIndex searches for it, the list is matched against
// it, and it names the file on disk. The row order is also the order of exampleProjects.
constexpr ExampleRow kExampleRows[kExampleCount] = {
    {"house_sign.torlen", "Family house sign", "examples/house_sign.png"},
    {"butterfly_dish.torlen", "Butterfly dish", "examples/butterfly_dish.png"},
    {"coaster_set.torlen", "Coaster set", "examples/coaster_set.png"},
    {"serving_board.torlen", "Serving board", "examples/serving_board.png"},
    {"inlay_lid.torlen", "Inlay box lid", "examples/inlay_lid.png"},
    {"laser_key_tags.torlen", "Laser key tags", "examples/laser_key_tags.png"},
    {"textured_tray.torlen", "Textured tray", "examples/textured_tray.png"},
    {"rope_border_sign.torlen", "Rope border sign", "examples/rope_border_sign.png"},
    {"knot_trivet.torlen", "Knot trivet", "examples/knot_trivet.png"},
    {"picture_frame.torlen", "Picture frame", "examples/picture_frame.png"},
};

std::string exampleEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// With an error code passed in, a path that cannot be examined gives false instead of an
// exception.
bool isRegularFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::string parentFolder(const std::string& path) { return fs::path(path).parent_path().string(); }

// A failed or cancelled example takes away the examples folder it made, while nothing else is
// in it.
void removeFolderIfMadeEmpty(ExampleDownloadState& s) {
  if (!s.madeFolder) return;
  // Cleared first, so a folder is taken away at most once for each time it was made.
  s.madeFolder = false;
  std::error_code error;
  const fs::path folder = fs::path(s.target).parent_path();
  // If the folder cannot be examined it stays. A file that appears between the two calls also
  // keeps it, since remove does not delete a folder with something in it.
  if (fs::is_empty(folder, error) && !error) fs::remove(folder, error);
}

// ---- The worker ----

// From the maker's service at base, or, without one, from the copy the program carries in
// carried: the same list, the same checks, only the fetching differs.
struct ExampleRequest {
  // The strings are the request's own copies, so the worker never reads the UI thread's state. An
  // empty base means the carried copy is used.
  std::string base, carried, file, title, partPath;
};

// What the window reads of the running download; never destroyed, like the worker.
struct ExampleProgress {
  std::atomic<std::int64_t> expected{0};
  DownloadProgress file;
};
ExampleProgress& exampleProgress() {
  static ExampleProgress* progress = new ExampleProgress;
  return *progress;
}

// The file's bytes, at most limit + 1 of them; false when it cannot be opened or read.
bool readBounded(const std::string& path, std::int64_t limit, std::string& out) {
  // Opened at the end so that tellg gives the length.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff length = in.tellg();
  if (length < 0) return false;
  in.seekg(0);
  // The one byte beyond the limit shows that a file is too long: with a limit of 1000, a file of
  // 5000 bytes gives 1001, which then fails the size check.
  out.assign(static_cast<std::size_t>(std::min<std::int64_t>(length, limit + 1)), '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  if (in.bad()) return false;
  // The file may have shrunk since it was measured, so only the bytes really read are kept.
  out.resize(static_cast<std::size_t>(in.gcount()));
  return true;
}

// The list's text, or why there is none.
std::string fetchExampleList(const ExampleRequest& request, std::string& list) {
  if (!request.carried.empty()) {
    const std::string path = (fs::path(request.carried) / kExampleListName).string();
    if (!readBounded(path, kMaxExampleList, list))
      return "The examples list " + path + " could not be read.";
    return "";
  }
  // The list gets its own name beside the part file, so the two downloads do not overwrite each
  // other.
  const std::string listPath = request.partPath + ".list";
  DownloadProgress listProgress;
  listProgress.limit = kMaxExampleList;
  std::string message =
      httpErrorText(httpsDownload(request.base + "/api/examples", listPath, &listProgress),
                    request.base, request.title);
  if (message.empty() && !readBounded(listPath, kMaxExampleList, list))
    message = "The example list could not be read.";
  // The list file is only a stopover and goes away on success and failure alike.
  std::remove(listPath.c_str());
  return message;
}

// The entry's file into the part file, or why not.
std::string fetchExampleFile(const ExampleRequest& request, const ExampleEntry& entry) {
  ExampleProgress& progress = exampleProgress();
  if (!request.carried.empty()) {
    std::error_code error;
    // A part file left over from an earlier attempt is replaced instead of stopping the copy.
    fs::copy_file(fs::path(request.carried) / request.file, request.partPath,
                  fs::copy_options::overwrite_existing, error);
    if (error) {
      std::remove(request.partPath.c_str());
      return "The example could not be copied from " + request.carried + ": " + error.message();
    }
    // The copy reports no progress of its own, so the counter goes straight to the full size.
    progress.file.received.store(entry.size, std::memory_order_relaxed);
    return "";
  }
  return httpErrorText(httpsDownload(exampleFileUrl(entry, request.base, request.file),
                                     request.partPath, &progress.file),
                       request.base, request.title);
}

// Runs on the worker. An empty result means that the part file is complete, checked and ready for
// pollExampleDownload to rename; any other result is the text shown to the user.
std::string downloadExample(const ExampleRequest& request) {
  std::string list;
  std::string message = fetchExampleList(request, list);
  if (!message.empty()) return message;

  const ExampleEntry entry = findExampleEntry(list, request.file, request.carried);
  if (!entry.found) return entry.error;
  ExampleProgress& progress = exampleProgress();
  // From here the window can show a real fraction. The limit is set anew for each example, because
  // all downloads share one progress object.
  progress.expected.store(entry.size, std::memory_order_relaxed);
  progress.file.limit = entry.size;
  message = fetchExampleFile(request, entry);
  if (!message.empty()) return message;
  std::string bytes;
  if (!readBounded(request.partPath, entry.size, bytes)) {
    message = std::string("The download could not be read: ") + std::strerror(errno);
  } else {
    message =
        checkExampleDownload({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                             entry.size, entry.sha512, request.carried);
  }
  // A file that failed its check must not stay behind under the part name.
  if (!message.empty()) std::remove(request.partPath.c_str());
  return message;
}

// Created on first use and never deleted, so no destructor runs at program end while a transfer
// may still be using it.
ServiceWorker<ExampleRequest, std::string>& exampleWorker() {
  static auto* worker = new ServiceWorker<ExampleRequest, std::string>(downloadExample);
  return *worker;
}

}  // namespace

std::span<const ExampleProject> exampleProjects() {
  // Built on the first call and kept for good, so the returned span stays valid. A row whose
  // picture is not among the embedded assets keeps an empty thumbnail.
  static const std::vector<ExampleProject> kTable = [] {
    std::vector<ExampleProject> rows;
    for (const ExampleRow& row : kExampleRows) {
      ExampleProject project{row.file, row.title, {}};
      for (const EmbeddedAsset& asset : embeddedAssets())
        if (asset.folder == "assets" && asset.name == row.picture)
          project.thumbnail = asset.content;
      rows.push_back(project);
    }
    return rows;
  }();
  return kTable;
}

// Gives the row, or -1 for a name that is not in the table. startExampleDownload relies on this to
// keep unknown names out of its paths.
int exampleIndex(std::string_view file) {
  for (std::size_t i = 0; i < kExampleCount; ++i)
    if (kExampleRows[i].file == file) return static_cast<int>(i);
  return -1;
}

bool exampleDownloading(const AppState& app) { return app.exampleDownload.state == exDownloading; }

std::string documentsDir() {
  const std::string listed = xdgUserDir("XDG_DOCUMENTS_DIR");
  std::error_code error;
  // The listed folder counts only if it exists; next comes Documents in the home folder, then the
  // home folder itself.
  if (!listed.empty() && fs::is_directory(listed, error)) return listed;
  std::string home = exampleEnvironment("HOME");
  // The slash is needed for the joining below. Without HOME the result is / and the search goes on
  // from there.
  if (home.empty() || home.back() != '/') home += "/";
  if (fs::is_directory(home + "Documents", error)) return home + "Documents";
  return home;
}

std::string examplesDir() {
  // The environment variable wins over the documents folder and is used without checking that the
  // folder exists.
  const std::string set = exampleEnvironment("TORLEN_EXAMPLES_DIR");
  if (!set.empty()) return set;
  return (fs::path(documentsDir()) / "Torlen Examples").string();
}

std::string localExample(std::string_view file) {
  const std::string here = (fs::path(examplesDir()) / file).string();
  return isRegularFile(here) ? here : "";
}

std::string carriedExamplesDir() {
  const std::string folder = findResourceDir("examples");
  // A folder without the list is treated as no folder, since fetchExampleList could not start from
  // it.
  return isRegularFile((fs::path(folder) / kExampleListName).string()) ? folder : "";
}

// Runs on the UI side. It fills in the state first, so that each failure below can be shown in the
// window with the example's title and a way to try again.
void startExampleDownload(AppState& app, std::string_view file) {
  const int index = exampleIndex(file);
  if (index < 0) return;
  ExampleDownloadState& s = app.exampleDownload;
  // There is one download at a time: another request, even for a different example, only brings
  // the window back.
  if (s.state == exDownloading) {
    if (s.window) s.window->open = true;
    return;
  }
  const ExampleRow& row = kExampleRows[static_cast<std::size_t>(index)];
  const std::string folder = examplesDir();
  const std::string base = serviceBaseUrl(app.settings);
  // The carried copy is looked for only when no service address is set.
  const std::string carried = base.empty() ? carriedExamplesDir() : "";
  s.file = std::string(row.file);
  s.title = std::string(row.title);
  s.target = (fs::path(folder) / row.file).string();
  s.message.clear();
  s.cancelled = false;
  s.carried = base.empty();
  s.state = exDownloading;
  if (s.window) {
    s.window->open = true;
    s.window->sized = false;
  }
  if (base.empty() && carried.empty()) {
    s.state = exFailed;
    s.message =
        "This copy of Torlen carries no example projects and was built without an "
        "example service.";
    return;
  }
  std::error_code error;
  // create_directories gives true only if it made the folder. One that was already there is
  // therefore never removed afterwards, even when it is empty.
  s.madeFolder = fs::create_directories(folder, error);
  if (error) {
    s.state = exFailed;
    s.message = "The examples folder " + folder + " could not be made: " + error.message();
    return;
  }
  ExampleProgress& progress = exampleProgress();
  // Reset before queueing, as the worker may start counting the moment it has the request.
  progress.expected.store(0, std::memory_order_relaxed);
  progress.file.received.store(0, std::memory_order_relaxed);
  if (!exampleWorker().queue({base, carried, s.file, s.title, s.target + ".part"})) {
    // Only a cancelled transfer still under way holds the worker: this one waits for it.
    s.state = exFailed;
    s.message = "The download of an earlier example is still running. Try again in a moment.";
    removeFolderIfMadeEmpty(s);
    return;
  }
  if (s.carried)
    showStatus(app, "Copying " + s.title + " into " + folder);
  else
    showStatus(app, "Downloading " + s.title + " from " + serviceHostText(base));
}

// To be called again and again on the UI side; it does nothing unless a download is running. While
// the worker has no result, an open window is kept redrawing.
void pollExampleDownload(AppState& app) {
  ExampleDownloadState& s = app.exampleDownload;
  if (s.state != exDownloading) return;
  std::string message;
  if (!exampleWorker().poll(message)) {
    if (s.window && s.window->open) app.redrawRequest = true;
    return;
  }
  // Must be spelled as in the request queued by startExampleDownload.
  const std::string part = s.target + ".part";
  // Tested before the message, so a download that finished in spite of being cancelled is thrown
  // away too.
  if (s.cancelled) {
    std::remove(part.c_str());
    removeFolderIfMadeEmpty(s);
    s.state = exIdle;
    showStatus(app, "Cancelled the download of " + s.title);
    return;
  }
  if (message.empty()) {
    std::error_code error;
    // The part file lies in the target's own folder, so the rename stays on one file system and
    // the final name never shows a half-written file. An older copy of the example is replaced.
    fs::rename(part, s.target, error);
    if (error) {
      std::remove(part.c_str());
      message =
          "The example could not be put in " + parentFolder(s.target) + ": " + error.message();
    }
  }
  // Asked a second time because the rename may have failed and filled in the message.
  if (message.empty()) {
    s.state = exIdle;
    if (s.window) s.window->open = false;
    showStatus(app,
               (s.carried ? "Copied " : "Downloaded ") + s.title + " to " + parentFolder(s.target));
    closeJobAsking(app, "open:" + s.target, false);
    return;
  }
  s.state = exFailed;
  s.message = message;
  removeFolderIfMadeEmpty(s);
  // The user may have closed the window during the download; it opens again so that the reason is
  // seen.
  if (s.window) s.window->open = true;
  showStatus(app, s.carried ? "The example was not copied" : "The example was not downloaded");
  app.redrawRequest = true;
}

// Looks up one example in the list's JSON text. The result has either found set with a size,
// checksum and address, or an error text. The first item with the file name decides, whether it is
// usable or not; later ones with the same name are not looked at.
ExampleEntry findExampleEntry(std::string_view list, std::string_view file,
                              std::string_view carried) {
  ExampleEntry entry;
  const std::string host(siteHostName());
  const std::string listPath =
      carried.empty() ? "" : (fs::path(carried) / kExampleListName).string();
  // With exceptions turned off, broken text gives a discarded value, which is tested next.
  const nlohmann::json top = nlohmann::json::parse(list, nullptr, false);
  if (top.is_discarded()) {
    entry.error = carried.empty() ? host + " sent an answer Torlen cannot read."
                                  : "The examples list " + listPath + " cannot be read.";
    return entry;
  }
  // A named empty array, so that items can refer to it when the list has no usable items; the loop
  // then finds nothing and the error at the end applies.
  const nlohmann::json none = nlohmann::json::array();
  const nlohmann::json& items =
      top.is_object() && top.contains("items") && top["items"].is_array() ? top["items"] : none;
  for (const nlohmann::json& item : items) {
    const bool named = item.is_object() && item.contains("file") && item["file"].is_string() &&
                       item["file"].get_ref<const std::string&>() == file;
    if (!named) continue;
    const auto size = item.find("size");
    const bool integral = size != item.end() && size->is_number_integer();
    // A size that is missing, a fraction or a string counts as 0 and is refused below. Huge
    // unsigned values are capped at 2 to the power 62 first, so the cast cannot make them
    // negative.
    const std::int64_t listed = !integral ? 0
                                : size->is_number_unsigned()
                                    ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                          size->get<std::uint64_t>(), std::uint64_t{1} << 62))
                                    : size->get<std::int64_t>();
    const auto sha = item.find("sha512");
    std::string checksum = sha != item.end() && sha->is_string() ? sha->get<std::string>() : "";
    // Lowered because checkExampleDownload compares the checksum as text, letter for letter.
    // SHA-512 has 512 bits, which is 128 hex digits, hence the length asked for below.
    std::transform(checksum.begin(), checksum.end(), checksum.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (listed <= 0 || listed > kMaxExampleSize || checksum.size() != 128) {
      entry.error = carried.empty() ? host + " lists the example without its size and checksum."
                                    : "The examples list " + listPath +
                                          " gives the example without its size and checksum.";
      return entry;
    }
    entry.found = true;
    entry.size = listed;
    entry.sha512 = std::move(checksum);
    const auto url = item.find("url");
    entry.url = url != item.end() && url->is_string() ? url->get<std::string>() : "";
    // Only an https address or a path under the service counts: anything else appended to the
    // service address could name another host.
    const bool usable = (entry.url.rfind("https://", 0) == 0 || entry.url.rfind("/", 0) == 0) &&
                        std::none_of(entry.url.begin(), entry.url.end(),
                                     [](unsigned char c) { return c <= ' ' || c == 0x7f; });
    // A missing or unusable address does not fail the entry; the service's standard path for the
    // file takes its place.
    if (!usable) entry.url = "/api/examples/" + std::string(file);
    return entry;
  }
  entry.error = carried.empty() ? "This example is not on " + host + " right now."
                                : "This example is not in " + std::string(carried) + ".";
  return entry;
}

// Gives an empty string if the bytes pass. The cheap length comparison comes before the hash, and
// the look at the opening bytes comes last, so it speaks about a file that is already known to
// match the list.
std::string checkExampleDownload(std::span<const std::uint8_t> bytes, std::int64_t size,
                                 std::string_view sha512, std::string_view carried) {
  if (static_cast<std::int64_t>(bytes.size()) != size)
    return "The download stopped before the end (" + std::to_string(bytes.size()) + " of " +
           std::to_string(size) + " bytes).";
  if (sha512Hex(bytes) != sha512)
    return carried.empty() ? "The download is not the file " + std::string(siteHostName()) +
                                 " lists (its checksum differs)."
                           : "The copy in " + std::string(carried) +
                                 " is not the file its list names (its checksum differs).";
  // The length is tested first because std::equal reads as many bytes as the magic has.
  if (bytes.size() < kProjectMagic.size() ||
      !std::equal(kProjectMagic.begin(), kProjectMagic.end(), bytes.begin()))
    return "The download is not a Torlen project.";
  return "";
}

// Three cases: an answer with status 200 gives an empty string, an answer with another status
// names that status, and no answer at all passes on the transfer's own error text.
std::string httpErrorText(const HttpResult& result, std::string_view serviceBase,
                          std::string_view what) {
  const std::string host = serviceHostText(std::string(serviceBase));
  if (result.ok && result.status == 200) return "";
  if (result.ok)
    return host + " answered " + std::to_string(result.status) + " when asked for " +
           std::string(what) + ". Try again later.";
  std::string error = result.text;
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  error.erase(error.begin(), std::find_if_not(error.begin(), error.end(), blank));
  // Searching from the back and taking base() gives the place just behind the last visible
  // character. For a text of blanks only, the line above has already emptied it and this erases
  // nothing.
  error.erase(std::find_if_not(error.rbegin(), error.rend(), blank).base(), error.end());
  return "Torlen could not reach " + host + " to download " + std::string(what) + ": " + error +
         ". Check the internet connection and try again.";
}

// A full https address is used as it is, and a path is put behind the service address:
// /files/a.torlen becomes the base followed by /files/a.torlen. Without either, the standard path
// is built from the file name.
std::string exampleFileUrl(const ExampleEntry& entry, std::string_view serviceBase,
                           std::string_view file) {
  if (entry.url.rfind("https://", 0) == 0) return entry.url;
  if (entry.url.rfind("/", 0) == 0) return std::string(serviceBase) + entry.url;
  return std::string(serviceBase) + "/api/examples/" + std::string(file);
}

std::int64_t exampleExpectedSize() {
  // Relaxed order is enough, as the number is only shown and no other data is read on the strength
  // of it.
  return exampleProgress().expected.load(std::memory_order_relaxed);
}

std::int64_t exampleReceived() {
  return exampleProgress().file.received.load(std::memory_order_relaxed);
}

std::string formatByteSize(std::int64_t bytes) {
  if (bytes >= 1048576) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    return text;
  }
  // Rounds up to whole kilobytes and never shows 0: 1025 bytes give (1025 + 1023) / 1024 = 2 KB,
  // and an empty file gives 1 KB. From 1048576 bytes on the text is in megabytes, so 1572864 reads
  // 1.5 MB.
  const std::int64_t kb = std::max<std::int64_t>(1, (bytes + 1023) / 1024);
  return std::to_string(kb) + " KB";
}

}  // namespace torlen
