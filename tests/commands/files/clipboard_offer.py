# Another program on the X clipboard offering several targets at once (python3-xlib), for the
# paste tests: clipboard_offer.py READY TARGET=FILE ... serves each target with the bytes of its
# file until killed. READY is written once the clipboard is owned.
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event

ready = sys.argv[1]
d = display.Display()
window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
CLIPBOARD, TARGETS = d.intern_atom('CLIPBOARD'), d.intern_atom('TARGETS')
offers = {}
for pair in sys.argv[2:]:
    name, path = pair.split('=', 1)
    with open(path, 'rb') as f:
        offers[d.intern_atom(name)] = f.read()

window.set_selection_owner(CLIPBOARD, X.CurrentTime)
d.sync()  # the server has taken the ownership, and told its watchers, before READY says so
open(ready, 'w').close()
while True:
    e = d.next_event()
    if e.type != X.SelectionRequest:
        continue
    prop = e.property if e.property != X.NONE else e.target
    if e.target == TARGETS:
        e.requestor.change_property(prop, Xatom.ATOM, 32, [TARGETS] + list(offers))
    elif e.target in offers:
        e.requestor.change_property(prop, e.target, 8, offers[e.target])
    else:
        prop = X.NONE
    e.requestor.send_event(event.SelectionNotify(time=e.time, requestor=e.requestor,
                                                 selection=e.selection, target=e.target,
                                                 property=prop))
    d.flush()
