"""End-to-end checks of Tresomat for the web: the page's folder as the build leaves it, served on
loopback, in one browser engine (Debian's Chromium, Firefox ESR or WebKitGTK's MiniBrowser),
typed into with real keys and read back as a user and a screen reader read it: from what the
page draws, from Qt's windows in the page and, where the engine's protocol gives it, from the
page's accessibility tree. A check that the engine's protocol cannot make says so in the output.

Usage: python3 e2e_web.py chromium|firefox|webkit path/to/Tresomat-VERSION-web picture.gif
                          path/to/stage cmake
(the stage: the build's files before they are named, from which the tests write the folder of a
next release)
"""

import base64
import os
import shutil
import subprocess
import sys
import re
import tempfile
import unittest

import browser
from browser import PHONE, PHONES, Server
from screen import contains_image, read_image, words_drawn
from serve import CODINGS, NAMED_BY_CONTENT
from tresomat import (ANNOUNCED, BELOW, BUTTON_CAPTIONS, CALL, CAPTION, CAPTION_BOXES,
                      CONTEXT_MENU, CONTEXT_MENU_SHORTCUTS, FIELD_CAPTIONS, NOT_A_NUMBER,
                      PICTURE_BOX, PICTURE_MESSAGE, PICTURE_NAME, TAB_RING, WARNINGS, WEIGHT)
from website import Site, page_files

FOLDER = PICTURE = STAGE = CMAKE = None
PICTURE_AT = {}  # the picture's drawings for screens of two and three device pixels to one
Page = None  # the engine's class of browser.py
# The script that writes the page's folder from a build's files.
WEB_FOLDER_SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "packaging", "web",
                                 "webfolder.cmake")
CLIENT_SIZE = [235, 284]
LINES = (112, 184)  # Line1 and Line2, 232 pixels long from the left edge
HIGH = ("60", "1", "45", "0", "4,2")  # KG, L, VOL, time and the estimate, above 4
ADVICE_ABOVE = ("Wenn du Spass dran hast, kannst du auch noch fahren. Aber lass dich nicht von "
                "den grünen Männern anhalten!")

# The window as the page shows it, once Qt has drawn it with its picture.
WINDOW_SHOWN = f"""(() => {{
    const window = tresomatTest.windows().find((w) => w.title === {CAPTION!r} && w.shown);
    return window && window.client && tresomatTest.root().querySelector("[role=img]")
        && window;
}})()"""
# The control that has the keyboard focus, as the screen reader is told.
FOCUSED_CONTROL = "tresomatTest.focused()"
# Qt's hidden input field of the page, which takes the keys: it carries Qt's input context.
INPUT_CONTEXT = "data-qinputcontext"
OK = "OK"  # a box's button
CLOSE_BOX = "Schließen"  # the title bar's close box
# The message box that is open: its title and its text, as the page's mirror gives them to a
# screen reader, once Qt shows it as the active window of the page with the keys on its button.
# Only one box is open at a time, and the element that has the keys points at the box's button,
# inside the box.
def open_box(after=0):
    """The box that is open, shown by a window made after the window numbered after."""
    return f"""(() => {{
    const root = tresomatTest.root();
    const boxes = root ? [...root.querySelectorAll("[role=alertdialog]")]
        .filter((e) => tresomatTest.isOpenBox(e)) : [];
    const window = tresomatTest.windows().find((w) => w.title === "Tresomat" && w.shown
                                                      && w.active && w.number > {after});
    const box = boxes[0];
    if (boxes.length !== 1 || !window || tresomatTest.keys()[{INPUT_CONTEXT!r}] === undefined
            || ({FOCUSED_CONTROL}) !== {OK!r} || !box.contains(tresomatTest.focusTarget())
            || tresomatTest.focusTarget().getAttribute("role") !== "button") return null;
    const text = (box.getAttribute("aria-describedby") || "").split(" ").filter((id) => id)
        .map((id) => root.getElementById(id)).filter((e) => e).map((e) => e.textContent).join(" ");
    return {{title: box.getAttribute("aria-label"), text, window: window.number}};
}})()"""


def no_box(closed):
    """The box closed and the program back from it: the box for the next message built after
    the closed one (the web resumes the program a moment after the box has gone, and a box that
    opens before then does not show), and the window active with the keys."""
    return f"""!tresomatTest.windows().some((w) => w.title === "Tresomat" && w.shown)
    && tresomatTest.windows().some((w) => w.title === "Tresomat" && w.number > {closed})
    && tresomatTest.windows().some((w) => w.title === {CAPTION!r} && w.active)
    && tresomatTest.keys()[{INPUT_CONTEXT!r}] !== undefined && ({FOCUSED_CONTROL})"""


# The title bar's caption as the page draws it: the font family it is given, the font's size, and
# the box of its text.
CAPTION_TEXT = f"""(() => {{
    const window = [...tresomatTest.root().querySelectorAll(".qt-window")]
        .find((w) => w.querySelector(".window-name").textContent === {CAPTION!r});
    const name = window.querySelector(".window-name");
    const range = document.createRange();
    range.selectNodeContents(name);
    const text = range.getBoundingClientRect();
    return {{family: getComputedStyle(name).fontFamily, size: getComputedStyle(name).fontSize,
             box: [text.x, text.y, text.width, text.height]}};
}})()"""
GENERIC_FAMILIES = {"serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui"}
# The caption's width in CSS pixels as DejaVu Sans (the sans-serif font of Debian's fontconfig)
# draws it at the title bar's size, the same in every engine within a pixel; DejaVu Serif, which
# Firefox took without a generic family, draws it 134.3 pixels wide.
CAPTION_WIDTH = 130.5


# The items of the context menu that is open, as the page mirrors them: each item's text, with
# its shortcut after a tab.
MENU_ITEMS = """(() => {
    const items = [...tresomatTest.root().querySelectorAll("[role=menuitem]")];
    return items.length ? items.map((item) => item.textContent) : null;
})()"""


def field_box(caption):
    """A field's mirror: the text box named by its caption."""
    return f"""tresomatTest.root().querySelector('[role=textbox][aria-label="{caption}"]')"""


def field_value(caption):
    """The value of a field's mirror, as a screen reader reads it: the text box's value, or its
    text where it has none."""
    return f"((box) => box && (box.value ?? box.textContent))({field_box(caption)})"


class WebPage(unittest.TestCase):
    LANGUAGE = "de-DE,de"
    DEVICE = None

    @classmethod
    def setUpClass(cls):
        cls.server = Server(FOLDER)
        try:
            cls.page = Page(accept_language=cls.LANGUAGE, device=cls.DEVICE)
        except BaseException:
            cls.server.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.server.stop()

    def start(self):
        """Opens the page afresh and waits for the window, drawn with its picture."""
        self.page.open(self.server.address)
        window = self.page.wait_for(WINDOW_SHOWN, "the Tresomat window with its picture")
        self.page.wait_for(f"({FOCUSED_CONTROL}) === {FIELD_CAPTIONS['KG']!r}", "the focus in KG")
        return window

    def box(self, after=0):
        """The open box's title and text, once it has the keys; with after, a box other than
        the one opened before."""
        box = self.page.wait_for(open_box(after), "a message box with the keyboard focus")
        self.open_box = box.pop("window")
        return box

    def close_box(self):
        self.page.key("Return")
        self.page.wait_for(no_box(self.open_box),
                           "the box to close and the window to have the focus")

    def estimate(self, kg, litres, vol, hours):
        """The four figures typed from KG on, and Berechnen pressed by Tab and Space."""
        for text in (kg, litres, vol, hours):
            self.page.type_text(text)
            self.page.key("Tab")
        self.page.key("space")


