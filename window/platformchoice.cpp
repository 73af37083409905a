/*
 * Puts X11 before Wayland when both displays are set and the user named no platform.
 */
#include "platformchoice.h"

QByteArray preferredPlatforms(const QByteArray &userChoice, const QByteArray &x11Display,
                              const QByteArray &waylandDisplay)
{
    if (!userChoice.isEmpty() || x11Display.isEmpty() || waylandDisplay.isEmpty())
        return {};
    return QByteArrayLiteral("xcb;wayland");
}
