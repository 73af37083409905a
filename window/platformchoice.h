#pragma once

#include <QByteArray>

// The Qt platform plugins to try, in order, for the QT_QPA_PLATFORM variable; empty where Qt's
// own choice stands.
//
// In a Wayland session that also offers X11 (XWayland, as GNOME and KDE Plasma do) the window
// goes through X11, where the compositor frames it from the same hints as on an X11 desktop.
// Under Wayland a window cannot ask for a close box only: Qt's own title bar (GNOME, weston)
// offers minimize and maximize and cuts the caption short, in Qt 6.8 too; and Qt before 6.8 keeps
// a fixed-size window at its size when the compositor maximizes it, which breaks the protocol and
// can end the connection. Wayland stays the fallback; a platform the user names always wins.
QByteArray preferredPlatforms(const QByteArray &userChoice, const QByteArray &x11Display,
                              const QByteArray &waylandDisplay);