class Window(WebPage):
    def test_window_as_on_the_desktop(self):
        window = self.start()
        self.assertEqual(self.page.evaluate("document.title"), CAPTION)
        self.assertEqual(window["client"][2:], CLIENT_SIZE)
        # It stands whole on the page.
        self.assertGreaterEqual(window["frame"][0], 0)
        self.assertGreaterEqual(window["frame"][1], 0)
        # What it draws: the picture pixel for pixel in its box, every caption whole, and the two
        # lines across the window.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "page.png")

            def with_picture():
                self.page.screenshot(path)
                image = read_image(path)
                x, y = int(window["client"][0]), int(window["client"][1])
                client = image.crop(x, y, *CLIENT_SIZE)
                return (image, client) if contains_image(client, PICTURE_BOX, PICTURE) else None
            image, client = self.page.wait_for_python(with_picture, "the picture drawn in its box")
        for text, box in CAPTION_BOXES:
            with self.subTest(caption=text):
                self.assertEqual(words_drawn(client, box), text.split())
        background = client.pixel(230, 150)
        for y in LINES:
            with self.subTest(line=y):
                drawn = [x for x in range(232) if client.pixel(x, y) != background]
                self.assertGreater(len(drawn), 220, f"the line at {y} is drawn")

        # The title bar's caption: in a font family that ends in a generic one, so that no
        # engine falls back to a default of its own (Firefox's is serif), drawn in the same
        # sans-serif font in every engine, and read back from the screenshot.
        caption = self.page.evaluate(CAPTION_TEXT)
        self.assertIn(caption["family"].split(",")[-1].strip(" '\""), GENERIC_FAMILIES,
                      f"the caption's font family {caption['family']}")
        sans_serif = self.page.evaluate(f"""(() => {{
            const context = document.createElement("canvas").getContext("2d");
            context.font = "{caption['size']} sans-serif";
            return context.measureText({CAPTION!r}).width; }})()""")
        self.assertAlmostEqual(caption["box"][2], sans_serif, delta=0.5,
                               msg=f"the caption drawn in sans-serif: {caption}")
        self.assertAlmostEqual(caption["box"][2], CAPTION_WIDTH, delta=1, msg=str(caption))
        x, y, width, height = (round(v) for v in caption["box"])
        self.assertEqual(words_drawn(image, (x - 2, y - 2, width + 4, height + 4)),
                         CAPTION.split())

    def test_context_menu_in_german(self):
        # A right click into a field opens its context menu: Qt's own texts and shortcuts, in
        # German from the part of Qt's translation that the page carries.
        self.start()
        self.page.type_text("60")
        field = self.page.evaluate(f"""(() => {{
            const r = {field_box(FIELD_CAPTIONS['KG'])}.getBoundingClientRect();
            return [r.x + r.width / 2, r.y + r.height / 2]; }})()""")
        self.page.click(*field, button="right")
        items = self.page.wait_for(MENU_ITEMS, "the field's context menu")
        self.assertEqual(items, [f"{item}\t{CONTEXT_MENU_SHORTCUTS[item]}"
                                 if item in CONTEXT_MENU_SHORTCUTS else item
                                 for item in CONTEXT_MENU])
        self.page.key("Escape")
        self.page.wait_for(f"!({MENU_ITEMS})", "the menu to close")

    def test_tab_ring(self):
        self.start()  # with the focus in KG
        for name in TAB_RING:
            self.page.key("Tab")
            self.page.wait_for(f"({FOCUSED_CONTROL}) === {name!r}", f"the focus on {name}")
        for name in reversed([FIELD_CAPTIONS["KG"]] + TAB_RING[:-1]):
            self.page.key("Tab", shift=True)
            self.page.wait_for(f"({FOCUSED_CONTROL}) === {name!r}", f"the focus back on {name}")


class DenserScreens(unittest.TestCase):
    """On a desktop's screen of two or three device pixels to one (a Mac's), the window keeps its
    size and the picture shows, pixel for pixel, the drawing made for that density, rather than
    the picture enlarged."""

    def test_picture_drawn_for_the_screens_density(self):
        server = Server(FOLDER)
        self.addCleanup(server.stop)
        for density in (2, 3):
            with self.subTest(density=density):
                page = Page(device={"width": 800, "height": 600, "deviceScaleFactor": density,
                                    "mobile": False})
                self.addCleanup(page.close)
                if page.lacks("a screen's pixel ratio"):
                    page.not_checked("a screen's pixel ratio")
                    return
                page.open(server.address)
                window = page.wait_for(WINDOW_SHOWN, "the Tresomat window")
                self.assertEqual(window["client"][2:], CLIENT_SIZE)
                drawing = read_image(PICTURE_AT[density])
                x, y = (int(density * c) for c in window["client"][:2])
                box = tuple(density * c for c in PICTURE_BOX)
                with tempfile.TemporaryDirectory() as folder:
                    path = os.path.join(folder, "page.png")

                    def with_picture():
                        page.screenshot(path)
                        client = read_image(path).crop(x, y, *(density * c for c in CLIENT_SIZE))
                        return contains_image(client, box, drawing)
                    page.wait_for_python(with_picture, f"the picture drawn at {density} x")


class Estimate(WebPage):
    def test_estimate_warnings_and_advice(self):
        self.start()
        kg, litres, vol, hours, result = HIGH
        self.estimate(kg, litres, vol, hours)
        # The result is written and announced, then its warning opens, nested in the click.
        self.assertEqual(self.box(), {"title": "Tresomat",
                                      "text": "Call 112 for closer information"})
        log = self.page.evaluate("tresomatTest.log.map((e) => [e.kind, e.text])")
        self.assertEqual(log, [["announcement", ANNOUNCED + result], ["dialog", "Tresomat"]])
        self.assertEqual(self.page.evaluate(field_value(FIELD_CAPTIONS["PR"])), result)
        self.close_box()
        self.page.wait_for(f"({FOCUSED_CONTROL}) === 'Berechnen'", "the focus back on Berechnen")

        # Back to KG, whose text Shift+Tab selects: 81 is above 80.
        self.page.key("Tab", "Tab", "Tab", "Tab", shift=True)
        self.page.type_text("81")
        self.assertEqual(self.box()["text"], "Versuchs mal mit abnehmen!")
        self.close_box()
        self.page.wait_for(f"({FOCUSED_CONTROL}) === {FIELD_CAPTIONS['KG']!r}",
                           "the focus back in KG")

        # Rat: 4,2 sorts after 0,5.
        self.page.key("Tab", "Tab", "Tab", "Tab", "Tab", "space")
        self.assertEqual(self.box()["text"], ADVICE_ABOVE)
        self.close_box()

        # The picture, two further on, brings up its message.
        self.page.key("Tab", "Tab", "space")
        self.assertEqual(self.box()["text"], PICTURE_MESSAGE)
        self.close_box()



class LongText(WebPage):
    """A field's whole text is in its mirror, however long: longer than WebKit lets an input
    element hold (524,288 characters), made by pastes."""

    LENGTH = 2 ** 20  # characters: the field's text pasted at its end twenty times

    def test_a_million_characters_whole_in_the_mirror(self):
        self.start()
        kg = FIELD_CAPTIONS["KG"]
        # No number, so that no warning comes.
        self.page.type_text("a")
        length = 1
        while length < self.LENGTH:
            self.page.at_once("ctrl+a", "ctrl+c", "End", "ctrl+v")
            length *= 2
            self.page.wait_for(f"({field_value(kg)}).length === {length}",
                               f"{length} characters in KG")
        self.page.type_text("z")
        ends = self.page.wait_for(f"""(() => {{ const text = {field_value(kg)};
            return text.length > {self.LENGTH} && [text.length, text.slice(0, 2),
                                                   text.slice(-2)]; }})()""", "the z at its end")
        self.assertEqual(ends, [self.LENGTH + 1, "aa", "az"])
        # As the browser computes it for a screen reader: a text box named KG with all of it.
        self.assertIn(self.LENGTH + 1, [len(value or "")
                                        for value in self.page.accessible("textbox", kg)])


