/*
 * Shows a message in a plain Xlib window and blocks until the user dismisses it with a key, the OK
 * button or the window's close button. The text is wrapped by its pixel width in the server's
 * font, and the resulting lines fix the size of the window and the place of the button. The
 * drawing code and the click test share that geometry. If Xlib, a display or the font cannot be
 * had, it returns without showing anything.
 */
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/x11/x11_display.h"

namespace torlen {

namespace {

constexpr int kMargin = 16;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kMaxTextWidth = 560;

// Breaks the text into lines no wider than maxWidth, at spaces where it can.
std::vector<std::string> wrapText(const x11::XlibFunctions& x, XFontStruct* font,
                                  const std::string& text, int maxWidth) {
  auto widthOf = [&](const std::string& s) {
    return x.XTextWidth(font, s.data(), static_cast<int>(s.size()));
  };
  std::vector<std::string> lines;
  std::size_t at = 0;
  // The test includes the end of the text, so an empty text gives one empty line and "a\n" gives
  // "a" and an empty line.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(at, end - at);
    at = end + 1;
    std::string line;
    std::size_t word = 0;
    while (word < paragraph.size()) {
      std::size_t next = paragraph.find(' ', word);
      if (next == std::string::npos) next = paragraph.size();
      std::string piece = paragraph.substr(word, next - word);
      word = next + 1;
      std::string candidate = line.empty() ? piece : line + " " + piece;
      // With 6-pixel characters and a limit of 560, a line of 90 characters and a word of 5 make
      // 96 with the space, or 576 pixels, so the word starts the next line.
      if (!line.empty() && widthOf(candidate) > maxWidth) {
        lines.push_back(line);
        line = piece;
      } else {
        line = candidate;
      }
      // A word wider than a line is cut where it has to be.
      while (line.size() > 1 && widthOf(line) > maxWidth) {
        // The cut shrinks until the front part fits but keeps at least one character, so the loop
        // ends even when a single character is too wide. At 6 pixels each, 200 characters under a
        // limit of 560 become 93, 93 and 14; the last 14 stay in line, and the next word may join
        // them.
        std::size_t cut = line.size() - 1;
        while (cut > 1 && widthOf(line.substr(0, cut)) > maxWidth) --cut;
        lines.push_back(line.substr(0, cut));
        line = line.substr(cut);
      }
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

void showErrorBox(std::string_view caption, std::string_view text) {
  const x11::XlibFunctions* found = x11::xlibIfAvailable();
  if (!found) return;
  const x11::XlibFunctions& x = *found;
  x11::installErrorHandlers(x);
  // A connection of its own: the box works before the program's windows exist and after they
  // are gone, and leaves their event queue alone.
  Display* d = x.XOpenDisplay(nullptr);
  if (!d) return;
  XFontStruct* font = x.XLoadQueryFont(d, "fixed");
  if (!font) {
    x.XCloseDisplay(d);
    return;
  }
  int screen = DefaultScreen(d);
  // XDrawString and XTextWidth take one byte per character, hence Latin-1; wrapText can then cut
  // at any byte.
  std::vector<std::string> lines = wrapText(x, font, x11::latin1Of(text), kMaxTextWidth);
  int lineHeight = font->ascent + font->descent + 2;
  int textWidth = kButtonWidth;
  for (const std::string& line : lines)
    textWidth = std::max(textWidth, x.XTextWidth(font, line.data(), static_cast<int>(line.size())));
  int width = std::max(240, textWidth + 2 * kMargin);
  // Three lines of 15 pixels give 16 + 45 + 16 + 26 + 16 = 119, which puts the top of the button
  // at 77, one margin below the text.
  int height =
      kMargin + static_cast<int>(lines.size()) * lineHeight + kMargin + kButtonHeight + kMargin;
  unsigned long white = WhitePixel(d, screen), black = BlackPixel(d, screen);
  Window root = RootWindow(d, screen);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = white;
  // Selected at creation, before the window is mapped, so the first MapNotify and Expose are not
  // missed; the loop below needs both.
  attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask;
  Window box = x.XCreateWindow(d, root, 0, 0, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  std::string title(caption);
  x.XChangeProperty(d, box, x.XInternAtom(d, "_NET_WM_NAME", False),
                    x.XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
  // The older title property, in Latin-1, serves window managers that do not read _NET_WM_NAME.
  std::string plainTitle = x11::latin1Of(caption);
  x.XChangeProperty(d, box, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(plainTitle.data()),
                    static_cast<int>(plainTitle.size()));
  Atom deleteWindow = x.XInternAtom(d, "WM_DELETE_WINDOW", False);
  // With this protocol registered, the window manager's close button sends a ClientMessage instead
  // of cutting the connection.
  x.XSetWMProtocols(d, box, &deleteWindow, 1);
  Atom dialog = x.XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  x.XChangeProperty(d, box, x.XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog), 1);
  GC gc = x.XCreateGC(d, box, 0, nullptr);
  x.XSetFont(d, gc, font->fid);
  x.XMapWindow(d, box);

  int buttonX = (width - kButtonWidth) / 2;
  int buttonY = height - kMargin - kButtonHeight;
  auto draw = [&] {
    x.XClearWindow(d, box);
    x.XSetForeground(d, gc, black);
    // XDrawString places text by its baseline, so the first one lies an ascent below the margin.
    int y = kMargin + font->ascent;
    for (const std::string& line : lines) {
      x.XDrawString(d, box, gc, kMargin, y, line.data(), static_cast<int>(line.size()));
      y += lineHeight;
    }
    // XDrawRectangle covers one pixel more than the size it is given; less one, the outline fills
    // exactly the 80 by 26 pixels that the click test accepts.
    x.XDrawRectangle(d, box, gc, buttonX, buttonY, kButtonWidth - 1, kButtonHeight - 1);
    int labelWidth = x.XTextWidth(font, "OK", 2);
    // Centres the label by its baseline: with ascent 11 and descent 2 it is (26 + 11 - 2) / 2 = 17
    // below the button's top, leaving 6 pixels above and 7 below.
    x.XDrawString(d, box, gc, buttonX + (kButtonWidth - labelWidth) / 2,
                  buttonY + (kButtonHeight + font->ascent - font->descent) / 2, "OK", 2);
  };
  for (bool open = true; open;) {
    XEvent event;
    x.XNextEvent(d, &event);
    switch (event.type) {
      case MapNotify:
        // Without a window manager nothing gives the box the keyboard.
        x.XSetInputFocus(d, box, RevertToParent, CurrentTime);
        break;
      case Expose:
        // The count tells how many Expose events of the same run still follow; draw repaints the
        // whole window, so once at the last is enough.
        if (event.xexpose.count == 0) draw();
        break;
      case KeyPress: {
        KeySym keysym = NoSymbol;
        char ignored[8];
        x.XLookupString(&event.xkey, ignored, sizeof ignored, &keysym, nullptr);
        if (keysym == XK_Return || keysym == XK_KP_Enter || keysym == XK_Escape) open = false;
        break;
      }
      case ButtonPress:
        if (event.xbutton.button == Button1 && event.xbutton.x >= buttonX &&
            event.xbutton.x < buttonX + kButtonWidth && event.xbutton.y >= buttonY &&
            event.xbutton.y < buttonY + kButtonHeight)
          open = false;
        break;
      case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) open = false;
        break;
      default:
        break;
    }
  }
  x.XFreeGC(d, gc);
  x.XFreeFont(d, font);
  x.XDestroyWindow(d, box);
  x.XCloseDisplay(d);
}

}  // namespace torlen
