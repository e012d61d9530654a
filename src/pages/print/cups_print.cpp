/*
 * Finds libcups at run time and prints PDFs through function pointers kept in one process-wide
 * record. Listing printers and printing both go through hasCups(), so the first of them to run
 * makes the search and later ones reuse its result. printViaCups makes a temporary file, writes
 * the PDF into it and calls sendPdfToPrinter, which hands it to CUPS, deletes it and shows the
 * outcome. For a manual it stops once the file exists: the path and the pending flag stay in
 * app.print, and busy stays set until the hand-off in printing.cpp.
 */
#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/errors.h"
#include "base/utf8.h"
#include "pages/pdf/pdf.h"
#include "pages/print/cups_steps.h"
#include "pages/print/print.h"
#include "platform/system_library.h"
#include "state/app/app.h"

namespace torlen {

namespace {

// The pointer types come from the CUPS header through decltype, which names the functions without
// calling them, so a signature cannot drift from the header's. A pointer is usable only while
// loaded is true.
struct CupsLibrary {
  std::vector<std::string> names = {"libcups.so.2", "libcups.so", "libcups.so.3"};
  bool tried = false, loaded = false;
  int attempts = 0;
  decltype(&::cupsGetDests) getDests = nullptr;
  decltype(&::cupsFreeDests) freeDests = nullptr;
  decltype(&::cupsPrintFile) printFile = nullptr;
  decltype(&::cupsLastErrorString) lastErrorString = nullptr;
};

// The record is built on the first call and shared by the whole process. Nothing here locks it, so
// calls that change it must not overlap with others.
CupsLibrary& cupsLibrary() {
  static CupsLibrary library;
  return library;
}

// The returned text belongs to dest and dies when the list is freed, so callers copy it. Null
// means that the option is absent or has no value.
const char* destOption(const cups_dest_t& dest, const char* name) {
  for (int i = 0; i < dest.num_options; ++i)
    if (dest.options[i].name && std::strcmp(dest.options[i].name, name) == 0)
      return dest.options[i].value;
  return nullptr;
}

// The folder of the temporary PDF: the user's own runtime folder, else the temporary one.
std::filesystem::path printTempFolder() {
  // A variable that is set but names no existing directory is passed over. The error_code form
  // makes an unreadable path count as "no" instead of throwing.
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    std::error_code error;
    if (value && *value && std::filesystem::is_directory(value, error)) return value;
  }
  return "/tmp";
}

}  // namespace

void setCupsLibraryNames(std::vector<std::string> names) {
  CupsLibrary& library = cupsLibrary();
  library.names = std::move(names);
  // Clearing tried makes the next loadCups() search again; the pointers are cleared too, so that
  // none from the earlier library remains.
  library.tried = library.loaded = false;
  library.attempts = 0;
  library.getDests = nullptr;
  library.freeDests = nullptr;
  library.printFile = nullptr;
  library.lastErrorString = nullptr;
}

bool loadCups() {
  CupsLibrary& library = cupsLibrary();
  if (library.tried) return library.loaded;
  // Set before the search, so a failure is remembered as well: later calls return false at once
  // without looking for the files again.
  library.tried = true;
  ++library.attempts;
  std::vector<const char*> names;
  // These pointers borrow from library.names, which must stay unchanged until the search below
  // returns.
  for (const std::string& name : library.names) names.push_back(name.c_str());
  const FunctionSlot functions[] = {
      {"cupsGetDests", reinterpret_cast<void**>(&library.getDests)},
      {"cupsFreeDests", reinterpret_cast<void**>(&library.freeDests)},
      {"cupsPrintFile", reinterpret_cast<void**>(&library.printFile)},
      {"cupsLastErrorString", reinterpret_cast<void**>(&library.lastErrorString)},
  };
  // The 3 covers the first three slots, which are required, so their order in the table matters.
  // cupsLastErrorString may be missing, which is why cupsPrintPdf tests that pointer before
  // calling it.
  library.loaded = loadFirstLibrary(names, functions, 3);
  return library.loaded;
}

bool hasCups() { return loadCups(); }