# Where a pointer meets a control, and what a screen reader clicks: the element of the page's
# mirror that stands for it, by name (a button's caption, a field's or the picture's name).
def control(name):
    return f"""[...tresomatTest.root().querySelectorAll(
            ".qt-window-a11y-container button, .qt-window-a11y-container [aria-label]")]
        .find((e) => (e.getAttribute("aria-label") || e.textContent) === {name!r}
                     && e !== tresomatTest.keys() && !e.closest("[aria-hidden=true]"))"""


def middle(name):
    return f"""(() => {{ const r = ({control(name)}).getBoundingClientRect();
                       return [r.x + r.width / 2, r.y + r.height / 2]; }})()"""


class WaysToABox(WebPage):
    """Every way the window opens a message box, each from a fresh start: the box shows its text,
    and once it is closed the program is back from it. On the web a box waits inside the event
    that opened it by asyncify, which instruments only the functions that can be on the stack
    while a box is open (window/asyncify-only.txt): a way that the list leaves out fails here,
    at once where the page fails ("the page failed ...: RuntimeError: unreachable"), else in the
    wait for the box or for the program's return."""

    def go(self, way, expected, *steps):
        with self.subTest(way=way):
            self.start()
            for step in steps:
                step()
            self.assertEqual(self.box()["text"], expected)
            self.close_box()

    def figures(self, kg, litres, vol, hours):
        """The figures typed from KG on, Tab after each: the focus on Berechnen."""
        for text in (kg, litres, vol, hours):
            self.page.type_text(text)
            self.page.key("Tab")

    def test_fields(self):
        # Typed, as a key of the keyboard gives its text to the element with the keys.
        for number, (field, (warning, text)) in enumerate(WARNINGS.items()):
            tabs = TAB_RING.index(FIELD_CAPTIONS[field]) + 1 if number else 0
            self.go(f"typed into {field}", warning,
                    lambda: self.page.key(*["Tab"] * tabs), lambda: self.page.type_text(text))
        # A key that the field takes itself.
        self.go("Delete in a field", WEIGHT, lambda: self.page.type_text("-81"),
                lambda: self.page.key("Home", "Delete"))
        # Composed, as a phone's keyboard writes a word, and committed at its end.
        self.go("composed by a phone's keyboard", WEIGHT, lambda: self.page.evaluate("""(() => {
            const keys = tresomatTest.keys();
            for (const type of ["compositionstart", "compositionupdate", "compositionend"])
                keys.dispatchEvent(new CompositionEvent(type, {data: "81", bubbles: true}));
            return true; })()"""))

    def test_berechnen(self):
        # The result's warning, nested in the click that wrote the result, after its
        # announcement.
        for way, press in (("Space", lambda: self.page.key("space")),
                           ("Return", lambda: self.page.key("Return")),
                           ("the mouse", lambda: self.page.click(
                               *self.page.evaluate(middle("Berechnen")))),
                           # What a screen reader does, as a finger's double tap (TalkBack,
                           # VoiceOver): Qt's layer presses the button, by a timer.
                           ("a screen reader", lambda: self.page.evaluate(
                               control("Berechnen") + ".click()"))):
            self.go(f"Berechnen by {way}", CALL, lambda: self.figures(*HIGH[:4]), press)
        # A field that holds no number: Berechnen's correction.
        self.go("Berechnen with no number", NOT_A_NUMBER + FIELD_CAPTIONS["L"],
                lambda: self.page.key("Tab", "Tab", "Tab", "Tab", "space"))

    def test_a_key_that_waited(self):
        """Keys that come while the result is announced wait for the program (InputHold): the
        Return closes the warning, and the Space after it, which reaches the program from its
        queue, presses Berechnen again."""
        self.start()
        self.figures(*HIGH[:4])
        self.page.at_once("space", "Return", "space")
        self.page.wait_for("tresomatTest.log.filter((e) => e.kind === 'dialog').length === 2",
                           "the second warning")
        self.assertEqual(self.box()["text"], CALL)
        self.close_box()

    def test_rat_and_the_picture(self):
        self.go("Wichtiger Rat by the mouse", BELOW,
                lambda: self.page.click(*self.page.evaluate(middle(BUTTON_CAPTIONS["Rat"]))))
        for way, keys in (("Space", ["space"]), ("Return", ["Return"])):
            self.go(f"the picture by {way}", PICTURE_MESSAGE,
                    lambda: self.page.key("Tab", shift=True), lambda: self.page.key(*keys))
        self.go("the picture by the mouse", PICTURE_MESSAGE,
                lambda: self.page.click(*self.page.evaluate(middle(PICTURE_NAME))))


class ContextMenu(WebPage):
    """Rückgängig in a field's context menu: the text before its last key, which warns again.
    The menu is opened by the right mouse button and used with the keys; in a browser of its
    own, as WebKitGTK's WebDriver gives the page no pointer's press after a right click."""

    def test_undo_warns_again(self):
        self.start()
        self.page.type_text("81")
        self.box()
        self.close_box()
        self.page.key("BackSpace")
        self.page.wait_for(f"({field_value(FIELD_CAPTIONS['KG'])}) === '8'", "8 in KG")
        self.page.click(*self.page.evaluate(middle(FIELD_CAPTIONS["KG"])), button="right")
        self.page.wait_for("tresomatTest.windows().some((w) => !w.title && w.shown && w.active)",
                           "the field's context menu")
        self.page.key("Down", "Return")
        self.assertEqual(self.box()["text"], WEIGHT)
        self.close_box()
        self.assertEqual(self.page.evaluate(field_value(FIELD_CAPTIONS["KG"])), "81")


class AtMachineSpeed(WebPage):
    """Keys as a browser gets them from a fast typist, all at once: a box closed with Return and
    the next key sent with it, before the program is back from the box. Every warning the rules
    owe shows, once and in order, and the fields end as typed."""

    def dialogs(self):
        return [e["text"] for e in self.page.evaluate("tresomatTest.log") if e["kind"] == "dialog"]

    def next_box(self, *keys):
        """Closes the open box with Return, sends the keys with it, and gives the next box."""
        self.page.at_once("Return", *keys)
        return self.box(after=self.open_box)

    def test_a_change_that_warns_again(self):
        self.start()
        self.page.type_text("81")
        self.assertEqual(self.box(), {"title": "Tresomat", "text": WEIGHT})
        for typed in ("0", "5"):
            self.assertEqual(self.next_box(typed), {"title": "Tresomat", "text": WEIGHT})
        self.close_box()
        self.assertEqual(self.page.evaluate(field_value(FIELD_CAPTIONS["KG"])), "8105")
        self.assertEqual(self.dialogs(), ["Tresomat"] * 3)

    def test_berechnen_pressed_again(self):
        self.start()
        self.estimate(*HIGH[:4])
        self.assertEqual(self.box()["text"], CALL)
        for _ in range(2):
            self.assertEqual(self.next_box("space")["text"], CALL)
        self.close_box()
        self.page.wait_for(f"({FOCUSED_CONTROL}) === 'Berechnen'", "the focus back on Berechnen")
        log = self.page.evaluate("tresomatTest.log.map((e) => [e.kind, e.text])")
        self.assertEqual(log, [["announcement", ANNOUNCED + HIGH[4]], ["dialog", "Tresomat"]] * 3)

    def test_every_box_heard_and_the_mirror_follows(self):
        """Two hundred boxes in a row, each met as a screen reader meets it; then, the focus
        taken through every control, the page's mirror holds the window's elements alone."""
        self.start()
        self.page.type_text("81")
        self.assertEqual(self.box(), {"title": "Tresomat", "text": WEIGHT})
        for number in range(2, 201):
            with self.subTest(box=number):
                self.assertEqual(self.next_box("1"), {"title": "Tresomat", "text": WEIGHT})
        self.close_box()
        self.assertEqual(self.page.evaluate(field_value(FIELD_CAPTIONS["KG"])), "81" + "1" * 199)
        self.assertEqual(self.dialogs(), ["Tresomat"] * 200)
        for name in TAB_RING:
            self.page.key("Tab")
            self.page.wait_for(f"({FOCUSED_CONTROL}) === {name!r}", f"the focus on {name}")

        # No box's element or description is left, nor a name of a box's: what is named and
        # read is the window's own (the fields, the picture, the close box) and the element with
        # the keys.
        self.assertEqual(self.page.evaluate(
            "tresomatTest.root().querySelectorAll('[role=alertdialog], [aria-describedby]')"
            ".length"), 0)
        self.assertEqual(self.page.evaluate(
            "[...tresomatTest.root().querySelectorAll('[aria-label]')]"
            ".filter((e) => e !== tresomatTest.keys() && !e.closest('[aria-hidden=true]'))"
            ".map((e) => e.getAttribute('aria-label')).sort()"),
            sorted(list(FIELD_CAPTIONS.values()) + [PICTURE_NAME, CLOSE_BOX]))
        # What a screen reader finds: the window's controls, and nothing of the boxes; in every
        # engine, as it computes the roles and names of the controls.
        for caption in list(BUTTON_CAPTIONS.values()) + [CLOSE_BOX]:
            self.assertEqual(len(self.page.accessible("button", caption)), 1, caption)
        self.assertEqual(self.page.accessible("button", OK), [])
        self.assertEqual(self.page.accessible("alertdialog", "Tresomat"), [])
        if self.page.lacks("the whole accessibility tree"):
            self.page.not_checked("the whole accessibility tree")
            return
        tree = self.page.accessibility_tree()
        buttons = sorted(name for role, name, _, _ in tree if role == "button")
        self.assertEqual(buttons, sorted(list(BUTTON_CAPTIONS.values()) + [CLOSE_BOX]))
        self.assertNotIn("alertdialog", [role for role, _, _, _ in tree])
        named_fields = sorted(name for role, name, _, _ in tree if role == "textbox")
        # The five fields, and the element with the keys, named for KG.
        self.assertEqual(named_fields, sorted(list(FIELD_CAPTIONS.values()) +
                                              [FIELD_CAPTIONS["KG"]]))


