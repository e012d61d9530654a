"""The scripted runs: TORLEN_DEMO writes its six pictures and ends, TORLEN_RECORD writes one
picture a frame, at most three times TORLEN_RECORD_FRAMES (held at 60 at least)."""

import glob
import re
import subprocess

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

PICTURES = ["app_2d.png", "app_3d.png", "app_debug.png", "app_form.png", "app_tooldb.png",
            "app_nesting.png"]


def picture_sizes(paths, s):
    """Each picture's size as ImageMagick reads it, in one run for all of them."""
    return subprocess.run(["identify", "-format", "%wx%h\n"] + list(paths), env=s.environment(),
                          capture_output=True, text=True, check=True).stdout.splitlines()


def warm_share(path):
    """The share of the view's middle in wood colours (red well above blue)."""
    picture = e2e.Image.open(path).convert("RGB")
    w, h = picture.size
    middle = picture.crop((w // 5, h * 3 // 20, w * 4 // 5, h * 17 // 20)).getdata()
    return sum(1 for r, g, b in middle if r - b > 60) / len(middle)


def toolpath_share(path):
    """The share of the 2D view's middle in the toolpaths' default blue (51, 128, 255), blended
    with what lies below: the pocket's passes fill the demo's disc."""
    picture = e2e.Image.open(path).convert("RGB")
    w, h = picture.size
    middle = picture.crop((w // 5, h // 5, w * 4 // 5, h * 4 // 5)).getdata()
    return sum(1 for r, g, b in middle if b > 180 and b - r > 90 and 60 < g < 190) / len(middle)


def road():
    with e2e.Desktop("demo") as s:
        shots = os.path.join(s.home, "shots")
        demo = s.start(env={"TORLEN_DEMO": "1", "TORLEN_SHOTS": shots}, name="demo")
        assert demo.exit_code(timeout=60) == 0, demo.stderr()
        for name in PICTURES:
            assert os.path.exists(os.path.join(shots, name)), name
        sizes = picture_sizes([os.path.join(shots, name) for name in PICTURES], s)
        assert sizes == ["1500x900"] * len(PICTURES), list(zip(PICTURES, sizes))
        two = e2e.Image.open(os.path.join(shots, "app_2d.png")).convert("RGB").tobytes()
        three = e2e.Image.open(os.path.join(shots, "app_3d.png")).convert("RGB").tobytes()
        assert two != three, "the 2D and 3D pictures are the same"
        # The 2D picture is taken before the 3D view is first shown: its toolpaths are drawn.
        share = toolpath_share(os.path.join(shots, "app_2d.png"))
        assert share > 0.01, "no toolpaths in the 2D picture (%.4f)" % share
        # The 3D picture shows the simulated stock in its wood skin, not the translucent block.
        assert warm_share(os.path.join(shots, "app_3d.png")) > 0.15, "no simulated stock"

        frames = os.path.join(s.home, "frames")
        record = s.start(env={"TORLEN_RECORD": frames, "TORLEN_RECORD_FRAMES": "10"},
                         name="record")
        # The simulation form shows the simulation playing, and the record ends 44 frames after
        # the last move is drawn, at the latest at its cap of 180 pictures; each picture is a
        # whole frame of the sanitized build with the stock drawn.
        assert record.exit_code(timeout=60 * e2e.PATIENCE) == 0, record.stderr()
        written = sorted(os.path.basename(p) for p in glob.glob(os.path.join(frames, "*.png")))
        assert 0 < len(written) <= 180, len(written)
        assert written == ["frame_%04d.png" % i for i in range(len(written))], written[:3]


if __name__ == "__main__":
    e2e.main(road)
