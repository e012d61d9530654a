"""Quotes: a project with a calculated Profile, File > Quote... opens the Quote window, New Quote
makes a quote whose price the card shows and whose pages the preview draws, and Save PDF...
writes it as the chooser names it: a PDF whose text pdftotext reads back with the same total.
Make Invoice and Paid in Full turn it into a paid invoice, saved as its own PDF, with the shop's
counters kept in settings.json and the payment kept with the project. The toolbar's "Job quote"
button opens the same window again, and with own windows on opens it as an X11 top-level window
"Quote" of 1120 x 760. A copy killed right after its Make Invoice has used up that invoice's
number: the next run's invoice takes the one after it."""

import json
import os
import re
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import torlen_e2e as e2e
from PIL import ImageChops

LOOP = [(20, 20), (180, 20), (180, 80), (20, 80)]
# The Quote window, 1120 x 760, placed as a floating window is: centred, 40 % down.
QUOTE_X = (e2e.WINDOW_WIDTH - 1120) // 2
QUOTE_Y = round((e2e.WINDOW_HEIGHT - 760) * 0.4)
FOOTER_Y = QUOTE_Y + 730
PRINT_BUTTON = (QUOTE_X + 840, FOOTER_Y)
SAVE_BUTTON = (QUOTE_X + 955, FOOTER_Y)
CLOSE_BUTTON = (QUOTE_X + 1066, FOOTER_Y)
NAME_FIELD = (QUOTE_X + 245, QUOTE_Y + 489)  # the Customer section's Name
NEW_BUTTON = (QUOTE_X + 62, QUOTE_Y + 82)
DUPLICATE_BUTTON = (QUOTE_X + 176, QUOTE_Y + 82)
MAKE_INVOICE = (QUOTE_X + 176, QUOTE_Y + 175)  # under the price card, until "Show" takes its row
DETAILS_TITLE = (QUOTE_X + 60, QUOTE_Y + 206)
# In the Invoice section, below Customer once Details is folded.
PAID_IN_FULL = (QUOTE_X + 262, QUOTE_Y + 669)
FORM = (QUOTE_X + 5, QUOTE_Y + 150, QUOTE_X + 330, QUOTE_Y + 710)
PAGE = (QUOTE_X + 400, QUOTE_Y + 100, QUOTE_X + 1100, QUOTE_Y + 650)  # the preview's first page
QUOTE_BUTTON = (994, e2e.MENU_BAR + e2e.TOOLBAR // 2)  # "Job quote", right of the notes


def top_level(s, name):
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name],
                           env=s.environment(), capture_output=True, text=True)
    ids = found.stdout.split()
    return int(ids[0]) if ids else None


def saved_project(path):
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"\n")
    thumb_len, json_len = (int(n) for n in data[16:end].split(b" "))
    start = end + 1 + thumb_len
    return json.loads(zlib.decompress(data[start:start + json_len]))


def project():
    return e2e.project_bytes(
        {"name": "Sign", "width": 200.0, "height": 100.0, "thickness": 18.0},
        toolpaths=[e2e.loop_toolpath(10, "Profile 1", LOOP, -6.0, [1.0, 0.0, 1.0])])


