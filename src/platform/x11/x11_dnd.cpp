/*
 * Plays the target side of a drag from another program and turns a dropped file list into
 * ieFileDrop events. The enter message fills w.drop with the source and whether it offers a URI
 * list, and the position and drop messages are answered from that record. A drop only requests the
 * data; it arrives later as a selection event, after which finish answers the source and clears
 * w.drop.
 */
#include "platform/x11/x11_dnd.h"

#include <cstring>
#include <initializer_list>

#include "platform/uri_list.h"

namespace torlen::x11 {

namespace {

constexpr int kXdndVersion = 5;

void sendToSource(Connection& c, Window source, Atom type, std::initializer_list<long> data) {
  sendClientMessage(c, source, source, type, data);
}

bool listsUriList(Connection& c, const XClientMessageEvent& enter) {
  Window source = static_cast<Window>(enter.data.l[0]);
  // Bit 0: the source offers more than three types, listed in its XdndTypeList.
  if (enter.data.l[1] & 1) {
    int format = 0;
    std::string types = readProperty(source, c.atoms.xdndTypeList, XA_ATOM, &format);
    // Xlib hands over format 32 items as longs, so on 64-bit Linux 40 bytes hold 5 atoms. A
    // trailing partial item is left out.
    for (std::size_t at = 0; format == 32 && at + sizeof(long) <= types.size();
         at += sizeof(long)) {
      long type = 0;
      std::memcpy(&type, types.data() + at, sizeof type);
      if (static_cast<Atom>(type) == c.atoms.uriList) return true;
    }
    return false;
  }
  for (int i = 2; i < 5; ++i)
    if (static_cast<Atom>(enter.data.l[i]) == c.atoms.uriList) return true;
  return false;
}

// Ends the drop on both outcomes. With no source recorded nothing is sent, but the record is still
// cleared.
void finish(Connection& c, X11Window& w, bool accepted) {
  if (w.drop.source) {
    sendToSource(c, w.drop.source, c.atoms.xdndFinished,
                 {static_cast<long>(w.native), accepted ? 1 : 0,
                  accepted ? static_cast<long>(c.atoms.xdndActionCopy) : 0});
  }
  w.drop = {};
}

}  // namespace

bool handleDndMessage(Connection& c, X11Window& w, const XClientMessageEvent& message) {
  Atom type = message.message_type;
  Window source = static_cast<Window>(message.data.l[0]);
  if (type == c.atoms.xdndEnter) {
    // The version is the top byte of 32 bits: 0x05000001 gives 5, and its bit 0 announces the
    // longer type list.
    int version = static_cast<int>((static_cast<unsigned long>(message.data.l[1]) >> 24) & 0xFF);
    w.drop = {};
    // The record stays cleared here, so later messages from this source fail the source
    // comparisons below.
    if (version > kXdndVersion) return true;
    w.drop.source = source;
    w.drop.version = version;
    w.drop.offersUriList = listsUriList(c, message);
    return true;
  }
  if (type == c.atoms.xdndPosition) {
    if (source != w.drop.source) return true;
    bool accept = w.drop.offersUriList;
    // Bit 1 asks for a position message on every move (the empty rectangle says the same).
    sendToSource(c, source, c.atoms.xdndStatus,
                 {static_cast<long>(w.native), (accept ? 1 : 0) | 2, 0, 0,
                  accept ? static_cast<long>(c.atoms.xdndActionCopy) : 0});
    return true;
  }
  if (type == c.atoms.xdndLeave) {
    if (source == w.drop.source) w.drop = {};
    return true;
  }
  if (type == c.atoms.xdndDrop) {
    if (source != w.drop.source) return true;
    if (!w.drop.offersUriList) {
      finish(c, w, false);
      return true;
    }
    w.drop.time = static_cast<unsigned long>(message.data.l[2]);
    // The reply comes as a SelectionNotify, so finish has to wait: the source must keep its data
    // until then.
    xlib().XConvertSelection(c.display, c.atoms.xdndSelection, c.atoms.uriList,
                             c.atoms.dropProperty, w.native, w.drop.time);
    return true;
  }
  return false;
}

bool handleDropSelection(Connection& c, X11Window& w, const XSelectionEvent& selection) {
  if (selection.selection != c.atoms.xdndSelection) return false;
  // The source could not deliver the list, so the drop ends as refused.
  if (selection.property == None) {
    finish(c, w, false);
    return true;
  }
  std::string list = readProperty(w.native, selection.property, AnyPropertyType);
  xlib().XDeleteProperty(c.display, w.native, selection.property);
  std::vector<std::string> paths = filePathsFromUriList(list);
  for (std::string& path : paths) {
    InputEvent event;
    event.kind = ieFileDrop;
    event.path = std::move(path);
    w.events.push_back(std::move(event));
  }
  // Sent only once the data is read, since the source may discard it on this message.
  finish(c, w, true);
  return true;
}

}  // namespace torlen::x11
