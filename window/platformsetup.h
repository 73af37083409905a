#pragma once

class QWidget;

// What the program does differently on each system around the start of the application and with
// its windows. CMake
// builds the file of the system it builds for: platformsetup_unix.cpp (X11 and Wayland),
// platformsetup_windows.cpp or platformsetup_web.cpp (a web page).
namespace PlatformSetup {

// Before the application starts: whether there is a display to show the window on; where there
// is none, it has said so on stderr.
bool hasDisplay();

// Before the application starts: names the platform plugin where the system's own choice does not
// suit the window best.
void choosePlatform();

// Once the application runs: its font as the system draws text.
void adjustFont();

// Shows the program's window where the system puts a program's window.
void showWindow(QWidget &window);

// Makes the native window of a window built ahead of its showing, leaving the activation where
// it is. (createWinId() makes it as showing the window would; winId() would mark the window
// native, and Qt would then give every control of its parent a native window too.)
void createAhead(QWidget &window);

} // namespace PlatformSetup
