#include "webaccessibility.h"

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qaccessiblebridgeutils_p.h>

#include <set>
#include <string>

#include <emscripten/val.h>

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

// Qt mirrors a caption as a read-only text box without a name; a screen reader reads it as text,
// as on the desktop, from an element of the program's own beside it.
constexpr const char *captionClass = "tresomat-caption";

void mirrorCaption(QAccessibleInterface *iface, val element)
{
    setAttribute(element, "aria-hidden", QStringLiteral("true"));
    const std::string id = "tresomat-caption-" + element["id"].as<std::string>();
    val scope = element["parentElement"];
    if (scope.isNull())
        return;
    val caption = elementById(scope, id);
    if (iface->state().invisible) {
        if (!caption.isNull())
            caption.call<void>("remove");
        return;
    }
    if (caption.isNull()) {
        caption = newElement("div");
        caption.set("id", id);
        caption.set("className", std::string(captionClass));
        element.call<void>("after", caption);
    }
    caption["style"].set("cssText", element["style"]["cssText"]);
    caption.set("textContent", iface->text(QAccessible::Name).toStdString());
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
        setAttribute(element, "aria-label", name);
        element.set("value", iface->text(QAccessible::Value).toStdString());
        // Every field of the window takes a number: a phone's keyboard for numbers, with the
        // decimal separator of its language.
        setAttribute(element, "inputmode", QStringLiteral("decimal"));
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

// The keys go to the element of the page that has the keyboard focus: Qt's hidden input field,
// or its window. Named by the control that has Qt's focus, and given its role, it tells the
// screen reader which control that is; the mirror's own elements never take the focus. An
// element that had the focus before loses what it was given.
val namedForFocus = val::null();

void nameFocus(QAccessibleInterface *iface)
{
    val focused = val::global("document")["activeElement"];
    if (!focused.isNull() && focused["shadowRoot"].as<bool>())
        focused = focused["shadowRoot"]["activeElement"];
    if (!namedForFocus.isNull() &&
        (focused.isNull() || focused.isUndefined() || !namedForFocus.strictlyEquals(focused))) {
        removeAttribute(namedForFocus, "aria-label");
        removeAttribute(namedForFocus, "role");
        namedForFocus = val::null();
    }
    if (focused.isNull() || focused.isUndefined())
        return;
    setAttribute(focused, "aria-label", iface->text(QAccessible::Name));
    switch (iface->role()) {
    case QAccessible::Button:
        setAttribute(focused, "role", QStringLiteral("button"));
        break;
    case QAccessible::Graphic:
        setAttribute(focused, "role", QStringLiteral("img"));
        break;
    default:
        removeAttribute(focused, "role");
        break;
    }
    namedForFocus = focused;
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
    if (event->type() == QAccessible::Focus)
        nameFocus(iface);
    complete(iface);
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
}

} // namespace WebAccessibility
