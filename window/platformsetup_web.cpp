#include "platformsetup.h"

#include "webaccessibility.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <emscripten.h>
#include <emscripten/em_js.h>
#include <emscripten/val.h>

// On a screen used with a finger, where the window is scaled (3 × 1.48 device pixels to one of
// the window's on a 360-pixel-wide phone, no whole number), Qt's web platform clears a few rows
// and columns of pixels at the edges of what it draws anew and does not draw them again, and
// writes the cleared pixels into the window's canvas, which shows there what lies behind it: the
// elements that mirror the window for screen readers, drawn by the browser (marks beside a
// field's caret, as the caret blinks), or the window's grey background. Every pixel of Qt's windows
// is opaque: a pixel that Qt writes transparent keeps what Qt drew there before. Qt's image is
// drawn over the canvas rather than put into it. (JavaScript, which clang-format does not know.)
// clang-format off
EM_JS(void, keepDrawnPixels, (emscripten::EM_VAL canvasHandle), {
    const context = Emval.toValue(canvasHandle).getContext("2d");
    if (!context || context.tresomatKeepsDrawnPixels)
        return;
    context.tresomatKeepsDrawnPixels = true;
    const image = document.createElement("canvas");
    const imageContext = image.getContext("2d");
    context.putImageData = (data, x, y) => {
        if (image.width !== data.width || image.height !== data.height) {
            image.width = data.width;
            image.height = data.height;
        }
        imageContext.putImageData(data, 0, 0);
        context.drawImage(image, x, y);
    };
});
// clang-format on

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