class Closing(WebPage):
    def test_closing_the_window_ends_it_and_the_page_says_so(self):
        self.start()
        close = self.page.evaluate(f"""(() => {{
            const window = [...tresomatTest.root().querySelectorAll(".qt-window")]
                .find((w) => w.querySelector(".window-name").textContent === {CAPTION!r});
            const buttons = window.querySelectorAll(".title-bar .image-button");
            const r = buttons[buttons.length - 1].getBoundingClientRect();
            return [r.x + r.width / 2, r.y + r.height / 2]; }})()""")
        self.page.click(*close)
        message = self.page.wait_for(
            "(() => { const m = document.getElementById('message');"
            " return m && !m.hidden && document.activeElement === m && m.textContent; })()",
            "the message that the program has ended, with the focus")
        self.assertEqual(message, "Tresomat ist beendet. Laden Sie die Seite neu, um es wieder "
                                  "zu starten.")
        self.assertEqual([w for w in self.page.windows() if w["shown"]], [])

class NumberFormats(unittest.TestCase):
    """The browser's language decides the number format, as the locale does on the desktop."""

    def test_result_in_the_browsers_number_format(self):
        server = Server(FOLDER)
        self.addCleanup(server.stop)
        for language, result in (("de-DE,de", "3,73333333333333"),
                                 ("en-US,en", "3.73333333333333")):
            with self.subTest(language=language):
                page = Page(accept_language=language)
                self.addCleanup(page.close)
                page.open(server.address)
                page.wait_for(WINDOW_SHOWN, "the Tresomat window")
                page.wait_for(f"({FOCUSED_CONTROL}) === {FIELD_CAPTIONS['KG']!r}",
                              "the focus in KG")
                for text in ("60", "1", "40", "0"):
                    page.type_text(text)
                    page.key("Tab")
                page.key("space")
                pr = field_value(FIELD_CAPTIONS["PR"])
                self.assertEqual(page.wait_for(pr, "the result in PR"), result)
                announced = page.wait_for(
                    "document.querySelector('.announcements').textContent", "the announcement")
                self.assertEqual(announced, ANNOUNCED + result)


# The elements of the page's mirror of the window and its title bar's close box, as the browser
# reads them for its accessibility tree: each one's role (its own or its element's), name and
# value.
MIRROR = """[...tresomatTest.root().querySelectorAll(
        ".qt-window-a11y-container *, .title-bar [role]")]
    .filter((e) => e.getAttribute("aria-hidden") !== "true" && !e.closest("[aria-hidden=true]"))
    .map((e) => ({role: e.getAttribute("role") || e.tagName.toLowerCase(),
                  name: e.getAttribute("aria-label") || e.textContent.trim(),
                  value: e.value ?? (e.getAttribute("role") === "textbox" ? e.textContent
                                                                          : null)}))"""


class ScreenReader(WebPage):
    def test_accessibility_tree(self):
        self.start()
        self.estimate("60", "1", "40", "0")
        self.page.wait_for(f"({field_value(FIELD_CAPTIONS['PR'])}) === '3,73333333333333'",
                           "the result in PR")
        # What the page hands the browser, in every engine: the fields by name with their
        # values, the buttons, the picture and the live region.
        mirror = {(e["role"], e["name"]): e["value"] for e in self.page.evaluate(MIRROR)}
        values = {"KG": "60", "L": "1", "VOL": "40", "time": "0", "PR": "3,73333333333333"}
        for field, caption in FIELD_CAPTIONS.items():
            with self.subTest(field=field, mirror=True):
                self.assertEqual(mirror.get(("textbox", caption)), values[field])
        for caption in list(BUTTON_CAPTIONS.values()) + [CLOSE_BOX]:
            self.assertTrue(("button", caption) in mirror, caption)
        self.assertIn(("img", PICTURE_NAME), mirror)
        self.assertEqual(self.page.evaluate(
            "[...document.querySelectorAll('[role=status]')]"
            ".map((e) => e.getAttribute('aria-live'))"), ["polite"])
        self.assertEqual(self.page.evaluate("document.querySelector('[role=status]').textContent"),
                         ANNOUNCED + "3,73333333333333")
        # What the browser makes of it for a screen reader, in every engine: the roles and
        # names it computes for the controls.
        for field, caption in FIELD_CAPTIONS.items():
            with self.subTest(field=field, computed=True):
                self.assertIn(values[field], self.page.accessible("textbox", caption))
        for caption in list(BUTTON_CAPTIONS.values()) + [CLOSE_BOX]:
            self.assertTrue(self.page.accessible("button", caption), caption)
        self.assertTrue(self.page.accessible("image", PICTURE_NAME))
        # And the whole accessibility tree that it gives a screen reader.
        if self.page.lacks("the whole accessibility tree"):
            self.page.not_checked("the whole accessibility tree")
            return
        tree = self.page.accessibility_tree()
        named = {(role, name): value for role, name, value, _ in tree if name}
        values = {"KG": "60", "L": "1", "VOL": "40", "time": "0", "PR": "3,73333333333333"}
        for field, caption in FIELD_CAPTIONS.items():
            with self.subTest(field=field):
                self.assertEqual(named.get(("textbox", caption)), values[field])
        for caption in BUTTON_CAPTIONS.values():
            self.assertIn(("button", caption), named)
        self.assertIn(("image", PICTURE_NAME), named)
        self.assertIn(("button", CLOSE_BOX), named)
        self.assertNotIn(("button", "Enable Screen Reader"), named)
        # The captions as text, as on the desktop, and no text box without a name.
        texts = {name for role, name, _, _ in tree if role == "StaticText"}
        for caption in FIELD_CAPTIONS.values():
            self.assertIn(caption, texts)
        self.assertEqual([role for role, name, _, _ in tree if role == "textbox" and not name], [])
        # The live region holds the result as it was announced.
        statuses = [properties for role, _, _, properties in tree if role == "status"]
        self.assertEqual(len(statuses), 1)
        self.assertEqual(statuses[0].get("live"), "polite")


    def test_a_click_on_a_fields_text_box_takes_the_keys_there(self):
        """A screen reader's click on a field's text box (a double tap, Return in its browse
        mode) puts the focus into the field, and the keys, with a phone's keyboard for numbers;
        not while a box blocks the window."""
        self.start()
        litres = FIELD_CAPTIONS["L"]
        self.page.evaluate(f"{field_box(litres)}.click()")
        self.page.wait_for(f"({FOCUSED_CONTROL}) === {litres!r}", "the focus in L")
        self.assertEqual(self.page.evaluate("tresomatTest.keys().getAttribute('inputmode')"),
                         "decimal")
        self.page.type_text("3")
        self.page.wait_for(f"({field_value(litres)}) === '3'", "3 in L")
        self.page.type_text("7")  # above 6
        self.box()
        self.page.evaluate(f"{field_box(FIELD_CAPTIONS['KG'])}.click()")
        self.close_box()
        self.page.wait_for(f"({FOCUSED_CONTROL}) === {litres!r}", "the focus back in L")