int cupsLoadAttempts() { return cupsLibrary().attempts; }

std::vector<CupsPrinter> listPrinters() {
  std::vector<CupsPrinter> printers;
  if (!hasCups()) return printers;
  const CupsLibrary& library = cupsLibrary();
  // CUPS allocates this array. Whatever is kept from it is copied into strings before freeDests
  // releases it at the end.
  cups_dest_t* dests = nullptr;
  const int n = library.getDests(&dests);
  for (int i = 0; i < n; ++i) {
    const cups_dest_t& dest = dests[i];
    if (!dest.name) continue;
    CupsPrinter printer;
    printer.queue = dest.name;
    printer.name = dest.name;
    // An instance gets a name such as "office/draft" while its queue stays "office"; cupsPrintPdf
    // relies on that slash to tell the two apart.
    if (dest.instance && *dest.instance) {
      printer.name += "/";
      printer.name += dest.instance;
      // The instance's own options: those the queue itself has not, or has with another value.
      const cups_dest_t* base = nullptr;
      for (int k = 0; k < n; ++k)
        if (dests[k].name && std::strcmp(dests[k].name, dest.name) == 0 &&
            !(dests[k].instance && *dests[k].instance))
          base = &dests[k];
      // If the queue has sides=one-sided and the instance has sides=one-sided and print-quality=3,
      // only print-quality is kept. Without a matching queue entry, base is null and each option
      // with a name and a value is kept.
      for (int k = 0; k < dest.num_options; ++k) {
        const cups_option_t& option = dest.options[k];
        if (!option.name || !option.value) continue;
        const char* mine = base ? destOption(*base, option.name) : nullptr;
        if (!mine || std::strcmp(mine, option.value) != 0)
          printer.options.emplace_back(option.name, option.value);
      }
    }
    printer.isDefault = dest.is_default != 0;
    if (const char* info = destOption(dest, "printer-info")) printer.info = info;
    if (const char* location = destOption(dest, "printer-location")) printer.location = location;
    // The default printer goes to the front, so index 0, which refreshPrinters falls back on, is
    // the default when there is one.
    if (printer.isDefault)
      printers.insert(printers.begin(), std::move(printer));
    else
      printers.push_back(std::move(printer));
  }
  if (n > 0) library.freeDests(n, dests);
  return printers;
}

std::string printerLabel(const CupsPrinter& printer) {
  // An instance shares its queue's info: without its own part it would read as the queue.
  const bool instance = !printer.queue.empty() && printer.name.size() > printer.queue.size() &&
                        printer.name.starts_with(printer.queue + "/");
  const std::string queue = instance ? printer.queue : printer.name;
  const std::string shown = !printer.info.empty() && printer.info != queue ? printer.info : queue;
  // The cut starts at the slash itself: for queue "q" and name "q/draft" it begins at 1 and yields
  // "/draft".
  return instance ? shown + printer.name.substr(printer.queue.size()) : shown;
}

std::pair<bool, std::string> cupsPrintPdf(std::string_view printer, const std::string& path,
                                          std::string_view title, const PrintOptions& options) {
  if (!hasCups()) return {false, "No printing system (CUPS) found"};
  const CupsLibrary& library = cupsLibrary();
  std::string queue(printer);
  PrintOptions all;
  // A slash marks an instance. Its options are looked up in a fresh list; if the instance has gone
  // since it was chosen, the job still goes to the queue, with just the options given.
  if (const std::size_t slash = queue.find('/'); slash != std::string::npos) {
    for (const CupsPrinter& known : listPrinters())
      if (known.name == printer)
        for (const auto& option : known.options) {
          bool overridden = false;
          // Options are compared by name alone, so a given sides value replaces the instance's
          // whatever either one says, and no name is sent twice on the instance's account.
          for (const auto& chosen : options) overridden |= chosen.first == option.first;
          if (!overridden) all.push_back(option);
        }
    // "office/draft" has its slash at 6 and is cut to "office", the name CUPS knows the queue by.
    queue.resize(slash);
  }
  all.insert(all.end(), options.begin(), options.end());
  // The entries point into the strings of all, so all must not change until printFile has
  // returned. The casts are there because the fields of cups_option_t are plain char pointers.
  std::vector<cups_option_t> array;
  for (auto& [name, value] : all)
    array.push_back({const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str())});
  // A string_view need not end in a zero byte, so the title is copied to get a C string.
  const std::string name(title);
  const int job = library.printFile(queue.c_str(), path.c_str(), name.c_str(),
                                    static_cast<int>(array.size()), array.data());
  // cupsPrintFile returns the job's number, or 0 when it failed.
  if (job > 0) return {true, "job " + std::to_string(job)};
  std::string message;
  if (library.lastErrorString)
    if (const char* text = library.lastErrorString()) message = std::string(trimAsciiSpace(text));
  if (message.empty()) message = "the printer did not take the job";
  return {false, message};
}

