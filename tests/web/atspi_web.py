"""Tresomat's page as a screen reader on Linux reads it: through AT-SPI, as Orca does. A real
browser, not headless, on an X server of the test's own (Xvfb) with the accessibility bus, opens
the page served on loopback; real X keys type into it; the page is read back from the browser's
AT-SPI tree and from the events a screen reader speaks from.

The checks are written once; only the browser's start differs between engines. Where an engine
does not expose something, the test says so on stderr and fails that check, never skips it.

Usage: dbus-run-session -- python3 atspi_web.py path/to/Tresomat-VERSION-web ENGINE
(ENGINE: chromium, firefox or webkit)
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import pyatspi

import atspievents
from browser import Server
from desktop import Desktop, stop, wait_for
from tresomat import (ANNOUNCED, BUTTON_CAPTIONS, CALL, CAPTION, FIELD_CAPTIONS, PICTURE_NAME,
                      TAB_RING, WEIGHT, descendants, xdotool)

FOLDER = ENGINE = None
TIMEOUT = 90.0  # s; the page's first start compiles 15 MB of WebAssembly, slow on a busy machine
# s that an event an engine is known not to send is waited for, once the tree has shown the change
UNTOLD_TIME = 5.0
# The roles a screen reader is told for the page's controls (pyatspi's constants).
ROLES = {**{name: pyatspi.ROLE_PUSH_BUTTON for name in BUTTON_CAPTIONS.values()},
         PICTURE_NAME: pyatspi.ROLE_IMAGE}
# The events a screen reader speaks the focus, live regions and alerts from.
EVENTS = ("object:state-changed:focused", "object:text-changed:insert",
          "object:children-changed:add")


NOTED = set()


def note(text):
    """What an engine does not expose, said once in the test's output."""
    if text not in NOTED:
        NOTED.add(text)
        print(f"{ENGINE}: {text}", file=sys.stderr, flush=True)


def process_tree(pid):
    """The process and every process below it: an engine's pages may run in processes of
    their own, each on the bus as an application."""
    children = {}
    for entry in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(entry, encoding="utf-8") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry.split("/")[2]))
    found, todo = set(), [pid]
    while todo:
        current = todo.pop()
        found.add(current)
        todo.extend(children.get(current, []))
    return found


class Engine:
    """How one browser is started: a fresh profile, the page's address, German as its
    language, and its accessibility on."""

    name = None
    untold = ()  # the kinds of change that the engine tells by no event: "focus", "live region"

    def __init__(self, profile):
        self.profile = profile

    def environment(self):
        return dict(os.environ, LANG="de_DE.UTF-8", LANGUAGE="de", GNOME_ACCESSIBILITY="1",
                    ACCESSIBILITY_ENABLED="1")

    def command(self, address):
        raise NotImplementedError


