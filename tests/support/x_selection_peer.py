# Other programs on the X clipboard, for the clipboard tests (python3-xlib).
#   x_selection_peer.py silent READY      owns CLIPBOARD and never answers a request
#   x_selection_peer.py manager READY     serves CLIPBOARD_MANAGER: on SAVE_TARGETS it fetches
#                                         the owner's UTF8_STRING, then owns CLIPBOARD itself
# READY is a file written once the selection is owned.
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event

mode, ready = sys.argv[1], sys.argv[2]
d = display.Display()
window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                       event_mask=X.PropertyChangeMask)
atom = lambda name: d.intern_atom(name)
CLIPBOARD, MANAGER, SAVE = atom('CLIPBOARD'), atom('CLIPBOARD_MANAGER'), atom('SAVE_TARGETS')
UTF8, TARGETS, KEPT = atom('UTF8_STRING'), atom('TARGETS'), atom('PEER_KEPT')


def own(selection):
    window.set_selection_owner(selection, X.CurrentTime)
    d.sync()  # owned, and its watchers told, before READY is written


def notify(request, prop):
    reply = event.SelectionNotify(time=request.time, requestor=request.requestor,
                                  selection=request.selection, target=request.target,
                                  property=prop)
    request.requestor.send_event(reply)
    d.flush()


own(MANAGER if mode == 'manager' else CLIPBOARD)
open(ready, 'w').close()
kept = None
pending = None
while True:
    e = d.next_event()
    if mode == 'silent':
        continue
    if e.type == X.SelectionRequest and e.selection == MANAGER and e.target == SAVE:
        # Fetch the text from the owner, then answer the SAVE_TARGETS request.
        pending = e
        window.convert_selection(CLIPBOARD, UTF8, KEPT, e.time)
        d.flush()
    elif e.type == X.SelectionNotify and pending is not None:
        if e.property != X.NONE:
            kept = window.get_full_property(KEPT, X.AnyPropertyType).value
        notify(pending, pending.property)
        pending = None
        if kept is not None:
            own(CLIPBOARD)
    elif e.type == X.SelectionRequest and e.selection == CLIPBOARD and kept is not None:
        if e.target == TARGETS:
            e.requestor.change_property(e.property, Xatom.ATOM, 32, [TARGETS, UTF8])
            notify(e, e.property)
        elif e.target == UTF8:
            e.requestor.change_property(e.property, UTF8, 8, kept)
            notify(e, e.property)
        else:
            notify(e, X.NONE)
    elif e.type == X.SelectionRequest:
        notify(e, X.NONE)
