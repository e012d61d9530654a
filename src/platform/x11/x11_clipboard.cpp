#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include "base/utf8.h"
#include "platform/uri_list.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_steps.h"

namespace torlen {

namespace {

using x11::Connection;
using Clock = std::chrono::steady_clock;

// Another program's offer larger than this is abandoned: the clipboard is never a way to make
// the program hold gigabytes.
constexpr std::size_t kMaxClipboardTransfer = std::size_t{256} << 20;
std::size_t gTransferLimit = kMaxClipboardTransfer;
constexpr auto kClipboardAnswerTimeout = std::chrono::seconds(2);
constexpr auto kClipboardManagerTimeout = std::chrono::seconds(1);

// One INCR transfer of our text to a requestor, a chunk each time it deletes the property.
struct OutgoingTransfer {
  Window requestor = 0;
  Atom property = 0;
  Atom type = 0;
  std::string data;
  std::size_t offset = 0;
};

struct ClipboardState {
  bool hooked = false;
  bool watching = false;  // XFixes tells of every owner change
  bool owning = false;
  Window owner = 0;
  Time ownTime = CurrentTime;
  bool hasText = false;  // false: owned with no content (clearClipboard)
  std::string text;
  std::vector<OutgoingTransfer> outgoing;
  // The conversion being waited for.
  Window waitWindow = 0;
  Atom waitSelection = 0, waitTarget = 0;
  bool answered = false;
  Atom answerProperty = 0;
  bool newValue = false;  // a chunk of an incoming INCR transfer has arrived
  // Another owner's TARGETS, kept until XFixes tells of a change.
  bool targetsKnown = false;
  bool targetsAnswered = false;  // false: the owner did not answer for TARGETS
  std::uint64_t ownerChanges = 0;
  std::vector<Atom> targets;
};

ClipboardState gClipboard;

std::size_t chunkSize(Connection& c) {
  // Room for the request's own header within the core request limit (in 4-byte units).
  long units = x11::xlib().XMaxRequestSize(c.display);
  return static_cast<std::size_t>(std::max(units, 4096L)) * 4 - 256;
}

void changeProperty(Connection& c, Window window, Atom property, Atom type, int format,
                    const void* data, std::size_t items) {
  x11::xlib().XChangeProperty(c.display, window, property, type, format, PropModeReplace,
                              static_cast<const unsigned char*>(data), static_cast<int>(items));
}

void notifyRequestor(Connection& c, const XSelectionRequestEvent& request, Atom property) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  x11::xlib().XSendEvent(c.display, request.requestor, False, NoEventMask, &reply);
}

std::vector<long> offeredTargets(Connection& c) {
  const x11::Atoms& a = c.atoms;
  std::vector<long> list = {static_cast<long>(a.targets), static_cast<long>(a.timestamp)};
  if (gClipboard.hasText)
    for (Atom t : {a.utf8String, a.textPlainUtf8, a.text, Atom{XA_STRING}})
      list.push_back(static_cast<long>(t));
  return list;
}

// Answers a request for our clipboard: TARGETS, TIMESTAMP and the text forms; the rest is
// refused. A text larger than one request goes by INCR.
void serveRequest(Connection& c, const XSelectionRequestEvent& request) {
  const x11::Atoms& a = c.atoms;
  ClipboardState& s = gClipboard;
  Atom property = request.property != None ? request.property : request.target;
  bool ours =
      s.owning && request.selection == a.clipboard && request.owner == s.owner &&
      (request.time == CurrentTime || s.ownTime == CurrentTime || request.time >= s.ownTime);
  x11::beginErrorTrap();
  Atom answer = None;
  if (ours && request.target == a.targets) {
    std::vector<long> list = offeredTargets(c);
    changeProperty(c, request.requestor, property, XA_ATOM, 32, list.data(), list.size());
    answer = property;
  } else if (ours && request.target == a.timestamp) {
    long time = static_cast<long>(s.ownTime);
    changeProperty(c, request.requestor, property, XA_INTEGER, 32, &time, 1);
    answer = property;
  } else if (ours && s.hasText &&
             (request.target == a.utf8String || request.target == a.textPlainUtf8 ||
              request.target == a.text || request.target == XA_STRING)) {
    Atom type = request.target == a.text ? a.utf8String : request.target;
    std::string data = request.target == XA_STRING ? x11::latin1Of(s.text) : s.text;
    if (data.size() > chunkSize(c)) {
      // The requestor deletes the property for every chunk; its deletions reach us as
      // property events on its window.
      x11::xlib().XSelectInput(c.display, request.requestor, PropertyChangeMask);
      long size = static_cast<long>(data.size());
      changeProperty(c, request.requestor, property, a.incr, 32, &size, 1);
      std::erase_if(s.outgoing, [&](const OutgoingTransfer& t) {
        return t.requestor == request.requestor && t.property == property;
      });
      s.outgoing.push_back({request.requestor, property, type, std::move(data), 0});
    } else {
      changeProperty(c, request.requestor, property, type, 8, data.data(), data.size());
    }
    answer = property;
  }
  notifyRequestor(c, request, answer);
  x11::endErrorTrap();
}

void continueTransfer(Connection& c, const XPropertyEvent& event) {
  ClipboardState& s = gClipboard;
  auto found = std::find_if(s.outgoing.begin(), s.outgoing.end(), [&](const OutgoingTransfer& t) {
    return t.requestor == event.window && t.property == event.atom;
  });
  if (found == s.outgoing.end()) return;
  std::size_t n = std::min(chunkSize(c), found->data.size() - found->offset);
  x11::beginErrorTrap();
  // The last chunk is empty: it ends the transfer.
  changeProperty(c, found->requestor, found->property, found->type, 8,
                 found->data.data() + found->offset, n);
  if (n == 0) x11::xlib().XSelectInput(c.display, found->requestor, NoEventMask);
  x11::endErrorTrap();
  found->offset += n;
  if (n == 0) s.outgoing.erase(found);
}

void onSelectionEvent(const XEvent& event) {
  Connection& c = x11::connection();
  ClipboardState& s = gClipboard;
  switch (event.type) {
    case SelectionRequest:
      serveRequest(c, event.xselectionrequest);
      return;
    case SelectionClear:
      if (event.xselectionclear.selection == c.atoms.clipboard &&
          event.xselectionclear.window == s.owner) {
        s.owning = false;
        s.hasText = false;
        s.text.clear();
      }
      return;
    case SelectionNotify: {
      const XSelectionEvent& e = event.xselection;
      if (e.requestor == s.waitWindow && e.selection == s.waitSelection &&
          e.target == s.waitTarget) {
        s.answered = true;
        s.answerProperty = e.property;
      }
      return;
    }
    case PropertyNotify: {
      const XPropertyEvent& e = event.xproperty;
      if (e.state == PropertyDelete)
        continueTransfer(c, e);
      else if (e.window == s.waitWindow && e.atom == c.atoms.clipboardProperty)
        s.newValue = true;
      return;
    }
    default:
      if (c.xfixesEvent >= 0 && event.type == c.xfixesEvent + XFixesSelectionNotify) {
        s.targetsKnown = false;
        ++s.ownerChanges;
      }
      return;
  }
}

Connection* clipboardConnection() {
  Connection* c = x11::openConnection();
  if (!c) return nullptr;
  ClipboardState& s = gClipboard;
  if (!s.hooked) {
    setSelectionEventHook(onSelectionEvent);
    s.hooked = true;
    if (c->xfixesEvent >= 0) {
      x11::xfixes().XFixesSelectSelectionInput(c->display, c->root, c->atoms.clipboard,
                                               XFixesSetSelectionOwnerNotifyMask |
                                                   XFixesSelectionWindowDestroyNotifyMask |
                                                   XFixesSelectionClientCloseNotifyMask);
      s.watching = true;
    }
  }
  // A clear or an owner change already sent decides what the call does.
  x11::dispatchPending(*c);
  return c;
}

// Serves the connection until done() or the deadline; true when done.
template <class Done>
bool serveClipboardUntil(Connection& c, Clock::time_point deadline, Done done) {
  const x11::XlibFunctions& x = x11::xlib();
  for (;;) {
    x.XFlush(c.display);
    x11::dispatchPending(c);
    if (done()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{x.XConnectionNumber(c.display), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
  }
}

struct TakenProperty {
  bool present = false;  // false: the property does not exist (yet)
  Atom type = None;
  std::string bytes;  // 32-bit items as longs
};

TakenProperty takeProperty(Connection& c, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  TakenProperty out;
  x11::beginErrorTrap();
  int status =
      x11::xlib().XGetWindowProperty(c.display, window, property, 0, LONG_MAX / 4, True,
                                     AnyPropertyType, &type, &format, &count, &after, &data);
  int error = x11::endErrorTrap();
  if (status == Success && error == 0 && type != None) {
    out.present = true;
    out.type = type;
    std::size_t item = format == 32 ? sizeof(long) : std::size_t(format / 8);
    if (data) out.bytes.assign(reinterpret_cast<const char*>(data), count * item);
  }
  if (data) x11::xlib().XFree(data);
  return out;
}

struct SelectionConversion {
  bool answered = false;  // false: the owner did not answer in time
  bool ok = false;
  Atom type = None;
  std::string data;
};

// Asks the owner of selection for target into our property on window and takes the answer,
// INCR transfers in full.
SelectionConversion convertSelection(Connection& c, Window window, Atom selection, Atom target,
                                     Clock::duration timeout) {
  const x11::XlibFunctions& x = x11::xlib();
  ClipboardState& s = gClipboard;
  Atom property = c.atoms.clipboardProperty;
  x.XDeleteProperty(c.display, window, property);
  s.waitWindow = window;
  s.waitSelection = selection;
  s.waitTarget = target;
  s.answered = false;
  x.XConvertSelection(c.display, selection, target, property, window, c.lastEventTime);
  SelectionConversion out;
  out.answered = serveClipboardUntil(c, Clock::now() + timeout, [&] { return s.answered; });
  s.waitWindow = 0;
  if (!out.answered || s.answerProperty == None) return out;
  TakenProperty first = takeProperty(c, window, property);
  if (!first.present) return out;
  if (first.type != c.atoms.incr) {
    if (first.bytes.size() > gTransferLimit) return out;
    out.ok = true;
    out.type = first.type;
    out.data = std::move(first.bytes);
    return out;
  }
  // INCR: every chunk comes as a new value of the property, which taking deletes; an empty
  // chunk ends the transfer.
  s.waitWindow = window;
  std::string data;
  Atom type = None;
  for (;;) {
    s.newValue = false;
    TakenProperty chunk;
    bool arrived = serveClipboardUntil(c, Clock::now() + timeout, [&] {
      if (!s.newValue) return false;
      s.newValue = false;
      chunk = takeProperty(c, window, property);
      return chunk.present;
    });
    if (!arrived) break;
    if (chunk.bytes.empty()) {
      out.ok = true;
      out.type = type;
      out.data = std::move(data);
      break;
    }
    if (chunk.bytes.size() > gTransferLimit - data.size()) break;
    type = chunk.type;
    data += chunk.bytes;
  }
  s.waitWindow = 0;
  x.XDeleteProperty(c.display, window, property);
  return out;
}

// Another owner's TARGETS, read once per owner change when XFixes tells of changes.
const std::vector<Atom>& ownerTargets(Connection& c, X11Window& w) {
  ClipboardState& s = gClipboard;
  if (s.watching && s.targetsKnown) return s.targets;
  s.targets.clear();
  std::uint64_t changes = s.ownerChanges;
  SelectionConversion got =
      convertSelection(c, w.native, c.atoms.clipboard, c.atoms.targets, kClipboardAnswerTimeout);
  if (got.ok)
    for (std::size_t at = 0; at + sizeof(long) <= got.data.size(); at += sizeof(long)) {
      long value = 0;
      std::memcpy(&value, got.data.data() + at, sizeof value);
      s.targets.push_back(static_cast<Atom>(value));
    }
  // An owner change told of while reading makes the list stale at once.
  x11::dispatchPending(c);
  s.targetsAnswered = got.answered;
  s.targetsKnown = got.answered && changes == s.ownerChanges;
  return s.targets;
}

// Of the wanted targets, those the owner lists in its TARGETS (some owners answer any target
// with their one content); all of them when it lists none.
std::vector<Atom> offeredOf(Connection& c, X11Window& w, std::initializer_list<Atom> wanted) {
  const std::vector<Atom>& offered = ownerTargets(c, w);
  std::vector<Atom> out;
  // An owner that does not answer is not asked again.
  if (!gClipboard.targetsAnswered) return out;
  for (Atom target : wanted)
    if (offered.empty() || std::find(offered.begin(), offered.end(), target) != offered.end())
      out.push_back(target);
  return out;
}

// The first of the targets that the owner gives as non-empty data.
std::string readFirst(X11Window& w, std::initializer_list<Atom> targets) {
  Connection* c = clipboardConnection();
  if (!c || !w.native) return "";
  for (Atom target : offeredOf(*c, w, targets)) {
    SelectionConversion got =
        convertSelection(*c, w.native, c->atoms.clipboard, target, kClipboardAnswerTimeout);
    if (!got.answered) return "";  // an owner that does not answer is not asked again
    if (got.ok && !got.data.empty()) return got.data;
  }
  return "";
}

Atom atomNamed(Connection& c, const char* name) {
  return x11::xlib().XInternAtom(c.display, name, False);
}

bool ownsClipboard(Connection& c) {
  ClipboardState& s = gClipboard;
  return s.owning && c.windows.count(s.owner);
}

std::string cutAtNul(std::string text) {
  std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

bool offersAny(X11Window& w, std::initializer_list<const char*> names) {
  Connection* c = clipboardConnection();
  if (!c || !w.native || ownsClipboard(*c)) return false;
  const std::vector<Atom>& targets = ownerTargets(*c, w);
  for (const char* name : names)
    if (std::find(targets.begin(), targets.end(), atomNamed(*c, name)) != targets.end())
      return true;
  return false;
}

void takeOwnership(X11Window& w, bool hasText, std::string text) {
  Connection* c = clipboardConnection();
  if (!c || !w.native) return;
  ClipboardState& s = gClipboard;
  const x11::XlibFunctions& x = x11::xlib();
  x.XSetSelectionOwner(c->display, c->atoms.clipboard, w.native, c->lastEventTime);
  s.owning = x.XGetSelectionOwner(c->display, c->atoms.clipboard) == w.native;
  s.owner = w.native;
  s.ownTime = c->lastEventTime;
  s.hasText = s.owning && hasText;
  s.text = s.hasText ? std::move(text) : std::string();
  s.targetsKnown = false;
}

}  // namespace

void setClipboardTransferLimit(std::size_t bytes) {
  gTransferLimit = bytes ? bytes : kMaxClipboardTransfer;
}

void setNativeClipboardText(X11Window& w, std::string_view text) {
  takeOwnership(w, true, cutAtNul(std::string(text)));
}

void clearNativeClipboard(X11Window& w) { takeOwnership(w, false, ""); }

std::string nativeClipboardText(X11Window& w) {
  Connection* c = clipboardConnection();
  if (!c || !w.native) return "";
  if (ownsClipboard(*c)) return gClipboard.text;
  const x11::Atoms& a = c->atoms;
  for (Atom target : offeredOf(*c, w, {a.utf8String, a.textPlainUtf8, Atom{XA_STRING}})) {
    SelectionConversion got =
        convertSelection(*c, w.native, a.clipboard, target, kClipboardAnswerTimeout);
    if (!got.answered) return "";
    if (!got.ok || got.data.empty()) continue;
    std::string text = cutAtNul(std::move(got.data));
    if (target == XA_STRING) {
      std::string utf8;
      for (unsigned char byte : text) appendUtf8(utf8, byte);
      return utf8;
    }
    return isValidUtf8(text) ? text : encodeUtf8(decodeUtf8(text));
  }
  return "";
}

std::vector<std::string> nativeClipboardFiles(X11Window& w) {
  Connection* c = clipboardConnection();
  if (!c || !w.native || ownsClipboard(*c)) return {};
  std::string list = readFirst(w, {c->atoms.uriList});
  if (list.empty()) {
    // A file manager's own list: "copy" or "cut" on the first line, then one URI a line.
    list = readFirst(w, {atomNamed(*c, "x-special/gnome-copied-files")});
    std::size_t end = list.find('\n');
    std::string_view first = std::string_view(list).substr(0, end);
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    if (first == "copy" || first == "cut")
      list.erase(0, end == std::string::npos ? list.size() : end + 1);
  }
  return filePathsFromUriList(list);
}

std::string nativeClipboardImage(X11Window& w) {
  Connection* c = clipboardConnection();
  if (!c || !w.native || ownsClipboard(*c)) return "";
  return readFirst(w, {atomNamed(*c, "image/png"), atomNamed(*c, "image/bmp")});
}

std::string nativeClipboardSvg(X11Window& w) {
  Connection* c = clipboardConnection();
  if (!c || !w.native || ownsClipboard(*c)) return "";
  return cutAtNul(readFirst(w, {atomNamed(*c, "image/svg+xml")}));
}

bool nativeClipboardHasFiles(X11Window& w) {
  return offersAny(w, {"text/uri-list", "x-special/gnome-copied-files"});
}

bool nativeClipboardHasImage(X11Window& w) { return offersAny(w, {"image/png", "image/bmp"}); }

bool nativeClipboardHasSvg(X11Window& w) { return offersAny(w, {"image/svg+xml"}); }

void handClipboardToManager(X11Window& w) {
  Connection* c = x11::openConnection();
  ClipboardState& s = gClipboard;
  if (!c || !w.native || !s.owning || s.owner != w.native || !s.hasText) return;
  const x11::XlibFunctions& x = x11::xlib();
  const x11::Atoms& a = c->atoms;
  if (x.XGetSelectionOwner(c->display, a.clipboardManager) == None) return;
  // The targets worth keeping go in the property; the manager asks for them while we wait.
  long keep[] = {static_cast<long>(a.utf8String), static_cast<long>(a.textPlainUtf8),
                 static_cast<long>(XA_STRING)};
  changeProperty(*c, w.native, a.clipboardProperty, XA_ATOM, 32, keep, 3);
  s.waitWindow = w.native;
  s.waitSelection = a.clipboardManager;
  s.waitTarget = a.saveTargets;
  s.answered = false;
  x.XConvertSelection(c->display, a.clipboardManager, a.saveTargets, a.clipboardProperty, w.native,
                      c->lastEventTime);
  serveClipboardUntil(*c, Clock::now() + kClipboardManagerTimeout, [&] { return s.answered; });
  s.waitWindow = 0;
}

}  // namespace torlen
