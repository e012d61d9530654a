"""Drawing with Vulkan: TORLEN_GRAPHICS=vulkan on lavapipe with the validation layer on. The
welcome page looks as it does on OpenGL, a new job and the 3D view draw, the run quits cleanly
with the layer silent, and the pipeline cache is left for the next start."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

LAVAPIPE = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"


def vulkan_env(s):
    # The display's leak list and the Vulkan driver's, in one file for LSan.
    both = os.path.join(s.home, "lsan.supp")
    with open(both, "w") as out:
        for name in ("lsan_display.supp", "lsan_vulkan.supp"):
            with open(os.path.join(e2e.SOURCE_DIR, "tests", "support", name)) as f:
                out.write(f.read() + "\n")
    return {"TORLEN_GRAPHICS": "vulkan", "TORLEN_VK_VALIDATE": "1", "VK_ICD_FILENAMES": LAVAPIPE,
            "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0:intercept_tls_get_addr=0" % both}


def welcome(s, env):
    app = s.start(env=env)
    app.wait_title(r"Torlen - Welcome")
    app.wait_splash()
    return app, app.screenshot("welcome-" + (env or {}).get("TORLEN_GRAPHICS", "opengl"))


def road():
    with e2e.Desktop("vulkan") as s:
        gl, gl_picture = welcome(s, None)
        gl.close()
        assert gl.exit_code(timeout=10) == 0, gl.stderr()

        env = vulkan_env(s)
        app, picture = welcome(s, env)
        assert picture.size == gl_picture.size
        near = sum(1 for a, b in zip(picture.getdata(), gl_picture.getdata())
                   if max(abs(x - y) for x, y in zip(a[:3], b[:3])) <= 2)
        total = picture.size[0] * picture.size[1]
        assert near >= 0.999 * total, "%d of %d pixels differ from OpenGL's" % (total - near, total)

        e2e.new_job(app)
        app.click(410, 89)  # the 3D view's tab
        e2e.wait_until(lambda: app.pixel(700, 200) != gl_picture.getpixel((700, 200)), 10,
                       "the 3D view")
        app.screenshot("view3d")
        app.close()
        assert app.exit_code(timeout=15) == 0, app.stderr()
        assert "Vulkan: " not in app.stderr(), app.stderr()
        assert not os.path.exists(os.path.join(s.config_dir, "graphics-starting"))

        cache = os.path.join(s.config_dir, "vulkan-pipelines.bin")
        with open(cache, "rb") as f:
            length, version, vendor = struct.unpack("<III", f.read(12))
        assert (length, version, vendor) == (32, 1, 0x10005), (length, version, vendor)

        # A second start finds the cache and starts silently.
        again, _ = welcome(s, env)
        again.close()
        assert again.exit_code(timeout=15) == 0, again.stderr()
        assert "Vulkan: " not in again.stderr(), again.stderr()


if __name__ == "__main__":
    e2e.main(road)