def road():
    with e2e.Desktop("quote", splash=False) as s:
        jobs = os.path.join(s.home, "jobs")
        os.makedirs(jobs)
        path = os.path.join(jobs, "sign.torlen")
        with open(path, "wb") as f:
            f.write(project())
        settings = s.read_settings()
        settings["lastDir"] = jobs
        settings["ownWindows"] = False
        settings["simResolution"] = 768
        s.write_settings(settings)
        app = s.start()
        app.wait_title(r"Torlen - Welcome")
        app.wait_splash()
        app.key("ctrl+o")
        e2e.choose_file(app, path)
        app.wait_title(r"Torlen - sign\.torlen$")
        # The opened project drawn whole: a view still zooming to it is no opened menu.
        e2e.held_still(lambda: app.grab((0, e2e.MENU_BAR, 300, 380)), "the opened project")

        # File > Quote..., below Preferences and the one recent project.
        e2e.open_menu(app, "menu.file", (0, e2e.MENU_BAR, 300, 380), "the File menu")
        e2e.shown_after(app, lambda: app.click(60, 331),
                        (QUOTE_X, QUOTE_Y, QUOTE_X + 400, QUOTE_Y + 200), "the Quote window")
        e2e.wait_until(lambda: e2e.near(app.pixel(QUOTE_X + 560, QUOTE_Y + 4),
                                        e2e.theme_colour("light", 3), 6), 10,
                       "the Quote window's title bar")
        app.click(QUOTE_X + 176, QUOTE_Y + 152)  # "New Quote"

        # Print... turns the accent colour once the pages and their 3D picture are ready.
        accent = e2e.theme_accent("light")
        e2e.wait_until(lambda: e2e.near(app.pixel(*PRINT_BUTTON), accent, 12), 120,
                       "the quote's pages with their 3D picture")
        # The customer, typed into the form's Name field and kept with Tab.
        app.click(*NAME_FIELD)
        app.type("Acme Signs")
        # The page's "Quote for" shows the customer once the pages are laid out again.
        e2e.shown_after(app, lambda: app.key("Tab"),
                        (QUOTE_X + 420, QUOTE_Y + 190, QUOTE_X + 700, QUOTE_Y + 230),
                        "the pages laid out again for the customer", timeout=60)
        e2e.wait_until(lambda: e2e.near(app.pixel(*PRINT_BUTTON), accent, 12), 60,
                       "the pages ready again")
        picture = app.screenshot("quote")
        card = e2e.Box(QUOTE_X + 10, QUOTE_Y + 104, QUOTE_X + 200, QUOTE_Y + 128)
        assert sum(1 for p in card.pixels(picture) if p[0] < 80) > 100, "no total on the card"
        page = e2e.Box(QUOTE_X + 400, QUOTE_Y + 100, QUOTE_X + 1100, QUOTE_Y + 650)
        assert sum(1 for p in page.pixels(picture) if p == (255, 255, 255)) > 100000, \
            "no page in the preview"

        app.click(*SAVE_BUTTON)
        e2e.wait_until(lambda: e2e.chooser_shown(app), 5, "the save chooser")
        app.key("Return")
        pdf = os.path.join(jobs, "sign quote Q-0001.pdf")
        s.wait_file(pdf)
        e2e.wait_until(lambda: not e2e.chooser_shown(app), 5, "the chooser to close")
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
        assert re.search(r"^Title:\s+Quote Q-0001$", info, re.M), info
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                              check=True).stdout
        total = re.search(r"Total \(CAD\)\s+(\$[0-9,]+\.[0-9]{2})", text)
        assert total, text
        assert "Deposit with the order (50%)" in text, text
        assert "Acme Signs" in text, text
        assert "3D picture of the part as machined" in text, text
        images = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True,
                                check=True).stdout
        assert len(images.splitlines()) >= 4, images  # the logo and the part's picture
        settings = s.read_settings()
        assert settings["quoting"]["nextNumber"] == 2, settings["quoting"]

        # Make Invoice: the invoice's number is kept in settings.json before it is given. The
        # form lays itself out again with the invoice's "Show" row, which moves Details down:
        # its title is pressed only once that has been drawn.
        # Each step's form is also seen to hold still over 0.3 s: on a loaded machine two looks
        # 0.1 s apart can both fall between two frames of its laying out.
        e2e.shown_after(app, lambda: app.click(*MAKE_INVOICE), FORM, "the invoice's Show row")
        e2e.held_still(lambda: app.grab(FORM), "the form with the Show row", interval=0.3)
        e2e.wait_until(lambda: s.read_settings()["quoting"]["nextInvoice"] == 2, 10,
                       "the invoice counter kept on disk")
        # Details folded brings the Invoice section's Paid in Full into view.
        e2e.shown_after(app, lambda: app.click(*DETAILS_TITLE), FORM, "the Details folded")
        e2e.held_still(lambda: app.grab(FORM), "the form with the Details folded", interval=0.3)
        unpaid = app.grab(PAGE)
        e2e.shown_after(app, lambda: app.click(*PAID_IN_FULL), FORM, "the invoice paid")
        e2e.wait_until(lambda: e2e.near(app.pixel(*PRINT_BUTTON), accent, 12) and
                       ImageChops.difference(app.grab(PAGE), unpaid).getbbox() is not None, 60,
                       "the invoice's pages laid out again")
        app.click(*SAVE_BUTTON)
        e2e.wait_until(lambda: e2e.chooser_shown(app), 5, "the save chooser")
        app.key("Return")
        invoice = os.path.join(jobs, "sign invoice INV-0001.pdf")
        s.wait_file(invoice)
        e2e.wait_until(lambda: not e2e.chooser_shown(app), 5, "the chooser to close")
        text = subprocess.run(["pdftotext", "-layout", invoice, "-"], capture_output=True,
                              text=True, check=True).stdout
        assert "PAID" in text, text
        assert re.search(r"Balance due \(CAD\)\s+\$0\.00", text), text
        assert total.group(1) in text, text
        counters = s.read_settings()["quoting"]
        assert (counters["nextNumber"], counters["nextInvoice"]) == (2, 2), counters

        # Closed, then opened again from the toolbar's "Job quote" button: the same quote.
        app.click(*CLOSE_BUTTON)
        e2e.wait_until(lambda: not e2e.near(app.pixel(*PRINT_BUTTON), accent, 12), 10,
                       "the Quote window to close")
        app.click(*QUOTE_BUTTON)
        e2e.wait_until(lambda: e2e.near(app.pixel(*PRINT_BUTTON), accent, 12), 60,
                       "the quote window again")

        # The quote is kept with the project.
        before = os.path.getmtime(path)
        app.key("ctrl+s")
        e2e.wait_until(lambda: os.path.getmtime(path) != before, 10, "the saved project")
        app.wait_title(r"Torlen - sign\.torlen$")
        quotes = saved_project(path)["quotes"]
        assert [(q["number"], q["customer"]["name"]) for q in quotes] == [("Q-0001", "Acme Signs")], \
            quotes
        payments = quotes[0]["invoice"]["payments"]
        paid = float(total.group(1).replace("$", "").replace(",", ""))
        assert len(payments) == 1 and abs(payments[0]["amount"] - paid) < 0.005, payments

        app.close()
        assert app.exit_code(timeout=10) == 0, app.stderr()

        # With own windows on, the toolbar's button opens the Quote window as a top-level window
        # of its own, its pages drawn in it.
        settings = s.read_settings()
        settings["ownWindows"] = True
        s.write_settings(settings)
        again = s.start(name="own")
        again.wait_title(r"Torlen - Welcome")
        again.wait_splash()
        again.key("ctrl+o")
        e2e.choose_file(again, path)
        again.wait_title(r"Torlen - sign\.torlen$")
        again.click(*QUOTE_BUTTON)
        window = e2e.wait_until(lambda: top_level(s, "Quote"), 10, "the Quote window")
        size = subprocess.run(["xwininfo", "-id", str(window)], env=s.environment(),
                              capture_output=True, text=True).stdout
        assert "Width: 1120" in size and "Height: 760" in size, size
        # Beside the main window on the wide screen, so that nothing covers it; read from the
        # screen, as the server keeps no picture of a GL window of its own.
        subprocess.run(["xdotool", "windowmove", str(window), "1520", "0"], env=s.environment(),
                       check=True)
        shot = os.path.join(s.out, "own-quote.png")

        def page_shown():
            subprocess.run(["import", "-window", "root", "-crop", "1120x760+1520+0", shot],
                           env=s.environment(), check=True, capture_output=True)
            box = e2e.Box(400, 60, 1100, 600)
            picture = e2e.Image.open(shot).convert("RGB")
            return sum(1 for p in box.pixels(picture) if p == (255, 255, 255)) > 100000
        e2e.wait_until(page_shown, 60, "the quote's page in its own window")
        # A draft's snapshot is taken afresh when its pages are laid out: saved before quitting.
        before = os.path.getmtime(path)
        again.key("ctrl+s")
        e2e.wait_until(lambda: os.path.getmtime(path) != before, 10, "the project saved again")
        again.close()
        assert again.exit_code(timeout=10) == 0, again.stderr()

        # A copy of the invoiced quote, invoiced in turn, and the program killed right then: its
        # number, INV-0002, was kept before it was shown, so the next run never gives it again.
        settings = s.read_settings()
        settings["ownWindows"] = False
        s.write_settings(settings)
        for name, number in (("killed", "INV-0002"), ("after", "INV-0003")):
            run = s.start(name=name)
            run.wait_title(r"Torlen - Welcome")
            run.wait_splash()
            run.key("ctrl+o")
            e2e.choose_file(run, path)
            run.wait_title(r"Torlen - sign\.torlen$")
            # The window's buttons answer while its 3D picture is still being made (as they do
            # in the first run): once it is drawn, the copy is made.
            e2e.shown_after(run, lambda: run.click(*QUOTE_BUTTON),
                            (QUOTE_X, QUOTE_Y, QUOTE_X + 400, QUOTE_Y + 200),
                            "the Quote window in the %s run" % name)
            quotes_before = s.read_settings()["quoting"]["nextNumber"]
            run.click(*DUPLICATE_BUTTON)
            e2e.wait_until(lambda: s.read_settings()["quoting"]["nextNumber"] == quotes_before + 1,
                           10, "the copy's number kept")
            invoices_before = s.read_settings()["quoting"]["nextInvoice"]
            assert invoices_before == int(number[4:]), (invoices_before, number)
            run.click(*MAKE_INVOICE)
            e2e.wait_until(lambda: s.read_settings()["quoting"]["nextInvoice"] == invoices_before + 1,
                           10, "the invoice counter kept in the %s run" % name)
            if name == "killed":
                run.kill()
                continue
            before = os.path.getmtime(path)
            run.key("ctrl+s")
            e2e.wait_until(lambda: os.path.getmtime(path) != before, 10, "the project saved")
            invoiced = [q["invoice"]["number"] for q in saved_project(path)["quotes"]
                        if "invoice" in q]
            assert invoiced == ["INV-0001", "INV-0003"], invoiced
            run.close()
            assert run.exit_code(timeout=10) == 0, run.stderr()

if __name__ == "__main__":
    e2e.main(road)
