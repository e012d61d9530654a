"""Copies started while one runs: a copy given a drawing hands it over and ends at once; a copy
given nothing runs as a second copy of its own, without the splash."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e


# A drawing without shapes: the first copy says so and its job stays unchanged, so it closes
# without asking about unsaved changes.
SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="20mm" height="10mm"></svg>'


def road():
    with e2e.Desktop("second_copy") as s:
        first = s.start(name="first")
        first.wait_title(r"Torlen - Welcome")
        splash = e2e.theme_accent("light")
        # The title comes just before the first frame is shown: wait for the frame (on a busy
        # machine the splash, timed from the start, may be over by then).
        e2e.wait_until(lambda: first.grab().getbbox(), 3, "the first copy's first frame")

        drawing = os.path.join(s.home, "plate.svg")
        with open(drawing, "w") as f:
            f.write(SVG)
        # It hands the drawing over and ends without a window of its own.
        handing = s.start([drawing], name="handing")
        assert handing.exit_code(timeout=9) == 0, handing.stderr()
        assert handing.window is None
        # The first copy took the drawing: its status line says how opening it went.
        e2e.wait_until(lambda: first.status_written(), 5, "the first copy's status line")

        second = s.start(name="second")
        second.wait_title(r"Torlen - Welcome")
        # Until its first frame is shown the window holds what was on the screen before, the
        # first copy's picture with its status line: wait for a status line of its own (empty).
        e2e.wait_until(lambda: not second.status_written(), 5, "the second copy's first frame")
        assert not e2e.near(second.pixel("window.centre"), splash), "the second copy has a splash"
        assert first.running()

        second.close()
        assert second.exit_code(timeout=5) == 0, second.stderr()
        first.close()
        assert first.exit_code(timeout=5) == 0, first.stderr()


if __name__ == "__main__":
    e2e.main(road)