std::string printTempPath() {
  const std::string pattern =
      (printTempFolder() / ("torlen-print-" + std::to_string(::getpid()) + "-XXXXXX.pdf")).string();
  // mkstemps replaces the X's in place, so it needs a writable buffer ending in a zero byte. Its
  // argument 4 is the length of ".pdf", the part after the X's.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemps makes the file with O_EXCL and mode 0600: a link planted at the name is never
  // followed, and nobody else can read or swap what we write.
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0)
    throw IOError("could not make a temporary file in " + printTempFolder().string() + ": " +
                  std::strerror(errno));
  ::close(fd);
  // The descriptor is closed but the empty file stays and keeps the name taken; writePrintFile
  // opens it again by path.
  return name.data();
}

void writePrintFile(const std::string& path, std::string_view bytes) {
  // There is no O_CREAT: the file must already exist, made by printTempPath, and one that has
  // vanished is an error.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw IOError("could not write " + path + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked, so the loop continues from done. A signal that
    // interrupts it before any byte is written is simply tried again.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reason is copied first because close may change errno.
      const std::string reason = std::strerror(errno);
      ::close(fd);
      throw IOError("could not write " + path + ": " + reason);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on close, so its result counts as well.
  if (::close(fd) != 0) throw IOError("could not write " + path + ": " + std::strerror(errno));
}

void sendPdfToPrinter(AppState& app, const std::string& path) {
  PrintState& print = app.print;
  const std::string title = printJobTitle(app, print.kind);
  const auto [ok, message] = cupsPrintPdf(print.jobPrinter, path, title, print.jobOptions);
  // The file is removed whether or not the job was taken, since cupsPrintFile has passed its
  // contents on by the time it returns. A failed removal is ignored so that the print result is
  // still shown.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  showStatus(app, ok ? "Sent " + title + " to " + print.jobPrinter : "Printing failed: " + message);
}

void printViaCups(AppState& app) {
  PrintState& print = app.print;
  // Every exit below clears busy again, except that of a manual whose file was made: that job is
  // still under way.
  print.busy = true;
  if (print.kind == pkManual) {
    try {
      print.manualPdfPath = printTempPath();
    } catch (const std::exception& error) {
      showStatus(app, std::string("Printing failed: ") + error.what());
      print.busy = false;
      return;
    }
    // Results of an earlier manual are cleared before the request is raised, or printNextPage
    // could take an old ready flag for this job's.
    print.manualReady = false;
    print.manualError.clear();
    print.manualPending = true;
    showStatus(app, "Preparing the manual for the printer...");
    return;
  }
  const PageDocPtr doc = print.doc;
  if (!doc) {
    print.busy = false;
    return;
  }
  // Declared outside the try so that the handler can delete the file. It is still empty when
  // printTempPath itself failed, and then there is nothing to delete.
  std::string path;
  try {
    path = printTempPath();
    const Bytes pdf = pageDocToPdf(*doc);
    writePrintFile(path, std::string_view(reinterpret_cast<const char*>(pdf.data()), pdf.size()));
    sendPdfToPrinter(app, path);
  } catch (const std::exception& error) {
    if (!path.empty()) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
    showStatus(app, std::string("Printing failed: ") + error.what());
  }
  print.busy = false;
}

}  // namespace torlen