namespace {

// On a screen that is used with a finger (a phone, a tablet), the window is drawn larger, all of
// it alike, as Windows scales a program at 150 %: as large as it stands whole on the screen, so
// that on a phone it fills the screen's width and its fields and buttons are targets a finger
// can hit. Elsewhere it keeps its size. Qt's web platform takes the scale from the logical
// dots per inch it reads from the page's module.
qreal scaleFor(const QWidget &window)
{
    using emscripten::val;
    if (!val::global("window")
             .call<val>("matchMedia", std::string("(pointer: coarse)"))["matches"]
             .as<bool>())
        return 1;
    // In the page's pixels: the screen, and the title bar and border, which the page draws at
    // its own size whatever the scale.
    const QRect screen = window.screen()->handle()->availableGeometry();
    const QMargins frame = window.windowHandle()->handle()->frameMargins();
    // One unit of the window's to spare on each side, for rounding its place (fitToScreen()).
    const qreal across =
        qreal(screen.width() - frame.left() - frame.right()) / (window.width() + 2);
    const qreal down =
        qreal(screen.height() - frame.top() - frame.bottom()) / (window.height() + 2);
    return std::max<qreal>(1, std::floor(std::min(across, down) * 100) / 100);
}

// Rules of the page's own for Qt's windows, after Qt's own, in the shadow root that holds them,
// where the page's style sheet does not reach. Qt asks for the title bar's caption in 'Lucida
// Grande' alone, a Mac's font: where it is missing, each browser takes its own default,
// sans-serif in Chromium and WebKit, serif in Firefox; ended in the generic sans-serif, the
// caption is drawn alike in every browser. The elements that mirror a window's controls for screen
// readers are placed in the window's own units: they are scaled with the window, and each takes
// exactly its control's box, borders included, so that a finger that explores the screen
// (VoiceOver, TalkBack) finds each control where it is drawn, and none shows beyond the window.
// Used with a finger, the title bar's close box is as large as the least target for one. Qt's
// input field, standing in the mirror for the control with the focus, is placed by the page
// alone (Qt would put it at the text cursor in the page's pixels).
void addStyle()
{
    using emscripten::val;
    val host =
        val::global("document").call<val>("getElementById", std::string("qt-shadow-container"));
    if (host.isNull() || host["shadowRoot"].isNull())
        return;
    QFile rules(QStringLiteral(":/style_web.css"));
    rules.open(QIODevice::ReadOnly);
    val style = val::global("document").call<val>("createElement", std::string("style"));
    style.set("textContent", std::string(".title-bar .window-name {"
                                         " font-family: 'Lucida Grande', sans-serif; }"
                                         " .qt-window-a11y-container {"
                                         " transform: scale(var(--tresomat-scale, 1));"
                                         " transform-origin: 0 0; }"
                                         " .qt-window-a11y-container * {"
                                         " box-sizing: border-box; }"
                                         " .tresomat-keys {"
                                         " left: 0 !important; top: 0 !important; }"
                                         " @media (pointer: coarse) {"
                                         " .title-bar { height: 24px; }"
                                         " .title-bar .image-button {"
                                         " width: 24px; height: 24px; } }") +
                                 rules.readAll().toStdString());
    host["shadowRoot"].call<void>("appendChild", style);
}

void setScale(QScreen *screen, qreal scale)
{
    const qreal dotsPerInch = 96 * scale;
    if (screen->handle()->logicalDpi().first == dotsPerInch)
        return;
    emscripten::val::global("document")
        .call<emscripten::val>("getElementById", std::string("qt-shadow-container"))["style"]
        .call<void>("setProperty", std::string("--tresomat-scale"), std::to_string(scale));
    EM_ASM({ Module.qtFontDpi = $0; }, dotsPerInch);
    QWindowSystemInterface::handleScreenLogicalDotsPerInchChange(screen, dotsPerInch, dotsPerInch);
    QWindowSystemInterface::flushWindowSystemEvents(); // the new scale before the window moves
}

// The page is the window's desktop: the window stands at its top, in the middle, where a phone's
// narrow screen shows it whole (the position it asks for would push it off a phone's screen).
// Done again whenever the page changes its size, as when a phone turns.
void fitToScreen(QWidget &window)
{
    QWindow *handle = window.windowHandle();
    if (!handle || !handle->handle())
        return;
    const qreal scale = scaleFor(window);
    setScale(window.screen(), scale);
    // Placed in the page's pixels, then in the window's own units rounded up, so that the border,
    // which the page draws at its own size, stays on the screen.
    const QRect screen = window.screen()->handle()->availableGeometry();
    const QMargins frame = handle->handle()->frameMargins();
    const int width = qRound(window.width() * scale) + frame.left() + frame.right();
    const QPoint client(std::max(0, (screen.width() - width) / 2) + frame.left(), frame.top());
    const QPoint position(std::ceil(client.x() / scale), std::ceil(client.y() / scale));
    // The window's own geometry, not the widget's: the widget keeps its size through a change of
    // scale, while the page's window is still at the old one.
    handle->setGeometry(
        QRect(window.screen()->availableGeometry().topLeft() + position, window.size()));
}

} // namespace

// The window at its own size and with its title bar, fitted to the page (above); Qt would
// otherwise fill the page with a program's first window. The page takes the window's caption as
// its title, which the browser's tab, its history and a phone's task switcher show.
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
    // Each window of the program, its boxes and menus too, keeps its drawn pixels (above), from
    // when it first shows.
    class KeepDrawnPixels : public QObject
    {
    public:
        using QObject::QObject;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() != QEvent::Show || !watched->isWidgetType())
                return false;
            const QWidget *widget = static_cast<QWidget *>(watched);
            if (!widget->isWindow() || !widget->windowHandle() || !widget->windowHandle()->handle())
                return false;
            // Qt's web platform names each window's canvas for emscripten's selectors.
            emscripten::val canvas = emscripten::val::module_property(
                "specialHTMLTargets")[std::string("!qtwindow") + std::to_string(widget->winId())];
            if (!canvas.isUndefined())
                keepDrawnPixels(canvas.as_handle());
            return false;
        }
    };
    qApp->installEventFilter(new KeepDrawnPixels(&window));
    window.showNormal();
    addStyle();
    fitToScreen(window);
    QObject::connect(window.screen(), &QScreen::geometryChanged, &window, [&window] {
        // Queued: the scale changes the screen's geometry once more, within this call.
        QMetaObject::invokeMethod(
            &window, [&window] { fitToScreen(window); }, Qt::QueuedConnection);
    });

    using emscripten::val;
    val document = val::global("document");
    document.set("title", window.windowTitle().toStdString());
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