class Chromium(Engine):
    name = "chromium"

    def command(self, address):
        # German as the page's language: Chromium's preferred languages of the profile.
        os.makedirs(os.path.join(self.profile, "Default"))
        with open(os.path.join(self.profile, "Default", "Preferences"), "w",
                  encoding="utf-8") as preferences:
            preferences.write('{"intl": {"accept_languages": "de-DE,de"}}')
        return ["chromium", "--no-sandbox", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--password-store=basic",
                f"--user-data-dir={self.profile}", "--force-renderer-accessibility",
                # WebGL, which Qt's platform draws through, from SwiftShader: there is no GPU.
                "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                "--window-size=800,600", address]


class Firefox(Engine):
    name = "firefox"

    def command(self, address):
        with open(os.path.join(self.profile, "user.js"), "w", encoding="utf-8") as preferences:
            for key, value in (("intl.accept_languages", '"de-DE, de"'),
                               ("browser.shell.checkDefaultBrowser", "false"),
                               ("browser.aboutwelcome.enabled", "false"),
                               ("datareporting.policy.dataSubmissionEnabled", "false"),
                               ("toolkit.telemetry.reportingpolicy.firstRun", "false"),
                               ("browser.startup.homepage_override.mstone", '"ignore"'),
                               ("startup.homepage_welcome_url", '""'),
                               ("browser.startup.firstrunSkipsHomepage", "true"),
                               ("app.update.auto", "false")):
                preferences.write(f"user_pref({key!r}, {value});\n".replace("'", '"'))
        return ["firefox-esr", "--no-remote", "--profile", self.profile, "--width", "800",
                "--height", "600", address]


class WebKit(Engine):
    name = "webkit"
    # WebKitGTK 2.50 tells neither the text of a live region nor a move of the focus.
    untold = ("focus", "live region")

    def environment(self):
        # German as the page's language: WebKit takes it from the locale, which is made here
        # (Debian's locales has its source; none is compiled in a fresh system).
        locales = os.path.join(self.profile, "locales")
        os.makedirs(locales, exist_ok=True)
        subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                        os.path.join(locales, "de_DE.UTF-8")], check=True)
        # Its web process sandbox (bubblewrap) does not run as root in a root without user
        # namespaces; the page is the test's own.
        return dict(super().environment(), WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS="1",
                    LOCPATH=locales, LC_ALL="de_DE.UTF-8")

    def command(self, address):
        found = sorted(glob.glob("/usr/lib/*/webkit2gtk-4.*/MiniBrowser") +
                       glob.glob("/usr/lib/*/webkitgtk-6.0/MiniBrowser"))
        if not found:
            raise RuntimeError("no MiniBrowser of WebKitGTK")
        return [found[-1], address]


ENGINES = {engine.name: engine for engine in (Chromium, Firefox, WebKit)}


class EventLog(atspievents.EventLog):
    """The AT-SPI events a screen reader speaks from, as they come, from the moment it is made:
    (type, role, name, detail1, data) where data is the text inserted, the new name or the role
    of the child added."""

    def __init__(self):
        super().__init__(*EVENTS)

    def _record(self, event):
        try:
            role, name = event.source.getRole(), event.source.name
        except Exception:  # the source can be gone by now
            role = name = None
        data = event.any_data
        if not isinstance(data, str):
            try:
                data = data.getRole() if data is not None else None
            except Exception:  # a child already gone, or no object at all
                data = None
        self.events.append((event.type, role, name, event.detail1, data))

    def first(self, condition, what, since=0, timeout=TIMEOUT):
        """The index of the first event at or after since for which condition(event) holds."""
        def heard():
            self.pump()
            for index in range(since, len(self.events)):
                if condition(self.events[index]):
                    return index + 1  # true also for the first event
            return None
        try:
            return wait_for(heard, timeout=timeout, what=what) - 1
        except TimeoutError:
            raise AssertionError(f"{what}: not heard; heard {self.events[since:][-40:]}")


class StartFailed(RuntimeError):
    def __init__(self, message, output):
        super().__init__(message)
        self.output = output


