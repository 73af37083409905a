#include "platformchoice.h"
#include "platformsetup.h"

#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace PlatformSetup {

// Without a display Qt would abort with a core dump; say what is wrong instead.
bool hasDisplay()
{
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return true;
    }
    std::fputs("Tresomat: no graphical display found (neither DISPLAY nor WAYLAND_DISPLAY is "
               "set); start it from a desktop session.\n",
               stderr);
    return false;
}

// Through XWayland where the session offers it; platformchoice.h says why.
void choosePlatform()
{
    const QByteArray platforms = preferredPlatforms(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
                                                    qgetenv("WAYLAND_DISPLAY"));
    if (!platforms.isEmpty())
        qputenv("QT_QPA_PLATFORM", platforms);
}

void adjustFont() {}

// The window manager places it, at the position the window asks for where it lets windows choose.
void showWindow(QWidget &window)
{
    window.show();
}

// Making a window does not activate it here.
void createAhead(QWidget &window)
{
    window.createWinId();
}

} // namespace PlatformSetup