# Every field and button, where a finger meets it (the box of its mirror, which the page scales
# and places with the window), and the title bar's close box.
TARGETS = f"""(() => {{
    const window = [...tresomatTest.root().querySelectorAll(".qt-window")]
        .find((w) => w.querySelector(".window-name").textContent === {CAPTION!r});
    const buttons = window.querySelectorAll(".title-bar .image-button");
    return [...window.querySelectorAll(
                ".qt-window-a11y-container [role=textbox], .qt-window-a11y-container button"),
            buttons[buttons.length - 1]]
        // Not what the page keeps hidden of a box built ahead, nor the element with the keys,
        // which stands on the control with the focus.
        .filter((e) => !e.closest("[hidden], [aria-hidden=true]") && e !== tresomatTest.keys())
        .map((e) => {{ const r = e.getBoundingClientRect();
                      return [e.getAttribute("aria-label") || e.textContent, r.width, r.height]; }});
}})()"""
SMALLEST_TARGET = 24  # CSS pixels, the least a pointer's target may measure


class FingerScreens(unittest.TestCase):
    """On a screen used with a finger, the window is drawn larger, alike in all its parts, as
    far as it stands whole on the screen: on a phone it fills the screen's width, and every field
    and button is a target a finger can hit. Turned, it stands whole and in the middle again."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server(FOLDER)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def window_on(self, device):
        """The window once it stands whole and in the middle of the screen's width, at a scale
        that has settled."""
        def fitted():
            window = next((w for w in self.page.windows() if w["title"] == CAPTION and w["shown"]),
                          None)
            if not window or not window["client"]:
                return None
            left, top, width, height = window["frame"]
            right = device["width"] - (left + width)
            whole = left >= 0 and top >= 0 and right >= 0 and top + height <= device["height"]
            # Placed in the window's own units, which are up to a few of the page's pixels.
            middle = abs(left - right) <= 2 * width / CLIENT_SIZE[0] + 2
            return window if whole and middle else None
        return self.page.wait_for_python(fitted, f"the window whole and in the middle of {device}")

    def test_fills_the_screen_with_targets_a_finger_can_hit(self):
        for device in PHONES:
            with self.subTest(screen=f"{device['width']} x {device['height']}"):
                self.page = Page(device=device)
                self.addCleanup(self.page.close)
                # A finger's screen is one that tells the page its pointer is coarse.
                lacking = [what for what in ("touch", "a phone's screen", "a screen that turns")
                           if self.page.lacks(what)]
                if lacking:
                    for what in lacking:
                        self.page.not_checked(what)
                    print(f"  {Page.ENGINE}: the window fitted to a finger's screen not checked",
                          file=sys.stderr)
                    return
                self.page.open(self.server.address)
                self.page.wait_for(WINDOW_SHOWN, "the Tresomat window")
                window = self.window_on(device)
                width, height = device["width"], device["height"]
                # As large as the screen allows, all of it alike.
                left, top, frame_width, frame_height = window["frame"]
                client_width, client_height = window["client"][2:]
                self.assertGreaterEqual(
                    max(frame_width / width, frame_height / height), 0.95, window)
                self.assertAlmostEqual(client_width / CLIENT_SIZE[0],
                                       client_height / CLIENT_SIZE[1], delta=0.02)
                self.assertLessEqual(self.page.evaluate("document.documentElement.scrollWidth"),
                                     width)
                targets = self.page.evaluate(TARGETS)
                self.assertEqual(len(targets), len(FIELD_CAPTIONS) + len(BUTTON_CAPTIONS) + 1,
                                 targets)
                for name, _, target_height in targets:
                    self.assertGreaterEqual(target_height, SMALLEST_TARGET, name)

                # The fields ask for the keyboard for numbers: Qt's input field, which takes the
                # keys, for a keyboard on the screen.
                self.assertEqual(self.page.evaluate(
                    "tresomatTest.keys().getAttribute('inputmode')"),
                    "decimal")

                # Still the program: a weight above 80 brings its warning.
                self.page.wait_for(f"({FOCUSED_CONTROL}) === {FIELD_CAPTIONS['KG']!r}",
                                   "the focus in KG")
                self.page.type_text("81")
                box = self.page.wait_for(open_box(), "the warning")
                self.assertEqual(box["text"], WEIGHT)
                self.page.key("Return")
                self.page.wait_for(no_box(box["window"]), "the box to close")

                # Turned on its side, and back.
                turned = dict(device, width=device["height"], height=device["width"],
                              screenOrientation={"type": "landscapePrimary", "angle": 90})
                self.page.set_screen(turned)
                on_its_side = self.window_on(turned)
                self.assertLessEqual(on_its_side["frame"][3], turned["height"])
                self.page.set_screen(device)
                upright = self.window_on(device)
                self.assertEqual(upright["frame"], window["frame"])


class Phone(WebPage):
    DEVICE = PHONE

    def test_fits_a_phone_and_asks_for_its_keyboard_for_numbers(self):
        window = self.start()
        # The phone's screen as the page sees it: its size, its pixel ratio and touch.
        screen = self.page.evaluate("[innerWidth, innerHeight, devicePixelRatio]")
        if self.page.lacks("a phone's screen"):
            self.page.not_checked("a phone's screen")
            print(f"  the window tried on a screen of {screen[0]} × {screen[1]} instead",
                  file=sys.stderr)
        else:
            self.assertEqual(screen, [PHONE["width"], PHONE["height"], PHONE["deviceScaleFactor"]])
        if self.page.lacks("touch"):
            self.page.not_checked("touch")
        else:
            self.assertGreater(self.page.evaluate("navigator.maxTouchPoints"), 0)
        if self.page.lacks("a phone's meta viewport"):
            self.page.not_checked("a phone's meta viewport")
        left, top, width, height = window["frame"]
        self.assertGreaterEqual(left, 0)
        self.assertLessEqual(left + width, screen[0])
        self.assertLessEqual(top + height, screen[1])
        self.assertLessEqual(self.page.evaluate("document.documentElement.scrollWidth"),
                             screen[0])
        # Qt's input field, which takes the keys, for a keyboard on the screen.
        self.assertEqual(self.page.evaluate(
            "tresomatTest.keys().getAttribute('inputmode')"),
            "decimal")

    def test_the_field_with_the_focus_shows_what_the_window_draws(self):
        """Around the field with the focus, as its caret blinks, the page shows the window's
        drawing alone, as on the desktop, though at a device pixel ratio that is no whole number
        Qt leaves pixels undrawn at the edges of what it draws anew: it keeps no hole there
        through which the page behind the window's canvas (the mirror, drawn by the browser, or
        the window's background) would show. And where the window never draws, the page shows
        the window's background, nothing of the mirror."""
        self.start()
        if self.page.lacks("a phone's screen"):
            self.page.not_checked("a phone's screen")
            return
        self.page.type_text("60")
        self.page.wait_for(f"({field_value(FIELD_CAPTIONS['KG'])}) === '60'", "60 in KG")
        self.page.wait_for(CARET_BLINKED, "the caret to blink")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "page.png")

            def steady():
                """The window's drawing and a screenshot of it, with no change between."""
                before = self.page.evaluate(DRAWN)
                self.page.screenshot(path)
                after = self.page.evaluate(DRAWN)
                return before == after and (before, read_image(path))
            drawn, image = self.page.wait_for_python(steady, "a screenshot between two blinks")
        self.assertEqual(drawn["scale"], 1, "the canvas drawn one to one")
        left, top = (round(v) for v in drawn["canvas"])
        x, y, width, height = drawn["around"]
        rgba = base64.b64decode(drawn["rgba"])
        undrawn, differing = [], []
        for row in range(height):
            shown = image.row(left + x, top + y + row, width)
            for column in range(width):
                pixel = rgba[4 * (row * width + column):4 * (row * width + column) + 4]
                if pixel[3] != 255:
                    undrawn.append((x + column, y + row))
                elif shown[3 * column:3 * column + 3] != pixel[:3]:
                    differing.append((x + column, y + row))
        self.assertEqual(undrawn[:10], [], f"{len(undrawn)} pixels of the canvas left undrawn")
        self.assertEqual(differing[:10], [], f"{len(differing)} pixels shown otherwise than drawn")
        background = bytes(int(v) for v in re.findall(r"\d+", drawn["background"])[:3])
        behind = [(column, row) for column, row in drawn["undrawn"]
                  if image.pixel(left + column, top + row) != background]
        self.assertEqual(behind[:10], [], f"{len(behind)} of the {len(drawn['undrawn'])} pixels "
                         f"that the window never draws show other than its background")

    def test_a_finger_opens_a_box(self):
        """A finger on Berechnen and on the picture, as on WaysToABox's mouse: Qt takes the
        touch, which no control takes, for the mouse."""
        if self.page.lacks("touch"):
            self.page.not_checked("touch")
            return
        for way, expected, figures, name in (("Berechnen", CALL, HIGH[:4], "Berechnen"),
                                             ("the picture", PICTURE_MESSAGE, (), PICTURE_NAME)):
            with self.subTest(way=way):
                self.start()
                for text in figures:
                    self.page.type_text(text)
                    self.page.key("Tab")
                self.page.tap(*self.page.evaluate(middle(name)))
                self.assertEqual(self.box()["text"], expected)
                self.close_box()


