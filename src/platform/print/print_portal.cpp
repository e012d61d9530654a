/*
 * Shows the desktop portal's print dialog over D-Bus and turns the answer into a started PrintJob.
 * openPrintDialog listens for the Response signal, calls PreparePrint, then alternates between
 * reading the bus and serving the program's windows until the signal for its own request arrives.
 * readPrintResults gathers the chosen settings as text, fillPrintJob turns them into pages,
 * resolution and paper size, and startCupsJob opens the job on the printer. A cancel or failure
 * returns early with cancelled or error set and no CUPS job.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dbus_message.h"
#include "platform/print/print_steps.h"
#include "platform/x11/x11.h"

namespace torlen {

namespace {

constexpr const char* kPrintPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPrintPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPrintInterface = "org.freedesktop.portal.Print";
// Limits the wait for PreparePrint's reply only; the user's choice in the dialog has no time
// limit.
constexpr int kPrintCallTimeoutMs = 25000;
// Used when the dialog's resolution is absent or does not begin with a number.
constexpr int kDefaultPrintDpi = 300;
// Starting the portal by activation can take seconds on a loaded machine.
constexpr int kPrintProbeTimeoutMs = 10000;

// A setting's text: the print dialog gives its settings as strings, the page setup as numbers.
std::string printSettingText(const DBusFunctions& f, DBusMessageIter* value) {
  int type = f.dbus_message_iter_get_arg_type(value);
  if (type == DBUS_TYPE_STRING) {
    const char* text = nullptr;
    f.dbus_message_iter_get_basic(value, &text);
    return text ? text : "";
  }
  if (type == DBUS_TYPE_DOUBLE) {
    double v = 0;
    f.dbus_message_iter_get_basic(value, &v);
    // 17 significant digits let strtod read back the same double.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
  }
  if (type == DBUS_TYPE_INT32 || type == DBUS_TYPE_UINT32) {
    // Both types fill the same four bytes. The unsigned one is cast before it is widened, so
    // 4294967295 does not come out as -1.
    std::int32_t v = 0;
    f.dbus_message_iter_get_basic(value, &v);
    return std::to_string(
        type == DBUS_TYPE_INT32 ? v : static_cast<std::int64_t>(static_cast<std::uint32_t>(v)));
  }
  // Other types give an empty text, which later reads as the fallback number or as a size to
  // ignore.
  return "";
}

// Reads the leading number and ignores what follows: "600x300" gives 600, while a text without a
// leading number gives the fallback.
long printSettingInteger(const std::string& text, long fallback) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() ? v : fallback;
}

// The path at which the portal puts a request, built from the connection's name and the token:
// ":1.42" with "torlenprint1" ends in "/request/1_42/torlenprint1".
std::string printRequestPath(const DBusFunctions& f, DBusConnection* bus,
                             const std::string& token) {
  std::string sender = f.dbus_bus_get_unique_name(bus);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPrintPortalPath) + "/request/" + sender + "/" + token;
}

// The defaults stand for whatever the answer leaves out: one copy of all pages on 210 by 297 mm
// paper. Response starts at 2, so a signal without a number counts as a cancel.
struct PrintDialogAnswer {
  std::uint32_t response = 2;
  std::string printer, copies = "1", collate = "false", printPages = "all", pageRanges;
  std::string resolution, resolutionX;
  double widthMm = 210, heightMm = 297;
};

// The results are a dictionary of dictionaries: "settings" and "page-setup" each hold their own
// entries, and other keys are passed over. A width or height that is not above zero leaves the
// default.
void readPrintResults(const DBusFunctions& f, DBusMessageIter* results, PrintDialogAnswer& a) {
  forEachOption(f, results, [&](const std::string& key, DBusMessageIter* value) {
    if (key == "settings") {
      forEachOption(f, value, [&](const std::string& name, DBusMessageIter* v) {
        std::string text = printSettingText(f, v);
        if (name == "printer") a.printer = text;
        if (name == "n-copies") a.copies = text;
        if (name == "collate") a.collate = text;
        if (name == "print-pages") a.printPages = text;
        if (name == "page-ranges") a.pageRanges = text;
        if (name == "resolution") a.resolution = text;
        if (name == "resolution-x") a.resolutionX = text;
      });
    } else if (key == "page-setup") {
      forEachOption(f, value, [&](const std::string& name, DBusMessageIter* v) {
        double mm = std::strtod(printSettingText(f, v).c_str(), nullptr);
        if (name == "Width" && mm > 0) a.widthMm = mm;
        if (name == "Height" && mm > 0) a.heightMm = mm;
      });
    }
  });
}

}  // namespace

void fillPrintJob(PrintJob& job, int count, const std::vector<std::pair<int, int>>& ranges,
                  long copies, bool collate, int dpi, double paperWidthMm, double paperHeightMm) {
  // Limited while still a long, so a huge number of copies cannot change value when narrowed to
  // int.
  long n = copies < 1 ? 1 : copies > 999 ? 999 : copies;
  job.pages = printPageList(ranges, count, static_cast<int>(n), collate);
  job.dpi = dpi < 72 ? 72 : dpi;
  job.paperWidthMm = paperWidthMm;
  job.paperHeightMm = paperHeightMm;
}

// Asks for the version property only to see whether an answer comes; the value itself is not read.
bool printPortalAvailable() {
  const DBusFunctions* f = dbusFunctions();
  DBusConnection* bus = sessionBus();
  if (!f || !bus) return false;
  DBusMessage* reply = callDBusMethod(
      bus, kPrintPortal, kPrintPortalPath, "org.freedesktop.DBus.Properties", "Get",
      [](DBusWriter& args) {
        args.string(kPrintInterface);
        args.string("version");
      },
      kPrintProbeTimeoutMs);
  if (!reply) return false;
  f->dbus_message_unref(reply);
  return true;
}

PrintJob openPrintDialog(OsWindow& w, std::string_view name, int count) {
  PrintJob job;
  const DBusFunctions* f = dbusFunctions();
  DBusConnection* bus = sessionBus();
  static int counter = 0;
  // A new token for each dialog gives each request its own path, so a late answer to an earlier
  // dialog does not match this one.
  std::string token = "torlenprint" + std::to_string(++counter);
  std::string rule = "type='signal',interface='org.freedesktop.portal.Request',member='Response'";
  // The rule must be in place before PreparePrint is called, or a quick Response could be missed.
  // Given an error to fill, libdbus waits for the bus to confirm the rule; a failure is not
  // reported.
  if (f && bus) {
    DBusError error;
    f->dbus_error_init(&error);
    f->dbus_bus_add_match(bus, rule.c_str(), &error);
    f->dbus_error_free(&error);
  }
  unsigned long parentWindow = 0;
  // The desktop's dialog belongs over the window whose Print button was pressed.
  const OsWindow& over = w.native || !w.parent ? w : *w.parent;
  if (over.native) parentWindow = over.native->native;
  char parent[32] = "";
  // The portal names an X11 parent by its window id in hexadecimal, such as "x11:3a00007"; the
  // empty text means no parent.
  if (parentWindow) std::snprintf(parent, sizeof parent, "x11:%lx", parentWindow);
  int last = count > 1 ? count : 1;
  std::string failure, failureName;
  DBusMessage* reply = callDBusMethod(
      bus, kPrintPortal, kPrintPortalPath, kPrintInterface, "PreparePrint",
      [&](DBusWriter& args) {
        args.string(parent);
        args.string(std::string(name));
        args.container(DBUS_TYPE_ARRAY, "{sv}", [&](DBusWriter& settings) {
          settings.option("page-ranges", "s",
                          [&](DBusWriter& v) { v.string("1-" + std::to_string(last)); });
        });
        args.container(DBUS_TYPE_ARRAY, "{sv}", [](DBusWriter&) {});
        args.container(DBUS_TYPE_ARRAY, "{sv}", [&](DBusWriter& options) {
          options.option("handle_token", "s", [&](DBusWriter& v) { v.string(token); });
          options.option("modal", "b", [&](DBusWriter& v) { v.boolean(true); });
        });
      },
      kPrintCallTimeoutMs, &failure, &failureName);
  // Each way out after the call runs this, so match rules do not pile up on the shared connection.
  auto stopListening = [&] {
    if (!f || !bus) return;
    DBusError error;
    f->dbus_error_init(&error);
    f->dbus_bus_remove_match(bus, rule.c_str(), &error);
    f->dbus_error_free(&error);
  };
  if (!reply) {
    stopListening();
    job.error = isNoServiceError(failureName)
                    ? "printing needs the desktop's print dialog (xdg-desktop-portal), which is "
                      "not running"
                    : "the Print dialog could not open (" + failure + ")";
    return job;
  }
  std::string handle = printRequestPath(*f, bus, token);
  DBusMessageIter answer;
  if (f->dbus_message_iter_init(reply, &answer) &&
      f->dbus_message_iter_get_arg_type(&answer) == DBUS_TYPE_OBJECT_PATH) {
    const char* path = nullptr;
    f->dbus_message_iter_get_basic(&answer, &path);
    // The path the portal returned takes precedence over the computed one. It is copied because
    // its text belongs to the reply, which is released next.
    handle = path;
  }
  f->dbus_message_unref(reply);

  PrintDialogAnswer a;
  bool answered = false;
  while (!answered) {
    // Waits at most 50 ms for traffic, so the windows are served often while the dialog is open.
    // False means the connection is closed, and the loop ends unanswered.
    if (!f->dbus_connection_read_write(bus, 50)) break;
    while (DBusMessage* message = f->dbus_connection_pop_message(bus)) {
      const char* path = f->dbus_message_get_path(message);
      // Only the first Response for this request counts; the rest of the queue is still popped and
      // released.
      if (!answered &&
          f->dbus_message_is_signal(message, "org.freedesktop.portal.Request", "Response") &&
          path && handle == path) {
        answered = true;
        DBusMessageIter it;
        if (f->dbus_message_iter_init(message, &it) &&
            f->dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
          f->dbus_message_iter_get_basic(&it, &a.response);
          if (f->dbus_message_iter_next(&it)) readPrintResults(*f, &it, a);
        }
      }
      f->dbus_message_unref(message);
    }
    if (!answered) serveWindowsWhileBlocked();
  }
  stopListening();
  if (!answered) {
    job.error = "the Print dialog could not open (the desktop portal went away)";
    return job;
  }
  // 0 print, 1 cancelled, 2 ended another way: the window was closed (Escape, the close
  // button), which is a cancel too.
  if (a.response == 1 || a.response == 2 || (a.response == 0 && a.printer.empty())) {
    // Also reached when the answer is to print but names no printer, as there is no queue to send
    // to.
    job.cancelled = true;
    return job;
  }
  if (a.response != 0) {
    job.error = "the Print dialog could not open (the dialog failed)";
    return job;
  }
  // Left empty, the list stands for the whole document in printPageList.
  std::vector<std::pair<int, int>> ranges;
  if (a.printPages == "ranges") ranges = parsePortalPageRanges(a.pageRanges);
  // The horizontal resolution is preferred when both are given.
  int dpi = static_cast<int>(
      printSettingInteger(a.resolutionX.empty() ? a.resolution : a.resolutionX, kDefaultPrintDpi));
  job.printer = a.printer;
  fillPrintJob(job, count, ranges, printSettingInteger(a.copies, 1), a.collate == "true", dpi,
               a.widthMm, a.heightMm);
  // The result can be dropped: on failure job.error holds the reason and ready stays false.
  startCupsJob(job, name);
  return job;
}

}  // namespace torlen