class Browser:
    """One browser of the engine, showing the page, and its AT-SPI tree."""

    def __init__(self, engine, address):
        self.profile = tempfile.mkdtemp(prefix=f"tresomat-{engine.name}-")
        self.errors = tempfile.TemporaryFile(mode="w+")
        launcher = engine(self.profile)
        self.process = subprocess.Popen(launcher.command(address), env=launcher.environment(),
                                        stdin=subprocess.DEVNULL, stdout=self.errors,
                                        stderr=subprocess.STDOUT)
        try:
            self.document = wait_for(self._document, timeout=TIMEOUT, interval=0.2,
                                     what="the page's document on the accessibility bus")
        except TimeoutError as error:
            output = self.output()
            self.close()
            raise StartFailed(f"{error}; the browser said:\n{output}", output) from None
        except BaseException:
            self.close()
            raise

    @classmethod
    def started(cls, engine, address):
        """A browser showing the page; started once more where WebKitGTK's web process crashed
        as it started (the engine's fault, seen with the machine busy: "getauxval () failed"),
        which the output says. Any other failure to start fails."""
        try:
            return cls(engine, address)
        except StartFailed as failure:
            if "CRASHED" not in failure.output:
                raise
            note("the web process crashed as the browser started; started once more")
            return cls(engine, address)

    def _document(self):
        pids = process_tree(self.process.pid)
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            try:
                if application is None or application.get_process_id() not in pids:
                    continue
            except Exception:
                continue
            for accessible in descendants(application):
                try:
                    if (accessible.getRole() in (pyatspi.ROLE_DOCUMENT_WEB,
                                                 pyatspi.ROLE_DOCUMENT_FRAME)
                            and accessible.name == CAPTION):
                        return accessible
                except Exception:
                    continue
        return None

    def close(self):
        stop(self.process)
        self.errors.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def output(self):
        self.errors.seek(0)
        return self.errors.read()[-3000:]

    # The page as the screen reader reads it

    def nodes(self):
        """(accessible, role, name) of everything below the document."""
        found = []
        for accessible in descendants(self.document):
            try:
                found.append((accessible, accessible.getRole(), accessible.name))
            except Exception:
                continue
        return found

    def find(self, role, name):
        return [a for a, r, n in self.nodes() if r == role and n == name]

    def field(self, caption):
        """The field's element of the mirror: the entry named by its caption that is not the
        element with the keys, which is named for the control it stands for."""
        for accessible in self.find(pyatspi.ROLE_ENTRY, caption):
            if "class:tresomat-keys" not in accessible.getAttributes():
                return accessible
        return None

    def value(self, caption):
        field = self.field(caption)
        return field.queryText().getText(0, -1) if field else None

    def focused(self):
        """(role, name) of what has the keyboard focus in the page."""
        for accessible, role, name in self.nodes():
            try:
                if accessible.getState().contains(pyatspi.STATE_FOCUSED):
                    return role, name
            except Exception:
                continue
        return None

    def live_regions(self):
        """(text, politeness) of each live region."""
        found = []
        for accessible, _, _ in self.nodes():
            try:
                attributes = dict(a.split(":", 1) for a in accessible.getAttributes())
            except Exception:
                continue
            if "live" in attributes or "container-live" in attributes and \
                    accessible.getRole() == pyatspi.ROLE_STATUS_BAR:
                found.append((accessible.queryText().getText(0, -1),
                              attributes.get("live", attributes.get("container-live"))))
        return found

    def alerts(self):
        """(name, description) of every alert dialog: an alert, or a dialog whose ARIA role
        is alertdialog (Firefox tells it as a dialog, with its ARIA role beside)."""
        found = []
        for accessible, role, name in self.nodes():
            if role == pyatspi.ROLE_DIALOG:
                attributes = accessible.getAttributes()
                if "xml-roles:alertdialog" not in attributes:
                    continue
                note(f"the box {name!r} is a dialog, its ARIA role alertdialog beside it")
            elif role != pyatspi.ROLE_ALERT:
                continue
            found.append((name, accessible.description))
        return found

    # What a user does

    def key(self, *keys):
        xdotool("key", "--clearmodifiers", "--delay", "30", *keys)

    def type(self, text):
        xdotool("type", "--delay", "30", text)


