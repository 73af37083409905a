#include "platformsetup.h"

#include "webaccessibility.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>

#include <emscripten/val.h>

namespace PlatformSetup {

// The page is the display.
bool hasDisplay()
{
    return true;
}

// The browser has one platform plugin, which Qt takes by itself.
void choosePlatform() {}

// Qt draws with the fonts it carries, the same on every device.
void adjustFont() {}

// The page is the window's desktop: the window stands at its top, in the middle, where a phone's
// narrow screen shows it whole (the position it asks for would push it off a phone's screen), at
// its own size and with its title bar; Qt would otherwise fill the page with a program's first
// window. The page takes the window's caption as its title, which the browser's tab, its history
// and a phone's task switcher show.
void showWindow(QWidget &window)
{
    // Qt's web platform makes a window the active one as soon as it is made, before it shows: Qt
    // then finds the window's focus control hidden and moves the focus on to the next one; and a
    // message box built ahead, never shown, takes the activation and the keys. So the focus goes
    // back to the control that had it, the first time and whenever the window takes the
    // activation back from a hidden window.
    struct Focus
    {
        QPointer<QWidget> last;
        bool givenBack = false;
    };
    auto focus = std::make_shared<Focus>(Focus{window.focusWidget(), true});
    QObject::connect(qApp, &QApplication::focusChanged, &window,
                     [&window, focus](QWidget *, QWidget *now) {
                         if (now && now->window() == &window && !focus->givenBack &&
                             QApplication::activeWindow() == &window)
                             focus->last = now;
                     });
    QObject::connect(
        qApp, &QGuiApplication::focusWindowChanged, &window, [&window, focus](QWindow *active) {
            if (active && active == window.windowHandle() && focus->givenBack) {
                // After Qt's own choice of a control in the window that is active again.
                focus->givenBack = false;
                QMetaObject::invokeMethod(
                    &window,
                    [last = focus->last] {
                        if (last)
                            last->setFocus(Qt::ActiveWindowFocusReason);
                    },
                    Qt::QueuedConnection);
            } else if (active && !active->isVisible() && window.isVisible()) {
                focus->givenBack = true;
                QMetaObject::invokeMethod(
                    &window, [&window] { window.activateWindow(); }, Qt::QueuedConnection);
            }
        });
    window.showNormal();
    const QRect screen = window.screen()->availableGeometry();
    const int left = std::max(0, (screen.width() - window.frameGeometry().width()) / 2);
    window.move(screen.topLeft() + QPoint(left, 0));

    using emscripten::val;
    val document = val::global("document");
    document.set("title", window.windowTitle().toStdString());
    // Qt types through one hidden input field of the page where the device has a keyboard on the
    // screen (the one that carries Qt's input context as a property): every field takes a number,
    // so the phone shows its keyboard for numbers.
    val inputs = document.call<val>("querySelectorAll", std::string("body > input"));
    for (int i = 0; i < inputs["length"].as<int>(); ++i) {
        val input = inputs[i];
        if (!input["data-qinputcontext"].isUndefined())
            input.call<void>("setAttribute", std::string("inputmode"), std::string("decimal"));
    }

    WebAccessibility::start(window);
}

} // namespace PlatformSetup