# The window's canvas, the element that shows what the window draws.
WINDOW_CANVAS = f"""[...tresomatTest.root().querySelectorAll(".qt-window")]
    .find((w) => w.querySelector(".window-name").textContent === {CAPTION!r})
    .querySelector("canvas")"""
# The box of the field with the focus, widened by a few pixels, in the canvas's pixels.
AROUND_FOCUS = f"""(() => {{
    const canvas = {WINDOW_CANVAS};
    const ratio = devicePixelRatio, margin = 4 * ratio;
    const c = canvas.getBoundingClientRect(), f = tresomatTest.focusTarget().getBoundingClientRect();
    const x = Math.max(0, Math.floor((f.x - c.x) * ratio - margin));
    const y = Math.max(0, Math.floor((f.y - c.y) * ratio - margin));
    return [x, y, Math.min(canvas.width - x, Math.ceil(f.width * ratio + 2 * margin)),
            Math.min(canvas.height - y, Math.ceil(f.height * ratio + 2 * margin))];
}})()"""
# What the window drew: where its canvas is in the screenshot's pixels, and the canvas's pixels to
# one of the screen's; each pixel of the canvas around the focus (RGBA, in base64), and where in
# the whole canvas the window drew nothing, with the window's background, which shows there.
DRAWN = f"""(() => {{
    const canvas = {WINDOW_CANVAS};
    const context = canvas.getContext("2d");
    const [x, y, width, height] = {AROUND_FOCUS};
    const data = context.getImageData(x, y, width, height).data;
    let bytes = "";
    for (let i = 0; i < data.length; i += 8192)
        bytes += String.fromCharCode(...data.subarray(i, i + 8192));
    const whole = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const undrawn = [];
    for (let i = 3; i < whole.length; i += 4) {{
        if (whole[i] !== 255)
            undrawn.push([(i >> 2) % canvas.width, Math.floor((i >> 2) / canvas.width)]);
    }}
    const c = canvas.getBoundingClientRect();
    return {{canvas: [c.x * devicePixelRatio, c.y * devicePixelRatio],
             scale: canvas.width / (c.width * devicePixelRatio),
             around: [x, y, width, height], rgba: btoa(bytes), undrawn,
             background: getComputedStyle(canvas.closest(".qt-window")).backgroundColor}};
}})()"""
# The field's caret blinked off and on: what the window draws around the focus changed twice
# since this was first asked.
CARET_BLINKED = f"""(() => {{
    const [x, y, width, height] = {AROUND_FOCUS};
    let sum = 0;
    for (const value of {WINDOW_CANVAS}.getContext("2d").getImageData(x, y, width, height).data)
        sum = (sum * 31 + value) | 0;
    const seen = window.tresomatDrawn ??= {{last: sum, changes: 0}};
    seen.changes += sum !== seen.last;
    seen.last = sum;
    return seen.changes >= 2;
}})()"""

# The page's service worker, as the page or a page beside it sees it.
def worker_state(scope):
    return f"""(async () => {{
    const registration = await navigator.serviceWorker.getRegistration({scope!r});
    return registration ? {{active: registration.active && registration.active.state,
                           waiting: !!registration.waiting,
                           installing: !!registration.installing}} : {{}};
}})()"""


# Every file that the page has loaded: the page, then each of its files, by name.
LOADED = """[...performance.getEntriesByType("navigation"),
             ...performance.getEntriesByType("resource")].map((e) => e.name.split("/").pop())"""
# The names of the files that the browser's caches keep.
KEPT = """(async () => {
    const names = [];
    for (const name of await caches.keys())
        for (const request of await (await caches.open(name)).keys())
            names.push(request.url.split("/").pop());
    return names;
})()"""


def another_build(stage, folder):
    """Writes the folder of a build other than this one, as the next release's would be: the
    same files, but the program's WebAssembly with one more custom section (which the program
    runs with), so that it, the page and the service worker differ."""
    with tempfile.TemporaryDirectory() as copy:
        for name in os.listdir(stage):
            shutil.copy(os.path.join(stage, name), copy)
        name = b"tresomat-test-build"
        with open(os.path.join(copy, "Tresomat.wasm"), "ab") as wasm:
            wasm.write(bytes([0, len(name) + 2, len(name)]) + name + b"B")
        subprocess.run([CMAKE, f"-DSTAGE={copy}", f"-DFOLDER={folder}", "-P", WEB_FOLDER_SCRIPT],
                       check=True, stdout=subprocess.DEVNULL)


