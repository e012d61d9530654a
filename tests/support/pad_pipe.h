#pragma once
// A gamepad fed through a pipe with the kernel's input_event records, which
// tests/support/pad_events.py writes with Python's struct and python3-evdev's code table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gamepad/gamepad_steps.h"
#include "support/test_support.h"

namespace torlen::test {

// The records of words such as "ABS_X=16384 BTN_SOUTH=1 SYN DROPPED".
inline std::string padRecords(const std::string& words) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");  // set by CTest
  const std::string hex =
      runOrFail(std::string(kSystemPython) + " " + std::string(source ? source : ".") +
                "/tests/support/pad_events.py " + words);
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// A common pad as its driver describes it: sticks -32768..32767 (flat 128), triggers 0..255,
// the hat -1..1, the 15 buttons.
inline std::shared_ptr<PadDescription> commonPad() {
  auto d = std::make_shared<PadDescription>();
  d->name = "Test Pad";
  d->node = "pipe";
  for (std::size_t i : {0u, 1u, 3u, 4u}) d->axes[i] = {true, -32768, 32767, 128};
  for (std::size_t i : {2u, 5u}) d->axes[i] = {true, 0, 255, 0};
  for (std::size_t i : {6u, 7u}) d->axes[i] = {true, -1, 1, 0};
  d->buttons = 0x7fff;
  return d;
}

struct PipePad {
  PipePad() : description(commonPad()) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    writeEnd = fds[1];
    pad = std::make_unique<Gamepad>(gamepadFromFile(fds[0], description));
  }
  ~PipePad() { closeWrite(); }
  void write(const std::string& bytes) const {
    ASSERT_EQ(::write(writeEnd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void send(const std::string& words) const { write(padRecords(words)); }
  void closeWrite() {
    if (writeEnd >= 0) ::close(writeEnd);
    writeEnd = -1;
  }
  std::shared_ptr<PadDescription> description;
  int writeEnd = -1;
  std::unique_ptr<Gamepad> pad;
};

}  // namespace torlen::test
