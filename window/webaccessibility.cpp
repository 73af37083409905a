#include "webaccessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtCore/private/qstdweb_p.h>
#include <QtGui/private/qaccessiblebridgeutils_p.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include <emscripten/em_js.h>
#include <emscripten/val.h>

// Among a window's elements, the keys would go on from Qt's input context to the window's own
// handler of keys as well, which would type each character twice. Nor do they reach the handler
// that each later window (every message box) adds to this element: a key that opens a box waits
// inside the first handler, which then returns to the browser before it stops the key, and
// Return on a button would close the box it had opened. What the browser would write
// into the field is handed to Qt as written, unwritten. Done by the page's script, not by the
// program: Qt waits for a box's answer inside the program, which an event that the program
// handled itself could not enter again (it failed with "null function"). (JavaScript, which
// clang-format does not know.)
// clang-format off
EM_JS(void, routeKeys, (emscripten::EM_VAL element), {
    const keys = Emval.toValue(element);
    for (const type of ["keydown", "keyup"])
        keys.addEventListener(type, (event) => event.stopImmediatePropagation());
    keys.addEventListener("beforeinput", (event) => {
        if (!event.cancelable || event.isComposing)
            return;
        event.preventDefault();
        keys.dispatchEvent(new InputEvent("input", {inputType: event.inputType, data: event.data}));
    });
});
// clang-format on

// The element with the keys holds the focused field's text, written by the program and by Qt,
// only where it is shorter than 524,288 characters: an input element of WebKit holds no more,
// and once full it takes no key that the user types. A longer text is left out, in every engine
// alike; a screen reader reads it whole from the field's own text box, at which the element
// points.
// clang-format off
EM_JS(void, holdShortTexts, (emscripten::EM_VAL element), {
    const longest = 524288;
    const value = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value");
    Object.defineProperty(Emval.toValue(element), "value", {
        configurable: true,
        get() { return value.get.call(this); },
        set(text) { value.set.call(this, String(text).length < longest ? text : ""); },
    });
});
// clang-format on

// A click on an element of the page's own that stands in for a control is one on the control's
// element, which Qt presses.
// clang-format off
EM_JS(void, forwardClicks, (emscripten::EM_VAL from, emscripten::EM_VAL to), {
    const target = Emval.toValue(to);
    Emval.toValue(from).addEventListener("click", () => target.click());
});
// clang-format on

namespace {
using emscripten::val;

// Qt's mirror lives in the open shadow root below the page's container of the Qt screen; each
// element has the id that Qt's bridge gives its control. Every message box gives its controls
// the same ids, and Qt keeps the element of a deleted control and may hand it to a later one,
// of another window: so a control is looked for in its own window's mirror alone, and a box is
// mirrored by elements of the program's own.
val shadowRoot()
{
    val host =
        val::global("document").call<val>("getElementById", std::string("qt-shadow-container"));
    return host.isNull() ? val::null() : host["shadowRoot"];
}

// A window's element of the page, "qt-window-" and the window's id; null where it has none yet.
val windowElement(QWindow *window)
{
    val root = shadowRoot();
    // winId() would make a native window where there is none yet.
    if (root.isNull() || !window || !window->handle())
        return val::null();
    return root.call<val>("getElementById", "qt-window-" + std::to_string(window->winId()));
}

// The window's mirror of its controls; null where the window has none yet.
val windowMirror(QWindow *window)
{
    val element = windowElement(window);
    if (element.isNull())
        return val::null();
    return element.call<val>("querySelector", std::string(".qt-window-a11y-container"));
}

val elementById(val scope, const std::string &id)
{
    const std::string escaped = val::global("CSS").call<std::string>("escape", id);
    return scope.call<val>("querySelector", "#" + escaped);
}

val mirrored(QAccessibleInterface *iface)
{
    val scope = windowMirror(iface->window());
    if (scope.isNull())
        return val::null();
    return elementById(scope, QAccessibleBridgeUtils::accessibleId(iface).toStdString());
}

void setAttribute(val element, const char *name, const QString &value)
{
    element.call<void>("setAttribute", std::string(name), value.toStdString());
}

void removeAttribute(val element, const char *name)
{
    element.call<void>("removeAttribute", std::string(name));
}

val newElement(const char *tag)
{
    return val::global("document").call<val>("createElement", std::string(tag));
}

// The window whose controls are mirrored.
QPointer<QWidget> mirroredWindow;

// A message box: Qt's accessibility gives a QMessageBox the role of an alert message, and a dialog
// that of a dialog.
bool isBox(QAccessibleInterface *iface)
{
    const QAccessible::Role role = iface->role();
    return role == QAccessible::AlertMessage || role == QAccessible::Dialog;
}

// The texts in a message box, which describe it.
QStringList texts(QAccessibleInterface *iface)
{
    QStringList found;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (!child)
            continue;
        if (child->role() == QAccessible::StaticText && !child->state().invisible) {
            if (const QString text = child->text(QAccessible::Name); !text.isEmpty())
                found << text;
        }
        found << texts(child);
    }
    return found;
}

