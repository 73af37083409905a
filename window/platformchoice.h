#pragma once

#include <QByteArray>

// The Qt platform plugins to try, in order, for the QT_QPA_PLATFORM variable; empty where Qt's
// own choice stands.
//
// In a Wayland session that also offers X11 (XWayland, as GNOME and KDE Plasma do) the window
// goes through X11. Under Wayland the compositor cannot be told that a window has a close box
// only: where Qt draws the title bar itself (GNOME, weston) it offers minimize and maximize and
// cuts the caption short at this width, up to Qt 6.8 at least. Qt before 6.8 also keeps a window
// of fixed size at that size when the compositor maximizes it, which breaks the protocol, and the
// compositor may end the connection. Through X11 the compositor frames the window from the same
// hints as on an X11 desktop. Wayland stays the fallback where the X server cannot be reached;
// a platform the user names (QT_QPA_PLATFORM, -platform) is always obeyed.
QByteArray preferredPlatforms(const QByteArray &userChoice, const QByteArray &x11Display,
                              const QByteArray &waylandDisplay);
