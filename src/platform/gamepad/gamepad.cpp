/*
 * Finds evdev pads and turns their event stream into a state of axes and buttons. scanGamepads
 * opens the nodes, describeDevice decides whether each is a pad and reads its starting values, and
 * a Gamepad then takes over the file descriptor. Gamepad::read cuts the bytes into records and
 * passes them to event, which collects changes in pending_ and publishes them to state_ at a
 * report. After a dropped stretch the resync function given to the constructor replaces pending_
 * instead. Once fd_ is -1 the pad is gone and read does nothing.
 */
#include "platform/gamepad/gamepad.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/gamepad/gamepad_steps.h"

namespace torlen {

namespace fs = std::filesystem;

namespace {

// A code's place here is its index in PadInput::axes and PadDescription::axes, so the order must
// stay as the header gives it.
constexpr std::uint16_t kAxisCodes[kPadAxes] = {ABS_X,  ABS_Y,  ABS_Z,     ABS_RX,
                                                ABS_RY, ABS_RZ, ABS_HAT0X, ABS_HAT0Y};
constexpr std::uint16_t kFirstButton = BTN_SOUTH;  // 0x130, BTN_THUMBR is 0x13e

static_assert(BTN_THUMBR - BTN_SOUTH + 1 == kPadButtons);

int axisIndex(std::uint16_t code) {
  const auto* at = std::find(std::begin(kAxisCodes), std::end(kAxisCodes), code);
  return at == std::end(kAxisCodes) ? -1 : static_cast<int>(at - std::begin(kAxisCodes));
}

// Bits are counted from the low bit of the first byte: bit 0x130 (304) is bit 0 of byte 38.
bool bitSet(const unsigned char* bits, std::size_t bit) {
  return (bits[bit / CHAR_BIT] >> (bit % CHAR_BIT)) & 1;
}

// The state of a kernel device read anew: every axis value and the keys held.
bool readDeviceState(int fd, const PadDescription& description, PadInput& input) {
  for (std::size_t i = 0; i < kPadAxes; ++i) {
    if (!description.axes[i].present) continue;
    input_absinfo info{};
    // A failure here can leave input partly overwritten, so callers drop it when the result is
    // false.
    if (::ioctl(fd, EVIOCGABS(kAxisCodes[i]), &info) < 0) return false;
    input.axes[i] = info.value;
  }
  unsigned char keys[KEY_MAX / CHAR_BIT + 1]{};
  if (::ioctl(fd, EVIOCGKEY(sizeof keys), keys) < 0) return false;
  input.buttons = 0;
  for (std::size_t b = 0; b < kPadButtons; ++b)
    if (bitSet(keys, kFirstButton + b)) input.buttons |= static_cast<std::uint16_t>(1u << b);
  return true;
}

// The pad's description from its ioctls; false when it is not a gamepad or joystick.
bool describeDevice(int fd, PadDescription& d) {
  unsigned char keyBits[KEY_MAX / CHAR_BIT + 1]{}, absBits[ABS_MAX / CHAR_BIT + 1]{};
  if (::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keyBits), keyBits) < 0) return false;
  if (::ioctl(fd, EVIOCGBIT(EV_ABS, sizeof absBits), absBits) < 0) return false;
  const bool padKeys = bitSet(keyBits, BTN_GAMEPAD) || bitSet(keyBits, BTN_JOYSTICK);
  if (!padKeys || !bitSet(absBits, ABS_X) || !bitSet(absBits, ABS_Y)) return false;
  char name[256]{};
  if (::ioctl(fd, EVIOCGNAME(sizeof name - 1), name) >= 0 && name[0]) d.name = name;
  input_id id{};
  if (::ioctl(fd, EVIOCGID, &id) >= 0) {
    d.bus = id.bustype;
    d.vendor = id.vendor;
    d.product = id.product;
    d.version = id.version;
  }
  for (std::size_t i = 0; i < kPadAxes; ++i) {
    if (!bitSet(absBits, kAxisCodes[i])) continue;
    input_absinfo info{};
    // An axis whose range cannot be read stays absent, and readDeviceState then leaves it out.
    if (::ioctl(fd, EVIOCGABS(kAxisCodes[i]), &info) < 0) continue;
    d.axes[i] = {true, info.minimum, info.maximum, info.flat};
  }
  for (std::size_t b = 0; b < kPadButtons; ++b)
    if (bitSet(keyBits, kFirstButton + b)) d.buttons |= static_cast<std::uint16_t>(1u << b);
  return readDeviceState(fd, d, d.current);
}

// The by-id names of the joystick nodes: the link's name without "usb-" and "-event-joystick".
std::vector<std::pair<std::string, std::string>> byIdNames(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(folder) / "by-id", ec)) {
    std::string link = entry.path().filename().string();
    constexpr std::string_view kTail = "-event-joystick";
    // For "usb-Some_Pad-event-joystick" the tail goes, then the text up to the first dash, then
    // underscores become blanks: "Some Pad".
    if (link.size() <= kTail.size() || !link.ends_with(kTail)) continue;
    // scanGamepads compares this path with the node's path as text, so the link is resolved to the
    // node it points at.
    const fs::path target = fs::weakly_canonical(entry.path(), ec);
    if (ec) continue;
    link.resize(link.size() - kTail.size());
    if (const auto dash = link.find('-'); dash != std::string::npos) link.erase(0, dash + 1);
    std::replace(link.begin(), link.end(), '_', ' ');
    names.emplace_back(target.string(), link);
  }
  return names;
}

}  // namespace

