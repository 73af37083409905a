#include "announcer.h"

#include <emscripten/val.h>

// On a web page a screen reader hears what the page writes into a live region: an element of the
// page that it watches, here one that no one sees. Qt's accessibility layer for the web has no
// announcements of its own.

namespace {
using emscripten::val;

// The page's live region, made at the first call, so that it is there well before its first
// text: a screen reader speaks changes of a live region it already knows.
val liveRegion()
{
    static val region = [] {
        val document = val::global("document");
        val element = document.call<val>("createElement", std::string("div"));
        element.call<void>("setAttribute", std::string("role"), std::string("status"));
        element.call<void>("setAttribute", std::string("aria-live"), std::string("polite"));
        element.call<void>("setAttribute", std::string("aria-atomic"), std::string("true"));
        element.call<void>("setAttribute", std::string("class"), std::string("announcements"));
        // Out of sight and taking no room, yet read: not display:none, which a screen reader
        // skips.
        val style = element["style"];
        style.set("position", std::string("absolute"));
        style.set("width", std::string("1px"));
        style.set("height", std::string("1px"));
        style.set("overflow", std::string("hidden"));
        style.set("clipPath", std::string("inset(50%)"));
        style.set("whiteSpace", std::string("nowrap"));
        document["body"].call<void>("appendChild", element);
        return element;
    }();
    return region;
}
} // namespace

void Announcer::setUpPlatform()
{
    liveRegion();
}

bool Announcer::screenReaderMayListen()
{
    // A page cannot tell whether a screen reader listens, so a window that follows an
    // announcement always waits: a screen reader speaks a dialog that opens at once ahead of a
    // polite text.
    return true;
}

void Announcer::announce(const QString &text)
{
    // A new text node each time, so that a repeated result is spoken again.
    liveRegion().set("textContent", text.toStdString());
    m_sinceAnnouncement.start();
}