// A box that shows is an alert dialog named by its title and described by its whole text: an
// element of its own and one for its text, in the box's own mirror, made as it shows and removed
// as it hides. Qt's own element for the box (which may be one that Qt made for another control)
// is hidden.
constexpr const char *boxClass = "tresomat-box";
constexpr const char *boxTextClass = "tresomat-box-text";

void mirrorBox(QAccessibleInterface *box)
{
    if (val own = mirrored(box); !own.isNull() && !own.isUndefined())
        setAttribute(own, "aria-hidden", QStringLiteral("true"));
    QWindow *window = box->window();
    val scope = windowMirror(window);
    if (scope.isNull())
        return;
    val dialog = scope.call<val>("querySelector", "." + std::string(boxClass));
    val description = scope.call<val>("querySelector", "." + std::string(boxTextClass));
    if (box->state().invisible) {
        for (val element : {dialog, description}) {
            if (!element.isNull())
                element.call<void>("remove");
        }
        return;
    }
    const std::string textId = std::string(boxTextClass) + "-" + std::to_string(window->winId());
    if (description.isNull()) {
        description = newElement("div");
        description.set("className", std::string(boxTextClass));
        description.set("id", textId);
        // Read as the box's description, not on its own.
        description.set("hidden", true);
        scope.call<void>("appendChild", description);
    }
    description.set("textContent", texts(box).join(u' ').toStdString());
    const bool made = dialog.isNull();
    if (made) {
        dialog = newElement("div");
        dialog.set("className", std::string(boxClass));
        setAttribute(dialog, "role", QStringLiteral("alertdialog"));
        setAttribute(dialog, "aria-describedby", QString::fromStdString(textId));
    }
    setAttribute(dialog, "aria-label", box->text(QAccessible::Name));
    // Added once named and described: a screen reader reads an alert dialog as it appears.
    if (made)
        scope.call<void>("appendChild", dialog);
}

// An element of the program's own that stands for a control beside Qt's element of it, on the
// same box, where Qt's element cannot say what the control is: Qt's element is hidden from screen
// readers. Made once the control shows (made says so), removed as it hides; null where there is
// none.
val standInFor(QAccessibleInterface *iface, val element, const char *className,
               bool *made = nullptr)
{
    setAttribute(element, "aria-hidden", QStringLiteral("true"));
    const std::string id = std::string(className) + "-" + element["id"].as<std::string>();
    val scope = element["parentElement"];
    if (scope.isNull())
        return scope;
    val standIn = elementById(scope, id);
    if (iface->state().invisible) {
        if (!standIn.isNull())
            standIn.call<void>("remove");
        return val::null();
    }
    if (standIn.isNull()) {
        standIn = newElement("div");
        standIn.set("id", id);
        standIn.set("className", std::string(className));
        element.call<void>("after", standIn);
        if (made)
            *made = true;
    }
    standIn["style"].set("cssText", element["style"]["cssText"]);
    return standIn;
}

// Qt mirrors a caption as a read-only text box without a name; a screen reader reads it as text,
// as on the desktop.
constexpr const char *captionClass = "tresomat-caption";

void mirrorCaption(QAccessibleInterface *iface, val element)
{
    if (val caption = standInFor(iface, element, captionClass); !caption.isNull())
        caption.set("textContent", iface->text(QAccessible::Name).toStdString());
}

// Qt mirrors a field as an input element, whose value WebKit cuts at 524,288 characters (an
// input's longest), so that a screen reader in Safari would read half of a long paste. A text
// box of the page's own holds the field's whole text, as its text, which has no such limit; it
// is named by the field's caption.
constexpr const char *fieldClass = "tresomat-field";

// A click on it, as a screen reader gives one (a double tap, Return in its browse mode), is one
// into the field, which takes the focus: the keys then go there, with a phone's keyboard for
// numbers. (Qt's input element took the focus itself.) Not while a box blocks the window.
std::map<std::string, std::unique_ptr<qstdweb::EventCallback>> fieldClicks; // by element id
void focusKeys();