class Publishing(unittest.TestCase):
    """The page as a site delivers it, from its first visit through the next release: a first
    visit downloads each file once and runs without a network from then on, and a page runs the
    files of one build, complete and checked, whatever the site serves meanwhile: the next
    release, half copied, or a file answered with an error or cut short."""

    @classmethod
    def setUpClass(cls):
        cls.next_release = tempfile.mkdtemp(prefix="tresomat-next-release-")
        another_build(STAGE, cls.next_release)
        cls.builds = {build: set(page_files(folder)) - {"index.html", "sw.js"}
                      for build, folder in (("this", FOLDER), ("next", cls.next_release))}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.next_release)

    def setUp(self):
        self.site = Site(FOLDER)
        self.addCleanup(self.site.stop)
        self.page = Page()
        self.addCleanup(self.page.close)

    def start(self):
        """Opens the page and waits for its window; returns the build it runs, having checked
        that every file it loaded is that build's."""
        self.page.open(self.site.address)
        self.page.wait_for(WINDOW_SHOWN, "the Tresomat window")
        loaded = [name for name in self.page.evaluate(LOADED) if NAMED_BY_CONTENT.search(name)]
        self.assertTrue(any(name.endswith(".wasm") for name in loaded), loaded)
        builds = [build for build, files in self.builds.items() if set(loaded) <= files]
        self.assertEqual(len(builds), 1, f"files of two builds, or of none, in one page: {loaded}")
        return builds[0]

    def restart(self):
        """Leaves the page for one outside its worker's reach, as when it is closed, and once a
        waiting build has taken over (or there is none), opens the page again."""
        self.page.open(self.site.blank)
        self.page.wait_for_python(lambda: not self.worker().get("waiting"),
                                  "no build waiting once the page is closed")
        return self.start()

    def worker(self):
        return self.page.evaluate(worker_state(self.site.address))

    def kept(self):
        """Waits until the page's service worker is in use, its files kept."""
        self.page.wait_for_python(lambda: self.worker().get("active") == "activated",
                                  "the service worker in use")

    def look_for_an_update(self):
        """Has the browser look for a new service worker, as it does as a page opens, and waits
        for the end of its install: returns whether a new build now waits."""
        # Whether the browser says so once the install has failed differs among browsers.
        self.page.evaluate("navigator.serviceWorker.getRegistration().then((r) => r.update())"
                           ".then(() => true, () => true)")

        def installed():
            state = self.worker()
            return None if state.get("installing") else state
        return self.page.wait_for_python(installed, "the end of the install")["waiting"]

    def still_runs(self):
        """The running page still answers: a weight above 80 typed into KG brings its warning."""
        self.page.wait_for(f"({FOCUSED_CONTROL}) === {FIELD_CAPTIONS['KG']!r}", "the focus in KG")
        self.page.type_text("81")
        box = self.page.wait_for(open_box(), "the warning")
        self.assertEqual(box["text"], WEIGHT)
        self.page.key("Return")
        self.page.wait_for(no_box(box["window"]), "the box to close")

    def test_first_visit_downloads_each_file_once_then_runs_offline(self):
        self.assertEqual(self.start(), "this")
        self.kept()
        answers, sent = self.site.sent()
        names = page_files(FOLDER)
        # Each file that has compressed copies comes as one of them (every engine accepts gzip),
        # the others as they are: the bytes to send are the copies'.
        codings = self.site.codings_sent()
        compressed = {name for name in names
                      if any(os.path.isfile(os.path.join(FOLDER, name + suffix))
                             for suffix in CODINGS.values())}
        self.assertEqual({name for name in names if None in codings.get(name, {None})},
                         set(names) - compressed, "files sent as they are")
        size = sum(os.path.getsize(os.path.join(FOLDER, name + CODINGS.get(coding, "")))
                   for name in names for coding in codings.get(name, {None}))
        # Where the engine's service worker cannot find the files that the page loaded, each
        # comes twice, and no more.
        times = 1
        if self.page.lacks("one download of each file"):
            self.page.not_checked("one download of each file")
            times = 2
        self.assertEqual({name: statuses for name, statuses in answers.items()
                          if statuses.count(200) > times}, {}, "files sent again")
        self.assertEqual(sorted(name for name in names if 200 not in answers.get(name, [])), [],
                         "files not sent, so not kept")
        self.assertLessEqual(sent, 1.02 * times * size,
                             f"{sent} bytes sent for {size} bytes of files")
        sent_in = sorted({coding or "identity" for coding in set().union(*codings.values())})
        print(f"\n  first visit: {sent} bytes sent for {size} bytes of files as sent "
              f"({', '.join(sent_in)})", file=sys.stderr)
        if self.page.lacks("installability"):
            self.page.not_checked("installability")
        else:
            self.assertEqual(self.page.installability_errors(), [])
        self.site.offline = True
        self.page.reload()
        self.page.wait_for(WINDOW_SHOWN, "the Tresomat window, from the service worker's cache")
        self.assertEqual(self.restart(), "this")

    def test_next_release_takes_over_at_the_next_start_never_under_a_running_page(self):
        self.start()
        self.kept()
        self.assertEqual(self.restart(), "this")
        self.site.publish(self.next_release)
        self.assertTrue(self.look_for_an_update(), "the next release waits")
        self.still_runs()
        self.assertEqual(self.restart(), "next")
        self.site.offline = True
        self.assertEqual(self.restart(), "next")
        # The old build's cache is gone: the next release's files, and the page, are kept.
        self.assertEqual(sorted(self.page.evaluate(KEPT)), sorted(self.builds["next"] | {""}))

    def test_half_copied_release_is_not_taken_until_it_is_whole(self):
        self.start()
        self.kept()
        # The next release's service worker copied before its files and its page.
        self.site.publish(self.next_release, only=["sw.js"])
        self.assertFalse(self.look_for_an_update(), "a half-copied release installed")
        self.still_runs()
        self.assertEqual(self.restart(), "this")
        self.site.offline = True
        self.assertEqual(self.restart(), "this")
        self.site.offline = False
        self.site.publish(self.next_release)
        self.assertTrue(self.look_for_an_update(), "the whole release waits")
        self.assertEqual(self.restart(), "next")

    def test_broken_answer_while_installing_is_never_kept(self):
        self.start()
        self.kept()
        self.site.publish(self.next_release)
        wasm = next(name for name in self.builds["next"] - self.builds["this"]
                    if name.endswith(".wasm"))
        for fault in ("error", "short", "cut"):
            with self.subTest(fault=fault):
                self.site.faults[wasm] = fault
                self.assertFalse(self.look_for_an_update(), "a broken release installed")
                self.assertNotIn(wasm, self.page.evaluate(KEPT))
                self.assertEqual(self.restart(), "this")
        del self.site.faults[wasm]
        self.assertTrue(self.look_for_an_update(), "the release, once whole, waits")
        self.assertEqual(self.restart(), "next")


# The page's start: what it says while the program downloads and is prepared, and if a file of
# the program came broken twice.
LOADING = "Tresomat wird geladen …"
PREPARING = "Tresomat wird vorbereitet …"
INCOMPLETE = ("Tresomat wurde nicht vollständig geladen. Bitte versuchen Sie es später noch "
              "einmal.")


def percent(share):
    """A share as the page writes it, in German: with a no-break space before the sign."""
    return f"{share}\u00a0%"


def loading(share):
    """The start's words once share per cent of the program has arrived."""
    return f"{LOADING} {percent(share)}"


# The start's progress bar as it shows, and as the page hands it to a screen reader; null once
# it is hidden.
START = """(() => {
    const bar = document.querySelector("[role=progressbar]");
    if (!bar || bar.closest("[hidden]")) return null;
    const label = document.getElementById(bar.getAttribute("aria-labelledby"));
    const arrived = bar.querySelector(".arrived");
    return {text: bar.querySelector("p").textContent, label: label && label.textContent,
            now: bar.getAttribute("aria-valuenow"), valuetext: bar.getAttribute("aria-valuetext"),
            range: [bar.getAttribute("aria-valuemin"), bar.getAttribute("aria-valuemax")],
            drawn: arrived.getBoundingClientRect().width / arrived.parentElement.clientWidth};
})()"""
# From now on, each of the start's words in turn, or null once the bar is hidden.
WATCH_START = """(() => {
    const bar = document.querySelector("[role=progressbar]");
    window.startSeen = [];
    const note = () => {
        const text = bar.closest("[hidden]") ? null : bar.querySelector("p").textContent;
        if (startSeen[startSeen.length - 1] !== text) startSeen.push(text);
    };
    new MutationObserver(note).observe(bar, {subtree: true, childList: true,
                                             characterData: true, attributes: true});
    note();
    return true;
})()"""
# The message that the program did not arrive whole, as it shows in place of the start.
INCOMPLETE_SHOWN = f"""(() => {{
    const message = document.getElementById("incomplete");
    return message && !message.hidden && message.getAttribute("role") === "alert"
        && !({START}) && message.textContent;
}})()"""


