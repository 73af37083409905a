"""Records the accessibility events that a screen reader speaks from, as it hears them."""

import time

import pyatspi
from gi.repository import GLib

from desktop import wait_for


class EventLog:
    """Listens to AT-SPI events of the given types from the moment it is made until close().

    Each event is kept as (type, role, accessible name, detail1), the role as pyatspi's
    constant (its name differs between AT-SPI releases: "push button" or "button"). Events
    arrive through the GLib main loop, which wait() runs while it polls.
    """

    def __init__(self, *event_types):
        self.event_types = event_types
        self.events = []
        for event_type in event_types:
            pyatspi.Registry.registerEventListener(self._record, event_type)

    def _record(self, event):
        try:
            self.events.append((event.type, event.source.getRole(), event.source.name,
                                event.detail1))
        except Exception:  # the source can be gone by now: a box closed at once
            self.events.append((event.type, None, None, event.detail1))

    def close(self):
        for event_type in self.event_types:
            pyatspi.Registry.deregisterEventListener(self._record, event_type)

    def pump(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def mark(self):
        """Where the events heard from now on begin, for wait(since=...)."""
        self.pump()
        return len(self.events)

    def wait(self, event, what=None, since=0, timeout=10.0):
        """Waits until (type, role, name, detail1) has been heard at or after the index since."""
        def heard():
            self.pump()
            return event in self.events[since:]
        wait_for(heard, timeout=timeout, what=what or f"the event {event}")

    def settle(self, seconds=0.3):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump()
            time.sleep(0.01)