val mirrorField(QAccessibleInterface *iface, val element)
{
    bool made = false;
    val field = standInFor(iface, element, fieldClass, &made);
    if (field.isNull())
        return field;
    setAttribute(field, "role", QStringLiteral("textbox"));
    setAttribute(field, "aria-label", iface->text(QAccessible::Name));
    // Written only when it changes: a screen reader may read a text written anew.
    val text(iface->text(QAccessible::Value).toStdString());
    if (!field["textContent"].strictlyEquals(text))
        field.set("textContent", text);
    if (!made)
        return field;
    QPointer<QWidget> control = qobject_cast<QWidget *>(iface->object());
    fieldClicks[field["id"].as<std::string>()] =
        std::make_unique<qstdweb::EventCallback>(field, "click", [control](val) {
            if (!control || !control->isActiveWindow())
                return;
            control->setFocus(Qt::OtherFocusReason);
            focusKeys();
        });
    return field;
}

void complete(QAccessibleInterface *iface)
{
    if (isBox(iface)) {
        mirrorBox(iface);
        return;
    }
    val element = mirrored(iface);
    if (element.isNull() || element.isUndefined())
        return;
    const QString name = iface->text(QAccessible::Name);
    switch (iface->role()) {
    case QAccessible::EditableText:
        mirrorField(iface, element);
        break;
    case QAccessible::Graphic:
        setAttribute(element, "role", QStringLiteral("img"));
        setAttribute(element, "aria-label", name);
        break;
    case QAccessible::StaticText:
        // A box's text is read as its description.
        if (mirroredWindow && iface->window() == mirroredWindow->windowHandle())
            mirrorCaption(iface, element);
        else
            setAttribute(element, "aria-hidden", QStringLiteral("true"));
        break;
    default:
        break;
    }
}

