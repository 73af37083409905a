#include "platformsetup.h"

#include "webaccessibility.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QVariant>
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
    // then finds the window's focus control hidden and moves the focus on to the next one. So the
    // focus goes back to the control that had it once the window is active. (The message boxes
    // built ahead are made without taking the activation: see createAhead() below.)
    auto givingBack = std::make_shared<QMetaObject::Connection>();
    *givingBack = QObject::connect(
        qApp, &QGuiApplication::focusWindowChanged, &window,
        [&window, first = QPointer<QWidget>(window.focusWidget()), givingBack](QWindow *active) {
            if (!active || active != window.windowHandle())
                return;
            QObject::disconnect(*givingBack);
            // After Qt's own choice of a control in the window that is now active.
            QMetaObject::invokeMethod(
                &window,
                [first] {
                    if (first)
                        first->setFocus(Qt::ActiveWindowFocusReason);
                },
                Qt::QueuedConnection);
        });
    // Qt's web platform activates a window only as it is made, not as it shows: a message box
    // built ahead would show without the keys, which would go on to the window it blocks. So a
    // window that takes the keyboard (the window and its boxes, not a menu or a tooltip) takes
    // the activation as it shows, as a desktop's window manager gives it.
    class ActivateWhenShown : public QObject
    {
    public:
        using QObject::QObject;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show && watched->isWidgetType() &&
                takesTheKeyboard(*static_cast<QWidget *>(watched))) {
                QMetaObject::invokeMethod(
                    watched,
                    [shown = QPointer<QWidget>(static_cast<QWidget *>(watched))] {
                        if (shown && shown->isVisible())
                            shown->activateWindow();
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }

    private:
        static bool takesTheKeyboard(const QWidget &widget)
        {
            const Qt::WindowType type = widget.windowType();
            return widget.isWindow() && (type == Qt::Window || type == Qt::Dialog) &&
                   !widget.testAttribute(Qt::WA_ShowWithoutActivating);
        }
    };
    qApp->installEventFilter(new ActivateWhenShown(&window));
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

    // Qt's web platform asks for the title bar's caption in 'Lucida Grande' alone, a Mac's font
    // (its style sheet, in the shadow root of the page's screen): where that font is missing,
    // each browser takes its own default, sans-serif in Chromium and WebKit, serif in Firefox.
    // The same rule again, after Qt's, ends the list in the generic sans-serif, so the caption
    // is drawn alike in every browser. The page's own styles cannot reach into the shadow root.
    val host = document.call<val>("getElementById", std::string("qt-shadow-container"));
    if (!host.isNull() && !host["shadowRoot"].isNull()) {
        val style = document.call<val>("createElement", std::string("style"));
        style.set("textContent",
                  std::string(".title-bar .window-name { font-family: 'Lucida Grande', "
                              "sans-serif; }"));
        host["shadowRoot"].call<void>("appendChild", style);
    }

    WebAccessibility::start(window);

    // Closing the window ends the program: the page then says so (index.html), instead of
    // staying blank.
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [] {
        val::global("document")
            .call<void>("dispatchEvent", val::global("Event").new_(std::string("tresomat-ended")));
    });
}

// Qt's web platform makes a window the active one as soon as it is made, before it shows: the
// keys the user types meanwhile would go to the hidden window. So it is made without taking
// the activation; shown, it takes it as any window that shows does (showWindow() above).
void createAhead(QWidget &window)
{
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.createWinId();
    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    // The native window took the attribute as a property, which the platform reads when the
    // window shows.
    window.windowHandle()->setProperty("_q_showWithoutActivating", QVariant());
}

} // namespace PlatformSetup