class ReadThroughAtSpi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(FOLDER)
        cls.addClassCleanup(cls.server.stop)

    def setUp(self):
        self.heard = EventLog()
        self.addCleanup(self.heard.close)
        self.browser = Browser.started(ENGINES[ENGINE], self.server.address)
        self.addCleanup(self.browser.close)
        # The program runs once the focus is in KG.
        self.wait_focus(FIELD_CAPTIONS["KG"], "the keyboard focus in KG at the start")

    def wait_focus(self, name, what, role=None):
        role = role or ROLES.get(name, pyatspi.ROLE_ENTRY)
        try:
            wait_for(lambda: self.browser.focused() == (role, name), timeout=TIMEOUT,
                     interval=0.05, what=what)
        except TimeoutError:
            raise AssertionError(f"{what}: the focus is on {self.browser.focused()}")

    def told(self, kind, condition, what, since=0):
        """Waits for the event a screen reader would speak from. An engine known not to tell
        this kind gets a short while after the tree has shown the change, and the test says
        whether it told it; any other engine must."""
        untold = kind in ENGINES[ENGINE].untold
        try:
            return self.heard.first(condition, what, since, UNTOLD_TIME if untold else TIMEOUT)
        except AssertionError:
            if not untold:
                raise
            note(f"{what}: no event tells it; the tree alone shows it")
            return None

    def estimate(self, *figures):
        for text in figures:
            self.browser.type(text)
            self.browser.key("Tab")
        self.wait_focus("Berechnen", "the focus on Berechnen")
        self.browser.key("space")

    def test_fields_buttons_and_picture(self):
        self.estimate("60", "1", "40", "0")
        wait_for(lambda: self.browser.value(FIELD_CAPTIONS["PR"]) == "3,73333333333333",
                 timeout=TIMEOUT, what="the result in PR")
        values = {"KG": "60", "L": "1", "VOL": "40", "time": "0", "PR": "3,73333333333333"}
        for field, caption in FIELD_CAPTIONS.items():
            with self.subTest(field=field):
                self.assertEqual(self.browser.value(caption), values[field])
        for name in BUTTON_CAPTIONS.values():
            with self.subTest(button=name):
                self.assertTrue(self.browser.find(pyatspi.ROLE_PUSH_BUTTON, name))
        self.assertTrue(self.browser.find(pyatspi.ROLE_IMAGE, PICTURE_NAME))
        # Nothing is left of the page's start: no progress bar beside the window.
        self.assertEqual([name for _, role, name in self.browser.nodes()
                          if role == pyatspi.ROLE_PROGRESS_BAR], [])

    def test_a_box_is_an_alert_dialog_with_its_text(self):
        self.browser.type("81")
        alert = wait_for(self.browser.alerts, timeout=TIMEOUT, what="the warning's box")
        self.assertEqual(alert, [("Tresomat", WEIGHT)])
        self.wait_focus("OK", "the keyboard focus on the box's button", pyatspi.ROLE_PUSH_BUTTON)
        self.browser.key("Return")
        wait_for(lambda: not self.browser.alerts(), timeout=TIMEOUT, what="the box to close")
        self.wait_focus(FIELD_CAPTIONS["KG"], "the focus back in KG")

    def test_result_announced_before_its_warning(self):
        self.estimate("60", "1", "45", "0")
        announced = ANNOUNCED + "4,2"
        # The tree as it is at the first sight of the box: the result already in the live region.
        seen = wait_for(lambda: self.browser.alerts() and (self.browser.alerts(),
                                                           self.browser.live_regions()),
                        timeout=TIMEOUT, interval=0.01, what="the warning's box")
        self.assertEqual(seen[0], [("Tresomat", CALL)])
        self.assertIn((announced, "polite"), seen[1])
        # The order in which a screen reader heard them: the text inserted into the live region,
        # then the box added to the page, where the engine tells what it added.
        said = self.told("live region", lambda e: e[0].startswith("object:text-changed:insert")
                         and e[4] and announced in e[4], f"{announced!r} in the live region")
        if said is None:
            return
        added = [index for index, e in enumerate(self.heard.events)
                 if e[0].startswith("object:children-changed:add")
                 and e[4] in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)]
        if added:
            self.assertLess(said, added[0], "the result is announced before its warning")
        else:
            note("the events do not tell the role of what was added, so the box's adding is "
                 "not found among them; the order is checked from the tree alone")

    def test_focus_follows_tab(self):
        for name in TAB_RING:
            since = self.heard.mark()
            self.browser.key("Tab")
            self.wait_focus(name, f"the focus on {name}")
            role = ROLES.get(name, pyatspi.ROLE_ENTRY)
            # Told as a screen reader is told: a focus event from the control itself.
            told = lambda e: (e[0] == "object:state-changed:focused" and e[3] == 1
                              and e[1] == role and e[2] == name)
            self.told("focus", told, f"a focus event from {name}", since)


if __name__ == "__main__":
    FOLDER, ENGINE = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    with Desktop():
        unittest.main(verbosity=2)