void completeTree(QAccessibleInterface *iface)
{
    if (!iface)
        return;
    complete(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        completeTree(iface->child(i));
}

std::set<std::string> windowIds; // of the mirrored window's controls

void collectIds(QAccessibleInterface *iface)
{
    if (!iface)
        return;
    windowIds.insert(QAccessibleBridgeUtils::accessibleId(iface).toStdString());
    for (int i = 0; i < iface->childCount(); ++i)
        collectIds(iface->child(i));
}

// Qt mirrors the controls of a box built ahead, before the box has a window of its own, in the
// window's mirror, where a screen reader would find them beside the window's own controls: what
// is not the window's own is hidden there.
void hideStrangers()
{
    if (!mirroredWindow)
        return;
    val scope = windowMirror(mirroredWindow->windowHandle());
    if (scope.isNull())
        return;
    val children = scope["children"];
    const int count = children["length"].as<int>();
    for (int i = 0; i < count; ++i) {
        val element = children[i];
        const std::string id = element["id"].as<std::string>();
        if (id.empty() || id.rfind("tresomat-", 0) == 0 || windowIds.count(id))
            continue;
        setAttribute(element, "aria-hidden", QStringLiteral("true"));
    }
}

// Qt mirrors each control it is told of as shown: the window's controls are told once, at the
// start, each through the handler below.
void mirrorTree(QAccessibleInterface *iface)
{
    if (!iface || iface->state().invisible)
        return;
    QAccessibleEvent shown(iface, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    for (int i = 0; i < iface->childCount(); ++i)
        mirrorTree(iface->child(i));
}

// The keys go to one element of the page whatever control has Qt's focus: Qt's hidden input
// field, which carries Qt's input context. A screen reader takes the element with the focus for
// the control the user is at, and stays with an element that stays the same: so the element
// with the keys, in the window's mirror, points the screen reader at an element of the mirror
// that is the focused control's alone (aria-activedescendant), which tells the screen reader of
// every move. In a box that element is inside the box's alert dialog, so that the screen reader
// says the box as its button takes the focus, as it does a desktop's dialog. The element with the
// keys is named, and holds the text, of the focused control too, as a screen reader may read it
// as well; the browser writes nothing into it as the user types (Qt takes each character from it
// unwritten), so it holds only what the control holds.
struct Keys
{
    val element = val::null();
    QAccessible::Id control = 0; // the control it stands for
};
Keys keys;

constexpr const char *keysClass = "tresomat-keys";

// Qt's input field is the page body's input that carries the input context as a property.
val findKeys()
{
    val inputs = val::global("document").call<val>("querySelectorAll", std::string("body > input"));
    for (int i = 0; i < inputs["length"].as<int>(); ++i) {
        if (!inputs[i]["data-qinputcontext"].isUndefined())
            return inputs[i];
    }
    return val::null();
}

void takeKeys()
{
    keys.element = findKeys();
    if (keys.element.isNull())
        return;
    keys.element.call<void>("setAttribute", std::string("class"), std::string(keysClass));
    // Every field of the window takes a number: a phone's keyboard for numbers, with the decimal
    // separator of its language. (Kept for every control: a phone shows its keyboard as the
    // field takes the focus, which it keeps whatever control has Qt's.)
    keys.element.call<void>("setAttribute", std::string("inputmode"), std::string("decimal"));
    routeKeys(keys.element.as_handle());
    holdShortTexts(keys.element.as_handle());
}

// A field's text and its cursor or selection, as Qt itself gives them to the input field when
// it shows a keyboard on the screen.
void showValue(QAccessibleInterface *iface)
{
    const std::string text = iface->text(QAccessible::Value).toStdString();
    int start = 0;
    int end = 0;
    if (QAccessibleTextInterface *textInterface = iface->textInterface()) {
        start = end = textInterface->cursorPosition();
        if (textInterface->selectionCount() > 0)
            textInterface->selection(0, &start, &end);
    }
    if (keys.element["value"].as<std::string>() != text)
        keys.element.set("value", text);
    if (keys.element["selectionStart"].as<int>() != start ||
        keys.element["selectionEnd"].as<int>() != end)
        keys.element.call<void>("setSelectionRange", start, end);
}

// The element that a screen reader is told has the focus for a control: the control's own
// element of the mirror in its window (for a field, the text box of the page's own on it), or,
// for a control of a box, one of the page's own inside the box's alert dialog, made anew for
// each box and named and given the role of the control (a click on it is one on the control's
// own element, which Qt presses). Null where there is none yet (a box that has no place in the
// page yet).
constexpr const char *boxControlClass = "tresomat-box-control";

val focusTarget(QAccessibleInterface *iface, val own)
{
    const bool hasOwn = !own.isNull() && !own.isUndefined();
    for (QAccessibleInterface *parent = iface->parent(); parent; parent = parent->parent()) {
        if (!isBox(parent))
            continue;
        mirrorBox(parent);
        val scope = windowMirror(parent->window());
        val dialog =
            scope.isNull() ? scope : scope.call<val>("querySelector", "." + std::string(boxClass));
        if (dialog.isNull())
            return dialog;
        val standIn = dialog.call<val>("querySelector", "." + std::string(boxControlClass));
        if (standIn.isNull()) {
            standIn = newElement("div");
            standIn.set("className", std::string(boxControlClass));
            standIn.set("id", std::string(boxControlClass) + "-" +
                                  std::to_string(parent->window()->winId()));
            dialog.call<void>("appendChild", standIn);
            if (hasOwn) {
                standIn["style"].set("cssText", own["style"]["cssText"]);
                forwardClicks(standIn.as_handle(), own.as_handle());
                // Read once, inside the box.
                setAttribute(own, "aria-hidden", QStringLiteral("true"));
            }
        }
        if (iface->role() == QAccessible::Button)
            setAttribute(standIn, "role", QStringLiteral("button"));
        setAttribute(standIn, "aria-label", iface->text(QAccessible::Name));
        return standIn;
    }
    if (hasOwn && iface->role() == QAccessible::EditableText)
        return mirrorField(iface, own);
    return hasOwn ? own : val::null();
}

void pointAt(val target)
{
    if (!keys.element["ariaActiveDescendantElement"].isUndefined()) {
        keys.element.set("ariaActiveDescendantElement", target);
    } else if (!target.isNull()) {
        setAttribute(keys.element, "aria-activedescendant",
                     QString::fromStdString(target["id"].as<std::string>()));
    }
    if (target.isNull())
        removeAttribute(keys.element, "aria-activedescendant");
}

// Moved into the mirror, the element lost the focus, which Qt gives it whenever a control has
// Qt's.
void focusKeys()
{
    if (keys.element.isNull())
        return;
    val options = val::object();
    options.set("preventScroll", true);
    keys.element.call<void>("focus", options);
}

void standFor(QAccessibleInterface *iface)
{
    if (keys.element.isNull())
        return;
    val own = mirrored(iface);
    val target = focusTarget(iface, own);
    val window = mirroredWindow ? windowMirror(mirroredWindow->windowHandle()) : val::null();
    if (target.isNull() || window.isNull())
        return;
    // Named and given the role of the control as well, as a screen reader may also read the
    // element with the keys itself (Orca does where Qt writes a field's text into it).
    const QAccessible::Role role = iface->role();
    setAttribute(keys.element, "aria-label", iface->text(QAccessible::Name));
    switch (role) {
    case QAccessible::Button:
        setAttribute(keys.element, "role", QStringLiteral("button"));
        break;
    case QAccessible::Graphic:
        setAttribute(keys.element, "role", QStringLiteral("img"));
        break;
    default:
        removeAttribute(keys.element, "role");
        break;
    }
    pointAt(target);
    // A button or the picture holds no text.
    if (role != QAccessible::EditableText && !keys.element["value"].as<std::string>().empty())
        keys.element.set("value", std::string());
    // In the window's mirror, on the box of a control of the window, for a finger that explores
    // the screen: moved by a transform, as Qt places the field by its left and top at the text
    // cursor (which the page's rule undoes).
    if (target["parentElement"].strictlyEquals(window)) {
        val from = target["style"];
        val style = keys.element["style"];
        style.set("transform", "translate(" + from["left"].as<std::string>() + ", " +
                                   from["top"].as<std::string>() + ")");
        style.set("width", from["width"]);
        style.set("height", from["height"]);
    }
    if (!keys.element["parentElement"].strictlyEquals(window)) {
        window.call<void>("appendChild", keys.element);
        focusKeys();
    }
    keys.control = QAccessible::uniqueId(iface);
    if (role == QAccessible::EditableText)
        showValue(iface);
}

// The element with the keys follows Qt's focus. Looked at after every event, not only Qt's
// focus event: a box's button can take the focus before the box has its place in the page, and
// the element goes there once it has.
void followFocus(QWidget *focused)
{
    QAccessibleInterface *control =
        focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
    if (control && QAccessible::uniqueId(control) != keys.control)
        standFor(control);
}

// The window's title bar, which Qt draws in the page: its close box a button with a German name,
// the icon beside the caption an image that a screen reader passes over.
void nameTitleBar(QWindow *window)
{
    val element = windowElement(window);
    if (element.isNull())
        return;
    val buttons = element.call<val>("querySelectorAll", std::string(".title-bar .image-button"));
    const int count = buttons["length"].as<int>();
    for (int i = 0; i < count; ++i) {
        val image = buttons[i].call<val>("querySelector", std::string("img"));
        if (!image.isNull())
            setAttribute(image, "alt", QString());
    }
    if (count == 0)
        return;
    val close = buttons[count - 1];
    setAttribute(close, "role", QStringLiteral("button"));
    setAttribute(close, "aria-label", QStringLiteral("Schließen"));
}

// Qt's mirror takes each event first; then what it leaves out is added.
void update(QAccessibleEvent *event)
{
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(update);
    QAccessibleInterface *iface = event->accessibleInterface();
    if (!iface)
        return;
    complete(iface);
    if (keys.control && keys.control == QAccessible::uniqueId(iface) &&
        iface->role() == QAccessible::EditableText)
        showValue(iface);
    // A box's texts come after the box, and its button takes the focus last: the box is
    // completed again by the events of what it holds.
    for (QAccessibleInterface *parent = iface->parent(); parent; parent = parent->parent()) {
        if (isBox(parent)) {
            complete(parent);
            break;
        }
    }
    // A warning opens nested in the change of a field's text, before the field tells its new
    // text: the window's fields are mirrored afresh as the box opens, so that what a screen
    // reader finds behind the box is what the window shows.
    if (isBox(iface) &&
        (event->type() == QAccessible::ObjectShow || event->type() == QAccessible::DialogStart) &&
        mirroredWindow)
        completeTree(QAccessible::queryAccessibleInterface(mirroredWindow.data()));
    // Qt may have put an element of a box's control in the window's mirror meanwhile (it places a
    // control that has no window of its own yet by its parent's).
    hideStrangers();
    followFocus(QApplication::focusWidget());
}
} // namespace

namespace WebAccessibility {

void start(QWidget &window)
{
    // Qt's button switches the whole layer on and takes itself away: pressed here, before the
    // user could meet it.
    val root = shadowRoot();
    if (!root.isNull()) {
        val button =
            root.call<val>("querySelector", std::string(".qt-window-a11y-container > button"));
        if (!button.isNull())
            button.call<void>("click");
    }
    mirroredWindow = &window;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&window);
    windowIds.clear();
    collectIds(iface);
    QAccessible::installUpdateHandler(update);
    mirrorTree(iface);
    nameTitleBar(window.windowHandle());
    hideStrangers();
    takeKeys();
    followFocus(window.focusWidget());
}

} // namespace WebAccessibility