Gamepad::Gamepad(int fd, PadDescription description, Resync resync)
    : fd_(fd), description_(std::move(description)), resync_(std::move(resync)) {
  // Both start alike, so buttons already held when the pad was opened do not count as presses at
  // the first report.
  state_ = pending_ = description_.current;
}

// fd_ has its default -1 here, so the close() inside the assignment finds nothing to close.
Gamepad::Gamepad(Gamepad&& other) noexcept { *this = std::move(other); }

Gamepad& Gamepad::operator=(Gamepad&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    description_ = std::move(other.description_);
    resync_ = std::move(other.resync_);
    state_ = other.state_;
    pending_ = other.pending_;
    presses_ = other.presses_;
    dropping_ = other.dropping_;
    carry_ = std::move(other.carry_);
  }
  return *this;
}

Gamepad::~Gamepad() { close(); }

void Gamepad::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::uint16_t Gamepad::takePresses() { return std::exchange(presses_, 0); }

void Gamepad::event(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  if (type == EV_SYN && code == SYN_DROPPED) {
    dropping_ = true;
    return;
  }
  if (type == EV_SYN && code == SYN_REPORT) {
    if (dropping_) {
      // What came between the drop and this report is incomplete: the device is asked instead.
      dropping_ = false;
      // Starting from state_ keeps the last value of axes the resync does not read.
      PadInput fresh = state_;
      if (!resync_ || !resync_(fresh)) {
        close();
        return;
      }
      pending_ = fresh;
    }
    // Takes the buttons down now and up at the last report: 0b0011 after 0b0001 adds 0b0010. It
    // must run before state_ is overwritten.
    presses_ |= static_cast<std::uint16_t>(pending_.buttons & ~state_.buttons);
    state_ = pending_;
    return;
  }
  if (dropping_) return;
  if (type == EV_ABS) {
    if (const int i = axisIndex(code); i >= 0) pending_.axes[static_cast<std::size_t>(i)] = value;
  } else if (type == EV_KEY && code >= kFirstButton && code < kFirstButton + kPadButtons) {
    // Code 0x133 sets or clears bit 3; a value of 2, the kernel's key repeat, counts as held.
    const auto bit = static_cast<std::uint16_t>(1u << (code - kFirstButton));
    pending_.buttons =
        static_cast<std::uint16_t>(value ? pending_.buttons | bit : pending_.buttons & ~bit);
  }
}

std::int64_t Gamepad::read() {
  std::int64_t events = 0;
  // The records as the kernel writes them: a struct timeval, then type, code and value.
  constexpr std::size_t kRecord = sizeof(input_event);
  unsigned char buffer[64 * kRecord];
  while (fd_ >= 0) {
    std::size_t have = carry_.size();
    if (have > 0) std::memcpy(buffer, carry_.data(), have);
    // While the loop goes on, carry_ holds less than one record, so the buffer has room left.
    // Asking for zero bytes would look like the end of the file.
    const ssize_t n = ::read(fd_, buffer + have, sizeof buffer - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) close();  // ENODEV, EIO: unplugged
      break;
    }
    if (n == 0) {
      close();
      break;
    }
    have += static_cast<std::size_t>(n);
    std::size_t at = 0;
    // event can close the pad when a resync fails, which ends both loops.
    for (; at + kRecord <= have && fd_ >= 0; at += kRecord) {
      input_event record;
      std::memcpy(&record, buffer + at, kRecord);
      event(record.type, record.code, record.value);
      ++events;
    }
    carry_.assign(buffer + at, buffer + have);
  }
  return events;
}

Gamepad gamepadFromFile(int fd, std::shared_ptr<PadDescription> description) {
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  PadDescription first = description ? *description : PadDescription{};
  // The function shares ownership of the description, so it sees values the caller changes later,
  // while the Gamepad keeps the copy taken above.
  return Gamepad(fd, std::move(first), [description](PadInput& input) {
    if (!description) return false;
    input = description->current;
    return true;
  });
}

PadScan scanGamepads(const std::string& folder) {
  PadScan scan;
  std::error_code ec;
  std::vector<std::string> nodes;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("event")) nodes.push_back(entry.path().string());
  }
  if (nodes.empty()) return scan;
  // Putting shorter paths first places event2 before event10, which plain text order would turn
  // round.
  std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  const auto names = byIdNames(folder);
  for (const std::string& node : nodes) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == EACCES)
        scan.notes.push_back("No access to " + node +
                             ": the user needs the input group or a seat ACL");
      continue;
    }
    PadDescription d;
    d.node = node;
    if (!describeDevice(fd, d)) {
      ::close(fd);
      continue;
    }
    for (const auto& [target, name] : names)
      if (target == node && d.name.empty()) d.name = name;
    if (d.name.empty()) d.name = "Gamepad";
    // The resync function needs its own copy because d is moved from in the same call. It holds
    // the descriptor as a plain number; the Gamepad owns and closes it, and calls the function
    // only while it is open.
    PadDescription copy = d;
    scan.pads.emplace_back(
        fd, std::move(d), [fd, copy](PadInput& input) { return readDeviceState(fd, copy, input); });
  }
  return scan;
}

}  // namespace torlen