def named(folder, name):
    """The name of a build's file in its folder, named by its content."""
    stem, extension = name.split(".")
    return next(file for file in os.listdir(folder)
                if re.fullmatch(rf"{stem}\.[0-9a-f]{{16}}\.{extension}", file))


class Start(unittest.TestCase):
    """The page's start over a slow network: from the first moment the page shows how much of the
    program has arrived, in words and as a bar, to a screen reader as a progress bar, rising to
    100 %, then that it prepares the program; all of it gone once the window is there. The
    program's WebAssembly comes once, though the page shows its arrival."""

    def test_shows_how_much_has_arrived_then_that_it_prepares(self):
        site = Site(FOLDER)
        self.addCleanup(site.stop)
        wasm = named(FOLDER, "Tresomat.wasm")
        pieces = site.hold(wasm, 4)
        page = Page()
        self.addCleanup(page.close)
        page.open(site.address)
        # Each piece (of the compressed copy that the browser takes) released once the page has
        # shown more than before; never all of it while a piece is held.
        before = -1
        for number in range(pieces.count):
            state = page.wait_for(f"""(() => {{ const state = {START};
                return state && +state.now > {before} && state; }})()""", f"more than {before} %")
            share = int(state["now"])
            if number == 0:
                self.assertEqual(share, 0)
                page.evaluate(WATCH_START)
            self.assertLess(share, 100)
            self.assertEqual(state["text"], loading(share))
            self.assertEqual(state["label"], LOADING)
            self.assertEqual(state["valuetext"], percent(share))
            self.assertEqual(state["range"], ["0", "100"])
            self.assertAlmostEqual(state["drawn"], share / 100, delta=0.02)
            before = share
            if number == 2:
                # As the browser computes it for a screen reader: a progress bar, named by
                # its words, and in Chromium's tree with its value and range.
                values = page.accessible("progressbar", LOADING, within="document.body")
                self.assertEqual(len(values), 1, values)
                if not page.lacks("the whole accessibility tree"):
                    def in_tree():
                        bars = [(value, properties) for role, _, value, properties
                                in page.accessibility_tree() if role == "progressbar"]
                        now = int(page.evaluate(START)["now"])
                        return len(bars) == 1 and bars[0][0] == now and bars[0][1]
                    properties = page.wait_for_python(in_tree, "the share in the tree")
                    self.assertEqual((properties["valuemin"], properties["valuemax"]), (0, 100))
            pieces.release()
        page.wait_for(WINDOW_SHOWN, "the Tresomat window")
        # Every share shown rose from 0 to 100 %; then the preparing, then nothing.
        seen = page.evaluate("window.startSeen")
        self.assertEqual(seen[-2:], [PREPARING, None])
        numbers = [share for share in range(101) if loading(share) in seen]
        self.assertEqual(seen[:-2], [loading(share) for share in numbers])
        self.assertEqual((numbers[0], numbers[-1]), (0, 100))
        # Gone for a screen reader too.
        for name in (LOADING, PREPARING):
            self.assertEqual(page.accessible("progressbar", name, within="document.body"), [])
        times = 2 if page.lacks("one download of each file") else 1
        self.assertLessEqual(site.sent()[0][wasm].count(200), times, "the WebAssembly sent again")


class BrokenDownload(unittest.TestCase):
    """A file of the program that comes broken on a first visit, as a server may send it: cut
    short though said to be whole, cut off, an error, missing. The page asks the server for it
    once more, then says in German that the program did not arrive whole; once the server is
    mended, the next start runs, though the browser may keep a broken copy for good."""

    FAULTS = [("Tresomat.wasm", "short"), ("Tresomat.wasm", "cut"), ("Tresomat.wasm", "error"),
              ("Tresomat.wasm", "missing"), ("Tresomat.js", "short"), ("qtloader.js", "short"),
              ("start.js", "short")]

    def test_asked_again_and_runs_once_the_server_is_mended(self):
        for file, fault in self.FAULTS:
            with self.subTest(file=file, fault=fault):
                site = Site(FOLDER)
                self.addCleanup(site.stop)
                name = named(FOLDER, file)
                if fault == "missing":
                    del site.files[name]
                else:
                    site.faults[name] = fault
                # A browser of its own for each, as a crash of one of WebKit's processes may
                # come some loads after its cause (see browser.py).
                page = Page()
                try:
                    page.open(site.address)
                    self.assertEqual(page.wait_for(INCOMPLETE_SHOWN, "the message"), INCOMPLETE)
                    self.assertEqual(len(site.sent()[0][name]), 2, "asked of the server twice")
                    site.faults.clear()
                    site.publish(FOLDER)
                    page.reload()
                    page.wait_for(WINDOW_SHOWN, "the Tresomat window once the server is mended")
                    self.assertEqual(site.sent()[0][name][2], 200, "asked of the server again")
                finally:
                    page.close()


class WithoutWebAssembly(unittest.TestCase):
    def test_says_so_in_german(self):
        server = Server(FOLDER)
        self.addCleanup(server.stop)
        page = Page(wasm=False)
        self.addCleanup(page.close)
        page.open(server.address)
        message = page.wait_for(
            "(() => { const m = document.getElementById('message');"
            " return m && !m.hidden && m.textContent.includes('WebAssembly') && m.textContent; })()",
            "the message")
        self.assertIn("läuft in diesem Browser nicht", message)


class Result(unittest.TextTestResult):
    """Notes the tests that failed once the engine had crashed, in their class's browser or
    their own, so that they can be run again."""

    crashed_in = []
    crashes = 0  # the crashes before the class's browser started
    test_class = None

    def startTest(self, test):
        if type(test) is not self.test_class:
            self.test_class, self.crashes = type(test), Page.crashed()
        super().startTest(test)

    def _failed(self, test):
        if Page.crashed() > self.crashes:
            Result.crashed_in.append(check_name(test))

    def addError(self, test, error):
        self._failed(test)
        super().addError(test, error)

    def addFailure(self, test, error):
        self._failed(test)
        super().addFailure(test, error)

    def addSubTest(self, test, subtest, error):
        if error is not None:
            self._failed(test)
        super().addSubTest(test, subtest, error)


def check_name(test):
    """The name by which the loader finds the check: a subtest's test, a class whose set-up
    failed."""
    test = getattr(test, "test_case", test)
    name = re.fullmatch(r"\w+ \((\S+)\)", test.id())  # "setUpClass (__main__.Phone)"
    return (name.group(1) if name else test.id()).removeprefix("__main__.")


def run(module=sys.modules[__name__]):
    """Runs the checks (of this module, or another's that uses its Page); those that failed
    while the engine's own process crashed (a crash of the browser, not of the page: see
    browser.py) run once more, in a fresh browser, and say so. Any other failure fails."""
    runner = unittest.TextTestRunner(verbosity=2, resultclass=Result)
    result = runner.run(unittest.defaultTestLoader.loadTestsFromModule(module))
    failed = {check_name(test) for test, _ in result.failures + result.errors}
    if result.wasSuccessful() or not failed or not failed <= set(Result.crashed_in):
        return result.wasSuccessful()
    print(f"\n{Page.ENGINE}: the browser crashed; run again in a fresh browser: "
          + ", ".join(sorted(failed)), file=sys.stderr)
    Result.crashed_in = []
    again = runner.run(unittest.defaultTestLoader.loadTestsFromNames(sorted(failed), module))
    return again.wasSuccessful()


if __name__ == "__main__":
    Page = browser.ENGINES[sys.argv.pop(1)]
    FOLDER = sys.argv.pop(1)
    picture = sys.argv.pop(1)
    PICTURE = read_image(picture)
    PICTURE_AT = {density: picture.replace(".gif", f"@{density}x.gif") for density in (2, 3)}
    STAGE, CMAKE = sys.argv.pop(1), sys.argv.pop(1)
    if len(sys.argv) > 1:  # the checks named, as unittest takes them
        unittest.main(verbosity=2)
    sys.exit(0 if run() else 1)
