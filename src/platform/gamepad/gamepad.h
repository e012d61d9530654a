#pragma once

// Gamepads and joysticks as the kernel's evdev interface presents them (/dev/input/event*):
// finding them, and reading their sticks, hat and buttons. Every device is opened read-only and
// non-blocking; a pad that goes away is reported as gone and closed.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torlen {

// The axes read, in this order: ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_HAT0X,
// ABS_HAT0Y; the buttons BTN_SOUTH (0x130) to BTN_THUMBR (0x13e), bit i for code 0x130 + i.
inline constexpr std::size_t kPadAxes = 8;
inline constexpr std::size_t kPadButtons = 15;

struct PadAxisInfo {
  bool present = false;
  std::int32_t min = 0, max = 0, flat = 0;
};

// The pad's values between two reports.
struct PadInput {
  std::array<std::int32_t, kPadAxes> axes{};
  std::uint16_t buttons = 0;
};

struct PadDescription {
  std::string node;  // "/dev/input/event5"
  std::string name;  // the device's own name, or the by-id link's
  std::uint16_t bus = 0, vendor = 0, product = 0, version = 0;
  std::array<PadAxisInfo, kPadAxes> axes{};
  std::uint16_t buttons = 0;  // the buttons it has
  PadInput current;           // the values when it was described
};

// An open pad. Move-only; closes its file when destroyed.
class Gamepad {
 public:
  // Reads the whole state again after the kernel dropped events; false when it cannot.
  using Resync = std::function<bool(PadInput&)>;
  Gamepad(int fd, PadDescription description, Resync resync);
  Gamepad(Gamepad&& other) noexcept;
  Gamepad& operator=(Gamepad&& other) noexcept;
  Gamepad(const Gamepad&) = delete;
  Gamepad& operator=(const Gamepad&) = delete;
  ~Gamepad();

  // Reads every waiting event; gives how many came. The state changes at each SYN_REPORT.
  // After SYN_DROPPED the events up to the next SYN_REPORT are dropped and the state is read
  // again. A pad that is gone (ENODEV, EIO, end of file) or whose state cannot be read again is
  // closed: gone() then holds.
  std::int64_t read();
  bool gone() const { return fd_ < 0; }
  const PadDescription& description() const { return description_; }
  const PadInput& state() const { return state_; }
  // The buttons pressed at any report since the last call, also when released again.
  std::uint16_t takePresses();
  void close();

 private:
  void event(std::uint16_t type, std::uint16_t code, std::int32_t value);

  int fd_ = -1;
  PadDescription description_;
  Resync resync_;
  PadInput state_, pending_;
  std::uint16_t presses_ = 0;
  bool dropping_ = false;
  std::vector<unsigned char> carry_;  // a record's first bytes when a read split it
};

// What a look through /dev/input found: the pads opened, and a line for each that could not be.
struct PadScan {
  std::vector<Gamepad> pads;
  // "No access to /dev/input/eventN: the user needs the input group or a seat ACL"
  std::vector<std::string> notes;
};

// Opens every event node of the folder that is a gamepad or joystick (BTN_SOUTH or BTN_JOYSTICK
// keys, and ABS_X and ABS_Y). Names come from /dev/input/by-id/*-event-joystick where present.
PadScan scanGamepads(const std::string& folder = "/dev/input");

}  // namespace torlen
