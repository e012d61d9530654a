// The tests' own look at the X server. Xlib's macros (KeyPress, CursorShape ...) would clash with
// the program's names, so this file includes none of them and builds outside the unity batches.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace torlen::test {

std::vector<unsigned long> processWindows(const std::string& prefix);
std::pair<int, int> xWindowSize(unsigned long window);
bool xWindowViewable(unsigned long window);
void xShowWindow(unsigned long window, bool shown);
void xCoverAndUncover(int x, int y, int width, int height);
std::vector<unsigned long> xWindowPixels(unsigned long window);

// Only direct children of the root window are looked at, so a window that a window manager has put
// inside its own frame is not found. Without a reachable display the list is empty.
std::vector<unsigned long> processWindows(const std::string& prefix) {
  std::vector<unsigned long> found;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return found;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      bool ours = false;
      // One 32-bit item is asked for. Xlib hands such items back as unsigned long even where that
      // type has 64 bits, which is why the data is read through that type.
      if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                             &format, &items, &after, &data) == Success &&
          data && items == 1)
        ours = *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(::getpid());
      // Freed outside the check above, since a reply can carry memory without holding the one item
      // wanted.
      if (data) XFree(data);
      char* name = nullptr;
      if (ours && XFetchName(display, children[i], &name) && name) {
        if (std::string(name).starts_with(prefix)) found.push_back(children[i]);
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

std::pair<int, int> xWindowSize(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {0, 0};
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  XCloseDisplay(display);
  return {attributes.width, attributes.height};
}

bool xWindowViewable(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  XCloseDisplay(display);
  // IsViewable needs the window and all its ancestors mapped; a mapped window inside an unmapped
  // parent does not count.
  return attributes.map_state == IsViewable;
}

void xShowWindow(unsigned long window, bool shown) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  if (shown)
    XMapWindow(display, window);
  else
    XUnmapWindow(display, window);
  // Returns only after the server has handled the request, so a caller can look at the result
  // next. Under a window manager the mapping itself may still wait for that manager.
  XSync(display, False);
  XCloseDisplay(display);
}

// Another client's window over that part of the screen, shown and then gone.
void xCoverAndUncover(int x, int y, int width, int height) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  const Window cover =
      XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, 0, 0);
  XMapRaised(display, cover);
  // The map request is through before the destroy request is sent, and the second sync holds the
  // caller until the cover is gone.
  XSync(display, False);
  XDestroyWindow(display, cover);
  XSync(display, False);
  XCloseDisplay(display);
}

// Every pixel the server shows of the window, rows from the top, as 0xRRGGBB.
std::vector<unsigned long> xWindowPixels(unsigned long window) {
  std::vector<unsigned long> pixels;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return pixels;
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  // The server refuses this request for a window that is not viewable, so the window has to be
  // shown first.
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image) {
    // Pixel (x, y) lands at index y * width + x: in a window 3 wide, (1, 2) is element 7. The mask
    // drops bits above the low 24.
    for (int y = 0; y < attributes.height; ++y)
      for (int x = 0; x < attributes.width; ++x)
        pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return pixels;
}

}  // namespace torlen::test
