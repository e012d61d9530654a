"""OpenGL that cannot start: with Mesa offering OpenGL 2.1 only, Torlen draws with Vulkan
(lavapipe) and says so in the "Graphics" box on the welcome page, which stays until its OK is
pressed (a note in the status line was replaced at once, and the welcome page has none). The
next start draws with Vulkan at once and says nothing, OpenGL being tried last from then on."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

LAVAPIPE = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"
# The message box, 420 x 170, centred and 40 % down, its OK the primary button of its footer.
BOX_WIDTH, BOX_HEIGHT = 420, 170
BOX_X, BOX_Y = (e2e.WINDOW_WIDTH - BOX_WIDTH) // 2, round((e2e.WINDOW_HEIGHT - BOX_HEIGHT) * 0.4)


def road():
    with e2e.Desktop("graphics_fallback", splash=False) as s:
        # The display's leak list and the Vulkan driver's, in one file for LSan.
        both = os.path.join(s.home, "lsan.supp")
        with open(both, "w") as out:
            for name in ("lsan_display.supp", "lsan_vulkan.supp"):
                with open(os.path.join(e2e.SOURCE_DIR, "tests", "support", name)) as f:
                    out.write(f.read() + "\n")
        env = {"MESA_GL_VERSION_OVERRIDE": "2.1", "VK_ICD_FILENAMES": LAVAPIPE,
               "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0:intercept_tls_get_addr=0"
                               % both}
        app = s.start(env=env)
        app.wait_title(r"Torlen - Welcome", timeout=60)
        app.wait_splash()
        ok = e2e.wait_primary_button(app, BOX_X, BOX_Y, BOX_WIDTH, BOX_HEIGHT,
                                     "the Graphics box on the welcome page", timeout=30)
        assert "OpenGL could not start" in app.stderr(), app.stderr()
        failed = os.path.join(s.config_dir, "graphics-failed")
        s.wait_file(failed)
        with open(failed) as f:
            assert f.read().startswith("opengl "), "OpenGL is not tried last"
        # The box stays while the page is drawn again and again, until OK.
        e2e.held_still(app.grab, "the welcome page with the box")
        assert e2e.primary_button(app.grab(), BOX_X, BOX_Y, BOX_WIDTH, BOX_HEIGHT) == ok
        app.press(*ok)
        e2e.wait_until(lambda: e2e.primary_button(app.grab(), BOX_X, BOX_Y, BOX_WIDTH,
                                                  BOX_HEIGHT) is None, 10, "the box to close")
        app.close()
        assert app.exit_code(timeout=60) == 0, app.stderr()

        second = s.start(env=env, name="second")
        second.wait_title(r"Torlen - Welcome", timeout=60)
        second.wait_splash()
        e2e.held_still(second.grab, "the second start's welcome page")
        assert e2e.primary_button(second.grab(), BOX_X, BOX_Y, BOX_WIDTH, BOX_HEIGHT) is None, \
            "the second start told it again"
        assert "could not start" not in second.stderr(), second.stderr()
        second.close()
        assert second.exit_code(timeout=60) == 0, second.stderr()


if __name__ == "__main__":
    e2e.main(road)
