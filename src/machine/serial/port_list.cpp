/*
 * Finds the computer's serial ports by walking the tty class folder, dropping entries without
 * hardware behind them, labelling the rest and sorting them by natural name order. The folders
 * come from one shared, locked record, so listSerialPorts can be pointed at another tree, while
 * listSerialPortsIn takes them as arguments and touches no shared state. Separately, a pending
 * flag carries a port-choice request to the next poll; it has no lock and belongs to one thread.
 */
#include <algorithm>
#include <fstream>
#include <mutex>
#include <system_error>

#include "machine/serial/serial.h"
#include "machine/serial/serial_steps.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Port-choice state, used from the UI thread only.
bool choicePending = false;
std::int64_t choiceRequests = 0;

bool isPortDigit(char c) { return c >= '0' && c <= '9'; }
char lowerPortChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// -1, 0 or 1.
int naturalCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isPortDigit(a[i]) && isPortDigit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && isPortDigit(a[ei])) ++ei;
      while (ej < b.size() && isPortDigit(b[ej])) ++ej;
      // Leading zeros do not count, but the last digit of a run stays.
      while (i + 1 < ei && a[i] == '0') ++i;
      while (j + 1 < ej && b[j] == '0') ++j;
      // Without leading zeros the longer run is the larger number, so COM2 (one digit) comes
      // before COM10 (two). The digits are not converted, so a run of any length cannot overflow.
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      // Runs of equal length compare as text in the same order as by value. Equal runs are stepped
      // over whole, which makes "COM01" and "COM1" equal.
      if (int c = a.substr(i, ei - i).compare(b.substr(j, ej - j)); c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const char ca = lowerPortChar(a[i]), cb = lowerPortChar(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // One name has ended and everything before matched, so the name with nothing left comes first:
  // "ttyUSB" before "ttyUSB0".
  const std::size_t restA = a.size() - i, restB = b.size() - j;
  return restA == restB ? 0 : (restA < restB ? -1 : 1);
}

// A ttyS entry exists for every possible 8250 port; only those whose UART the kernel found are
// real. The serial core says which in the entry's "type" (0 for none), so no port is opened:
// opening one raises DTR, which resets many controllers.
bool isRealUart(const fs::path& entry) {
  std::ifstream in(entry / "type");
  long type = 0;
  // A missing or unreadable "type" fails the extraction and counts as no UART.
  return static_cast<bool>(in >> type) && type != 0;
}

// Resolves the device and each link to its real path and collects the links that meet it. A
// missing folder ends the loop at once through ec and gives an empty name, which sends the caller
// on to the driver's name.
std::string byIdName(const fs::path& byIdFolder, const fs::path& device) {
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(device, ec);
  if (ec) return {};
  std::vector<std::string> names;
  for (const fs::directory_entry& link : fs::directory_iterator(byIdFolder, ec)) {
    std::error_code linkEc;
    // A link that cannot be resolved is passed over through its own error code, so one bad link
    // does not end the search.
    if (fs::weakly_canonical(link.path(), linkEc) == target && !linkEc) {
      names.push_back(link.path().filename().string());
    }
  }
  // Several links may lead to one port and a folder is read in no fixed order; sorting makes the
  // chosen name the same on each call.
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : names.front();
}

std::string driverName(const fs::path& entry) {
  std::error_code ec;
  const fs::path driver = fs::read_symlink(entry / "device" / "driver", ec);
  return ec ? std::string() : driver.filename().string();
}

}  // namespace

bool naturalPortLess(std::string_view a, std::string_view b) { return naturalCompare(a, b) < 0; }

std::vector<SerialPortEntry> listSerialPortsIn(const fs::path& ttyClassFolder,
                                               const fs::path& devFolder,
                                               const fs::path& byIdFolder) {
  std::vector<SerialPortEntry> ports;
  std::error_code ec;
  std::vector<fs::path> entries;
  for (const fs::directory_entry& e : fs::directory_iterator(ttyClassFolder, ec)) {
    entries.push_back(e.path());
  }
  // Gives the stable sort below a fixed starting order, whatever order the folder was read in.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    std::error_code linkEc;
    if (!fs::exists(entry / "device", linkEc)) continue;  // virtual terminals, ptys
    const std::string name = entry.filename().string();
    const fs::path device = devFolder / name;
    if (name.starts_with("ttyS") && !isRealUart(entry)) continue;
    std::string label = byIdName(byIdFolder, device);
    if (label.empty()) label = driverName(entry);
    ports.push_back({device.string(), label});
  }
  // Stable, so names that compare equal keep their path order: ttyUSB01 stays before ttyUSB1.
  std::stable_sort(ports.begin(), ports.end(),
                   [](const SerialPortEntry& a, const SerialPortEntry& b) {
                     return naturalPortLess(a.port, b.port);
                   });
  return ports;
}

namespace {

// The lock guards the three paths as one set, so a listing cannot mix old and new folders.
struct PortFolders {
  std::mutex lock;
  fs::path ttyClass = "/sys/class/tty", dev = "/dev", byId = "/dev/serial/by-id";
};

PortFolders& portFolders() {
  static PortFolders folders;
  return folders;
}

}  // namespace

void setSerialPortFolders(const fs::path& ttyClassFolder, const fs::path& devFolder,
                          const fs::path& byIdFolder) {
  PortFolders& f = portFolders();
  const std::lock_guard held(f.lock);
  f.ttyClass = ttyClassFolder;
  f.dev = devFolder;
  f.byId = byIdFolder;
}

std::vector<SerialPortEntry> listSerialPorts() {
  PortFolders& f = portFolders();
  fs::path ttyClass, dev, byId;
  {
    // The paths are copied under the lock and the folders are read after its release, so a slow
    // listing does not hold up setSerialPortFolders.
    const std::lock_guard held(f.lock);
    ttyClass = f.ttyClass;
    dev = f.dev;
    byId = f.byId;
  }
  return listSerialPortsIn(ttyClass, dev, byId);
}

void requestPortChoice() {
  ++choiceRequests;
  choicePending = true;
}

// Answers a request once: the flag is cleared here, and further polls give kind 0 until
// requestPortChoice is called again. Several requests before a poll share one answer.
PortChoice takePortChoice() {
  if (!choicePending) return {};
  choicePending = false;
  // No chooser answers on this platform.
  return {3, ""};
}

}  // namespace torlen
