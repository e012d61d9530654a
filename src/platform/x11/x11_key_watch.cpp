// A window's chosen keys read on an X connection and a thread of their own. Several clients may
// select key events on one window, and the server sends each of them its copy, so the watch
// sees a key when it is pressed while the UI thread's connection keeps the same events for the
// frame that reads them next.

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/x11/x11_display.h"

namespace torlen {

struct X11KeyWatch {
  Display* display = nullptr;
  int wakeFd = -1;  // written once to end the thread
  std::vector<KeyCode> keys;
  std::function<void(KeyCode, std::uint8_t)> onKey;
  std::bitset<256> down;  // X key codes held, so that a held key's repeats act once
  std::thread thread;

  ~X11KeyWatch();
};

namespace {

void watchedKeyEvent(X11KeyWatch& watch, const XEvent& event) {
  const x11::XlibFunctions& x = x11::xlib();
  switch (event.type) {
    case KeyPress: {
      const unsigned code = event.xkey.keycode & 0xFF;
      const bool repeat = watch.down.test(code);
      watch.down.set(code);
      if (repeat) return;
      const auto xCode = static_cast<::KeyCode>(event.xkey.keycode);
      const KeyCode key = keyCodeForKeysym(x.XkbKeycodeToKeysym(watch.display, xCode, 0, 0));
      if (std::find(watch.keys.begin(), watch.keys.end(), key) != watch.keys.end())
        watch.onKey(key, x11::keyModsOfState(event.xkey.state));
      return;
    }
    case KeyRelease:
      watch.down.reset(event.xkey.keycode & 0xFF);
      return;
    case FocusOut:
      watch.down.reset();
      return;
    default:
      return;
  }
}

void runKeyWatch(X11KeyWatch& watch) {
  const x11::XlibFunctions& x = x11::xlib();
  for (;;) {
    while (x.XPending(watch.display) > 0) {
      XEvent event;
      x.XNextEvent(watch.display, &event);
      watchedKeyEvent(watch, event);
    }
    pollfd fds[2] = {{x.XConnectionNumber(watch.display), POLLIN, 0}, {watch.wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
  }
}

}  // namespace

X11KeyWatch::~X11KeyWatch() {
  if (thread.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof one);
    thread.join();
  }
  if (display) x11::xlib().XCloseDisplay(display);
  if (wakeFd >= 0) ::close(wakeFd);
}

std::shared_ptr<X11KeyWatch> watchNativeKeys(X11Window& w, std::vector<KeyCode> keys,
                                             std::function<void(KeyCode, std::uint8_t)> onKey) {
  if (w.native == 0 || keys.empty() || !onKey) return nullptr;
  const x11::XlibFunctions& x = x11::xlib();
  auto watch = std::make_shared<X11KeyWatch>();
  watch->keys = std::move(keys);
  watch->onKey = std::move(onKey);
  watch->wakeFd = ::eventfd(0, EFD_CLOEXEC);
  if (watch->wakeFd < 0) return nullptr;
  watch->display = x.XOpenDisplay(nullptr);
  if (!watch->display) return nullptr;
  // Held keys send presses only, as on the UI thread's connection.
  x.XkbSetDetectableAutoRepeat(watch->display, True, nullptr);
  x.XSelectInput(watch->display, w.native, KeyPressMask | KeyReleaseMask | FocusChangeMask);
  x.XSync(watch->display, False);
  try {
    watch->thread = std::thread(runKeyWatch, std::ref(*watch));
  } catch (const std::system_error&) {
    return nullptr;
  }
  return watch;
}

}  // namespace torlen
