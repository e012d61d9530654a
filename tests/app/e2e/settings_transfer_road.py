"""Settings transfer: in one home, File > Import and Export Settings... exports the settings to
a typed path; in a second home whose Tool Database holds a change of a tool, the program
started with that file opens the window on its Import page; Import (Add and update) takes the
first home's grid, machines and newer tool, and Undo import puts the second home's files back."""

import json
import os
import shutil
import tempfile
import zipfile
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e

# The window: 600 by 620, centred and 40 % down the free height.
WIN_W, WIN_H = 600, 620
WIN_X = (e2e.WINDOW_WIDTH - WIN_W) // 2
WIN_Y = round((e2e.WINDOW_HEIGHT - WIN_H) * 0.4)
# File > Import and Export Settings..., with no recent projects.
MENU_ITEM = (60, 340)


def window_shown(app):
    return e2e.near(app.pixel(WIN_X + WIN_W // 2, WIN_Y + 4), e2e.theme_colour("light", 3), 6)


def footer_button(app, name):
    """The primary button of the window's footer, once the footer is drawn."""
    return e2e.wait_until(lambda: e2e.primary_button(app.screenshot(name), WIN_X, WIN_Y, WIN_W,
                                                     WIN_H), 5, "the primary button of " + name)


def read_json(path):
    with open(path) as f:
        return json.load(f)


# "Undo import", below the eight-line result, once the window has scrolled it into view.
UNDO_BUTTON = (WIN_X + 78, WIN_Y + 558)


def first_diameter(desktop):
    try:
        return read_json(os.path.join(desktop.config_dir, "tools.json"))[0]["diameter"]
    except (OSError, ValueError, IndexError, KeyError):
        return None  # being replaced


def road():
    outside = tempfile.mkdtemp(prefix="torlen-settings-transfer-")
    archive = os.path.join(outside, "Shop.torlensettings")
    try:
        with e2e.Desktop("settings_transfer", splash=False) as a:
            settings = a.read_settings()
            settings.update({"lastDir": outside, "ownWindows": False, "showGrid": False})
            a.write_settings(settings)
            app = a.start()
            app.wait_title(r"Torlen - Welcome")
            app.wait_splash()
            e2e.menu_item(app, "menu.file", MENU_ITEM, "File > Import and Export Settings...",
                          closes=False)
            e2e.wait_until(lambda: window_shown(app), 5, "the Import and Export Settings window")
            app.click(*footer_button(app, "export-page"))  # "Export..."
            e2e.wait_until(lambda: e2e.chooser_shown(app), 5, "the export chooser")
            app.click(e2e.CHOOSER_X + 350, e2e.CHOOSER_Y + 418)  # the File field
            app.key("ctrl+a")
            app.type(archive)
            app.key("Return")
            a.wait_file(archive)
            with zipfile.ZipFile(archive) as z:
                names = z.namelist()
            assert names[0] == "mimetype", names
            for section in ("preferences", "layout", "sheets", "machines", "posts", "tools",
                            "materials"):
                assert "sections/%s.json" % section in names, names
            assert "sections/clipart.json" not in names, names
            app.close()
            assert app.exit_code(timeout=20) == 0, app.stderr()
            tools_a = read_json(os.path.join(a.config_dir, "tools.json"))
            machines_a = [m["name"] for m in read_json(os.path.join(a.config_dir, "machines.json"))]

        with e2e.Desktop("settings_transfer_b", splash=False) as b:
            settings = b.read_settings()
            settings.update({"ownWindows": False, "showGrid": True})
            b.write_settings(settings)
            # A change of the first tool here, which the file's copy replaces.
            tools_b = json.loads(json.dumps(tools_a))
            tools_b[0]["diameter"] = tools_a[0]["diameter"] + 1.5
            tools_b[0]["modified"] = 1000.0
            with open(os.path.join(b.config_dir, "tools.json"), "w") as f:
                json.dump(tools_b, f, indent=2)
            app = b.start([archive])
            app.wait_title(r"Torlen - Welcome")
            app.wait_splash()
            e2e.wait_until(lambda: window_shown(app), 10, "the window on its Import page")
            files = ("settings.json", "machines.json", "tools.json", "materials.json")

            def stores():
                found = {}
                for name in files:
                    path = os.path.join(b.config_dir, name)
                    found[name] = open(path).read() if os.path.exists(path) else None
                return found
            # The files as the start left them: its machines written, the same in two reads.
            last = [None]

            def written():
                now = stores()
                same = now == last[0] and now["machines.json"] is not None
                last[0] = now
                return now if same else None
            before = e2e.wait_until(written, 10, "the start's stores", interval=0.3)
            import_button = footer_button(app, "import-page")
            undo_row = (UNDO_BUTTON[0] - 60, UNDO_BUTTON[1] - 12, UNDO_BUTTON[0] + 60,
                        UNDO_BUTTON[1] + 12)
            page = app.grab(undo_row)
            # "Add and update": the file's copy of the tool changed later, and wins.
            app.click(*import_button)  # "Import"
            e2e.wait_until(lambda: not read_json(os.path.join(b.config_dir, "settings.json"))
                           ["showGrid"], 10, "A's grid setting")
            machines = [m["name"] for m in read_json(os.path.join(b.config_dir, "machines.json"))]
            assert set(machines_a) <= set(machines), (machines_a, machines)
            # The stores are written one after the other: the tools come after the settings.
            e2e.wait_until(lambda: first_diameter(b) == tools_a[0]["diameter"], 10,
                           "A's tool in the Tool Database")
            backups = os.listdir(os.path.join(b.config_dir, "backups"))
            assert len(backups) == 1 and backups[0].startswith("before-import-"), backups
            # The result and its Undo button in place of the page, scrolled into view.
            last = [None]

            def undo_shown():
                now = app.grab(undo_row)
                changed = e2e.ImageChops.difference(now, page).getbbox() is not None
                still = last[0] is not None and \
                    e2e.ImageChops.difference(now, last[0]).getbbox() is None
                last[0] = now
                return changed and still
            e2e.wait_until(undo_shown, 10, "Undo import", interval=0.3)
            app.screenshot("imported")
            app.click(*UNDO_BUTTON)
            e2e.wait_until(lambda: read_json(os.path.join(b.config_dir, "settings.json"))
                           ["showGrid"], 10, "B's grid setting back")
            e2e.wait_until(lambda: first_diameter(b) == tools_b[0]["diameter"], 10,
                           "B's changed tool back")
            machines = [m["name"] for m in read_json(os.path.join(b.config_dir, "machines.json"))]
            assert machines == [m["name"] for m in json.loads(before["machines.json"])], machines
            app.screenshot("undone")
            app.close()
            assert app.exit_code(timeout=20) == 0, app.stderr()
    finally:
        shutil.rmtree(outside, ignore_errors=True)


if __name__ == "__main__":
    e2e.main(road)
