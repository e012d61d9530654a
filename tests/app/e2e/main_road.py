"""The main road through the program, one start for the whole of it: start, a new job, quit.
Each part of the program that lands adds its steps here, in the order a user takes them."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e


def road():
    with e2e.Desktop("main") as s:
        app = s.start()
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()

        # New job: the Job Setup dialog answers in the status line until it exists.
        app.click("welcome.new")
        e2e.wait_until(app.status_written, 5, "the New job answer")
        assert app.title() == "Torlen - Welcome"

        app.close()
        assert app.exit_code(timeout=5) == 0, app.stderr()


if __name__ == "__main__":
    e2e.main(road)
