#include "platformsetup.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

namespace PlatformSetup {

// Windows always has its desktop. DISPLAY and WAYLAND_DISPLAY mean nothing here, though Wine
// passes them on from a Linux session.
bool hasDisplay()
{
    return true;
}

// Windows has one platform plugin, which Qt takes by itself.
void choosePlatform() {}

// Antialiased text, ClearType, as Windows draws it by default. Without the request Qt takes
// glyphs of the system's default quality, and under Wine those lose their thin strokes at the
// small size the captions are fitted to ("Körpergew cht  n Kg").
void adjustFont()
{
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::PreferAntialias);
    QApplication::setFont(font);
}

// At the position the window asks for, as Windows places a program's window.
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
