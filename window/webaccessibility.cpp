#include "webaccessibility.h"

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qaccessiblebridgeutils_p.h>

#include <emscripten/val.h>

namespace {
using emscripten::val;

// Qt's mirror lives in the open shadow root below the page's container of the Qt screen; each
// element has the id that Qt's bridge gives its control.
val shadowRoot()
{
    val host =
        val::global("document").call<val>("getElementById", std::string("qt-shadow-container"));
    return host.isNull() ? val::null() : host["shadowRoot"];
}

// Each window's mirror lies in the window's element of the page, "qt-window-" and the window's id.
// Every message box gives its controls the same ids, so a control is looked for in its window's
// mirror alone.
val windowMirror(QAccessibleInterface *iface)
{
    val root = shadowRoot();
    QWindow *window = iface->window();
    // winId() would make a window that has no native one yet.
    if (root.isNull() || !window || !window->handle())
        return root;
    val element = root.call<val>("getElementById", "qt-window-" + std::to_string(window->winId()));
    if (element.isNull())
        return root;
    val mirror = element.call<val>("querySelector", std::string(".qt-window-a11y-container"));
    return mirror.isNull() ? root : mirror;
}

val elementById(val scope, const std::string &id)
{
    return scope.call<val>("querySelector", "[id=\"" + id + "\"]");
}

val mirrored(QAccessibleInterface *iface)
{
    val scope = windowMirror(iface);
    if (scope.isNull())
        return val::null();
    return elementById(scope, QAccessibleBridgeUtils::accessibleId(iface).toStdString());
}

void setAttribute(val element, const char *name, const QString &value)
{
    element.call<void>("setAttribute", std::string(name), value.toStdString());
}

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

// The element that describes a message box, the box's own, beside the box's mirror: Qt keeps the
// element of a control of a deleted box and may hand it to a later box, elsewhere in the page,
// and every box gives its controls the same ids.
std::string describeBox(QAccessibleInterface *iface)
{
    QWindow *window = iface->window();
    val scope = windowMirror(iface);
    if (!window || !window->handle() || scope.isNull())
        return {};
    const std::string id = "tresomat-box-text-" + std::to_string(window->winId());
    val description = elementById(scope, id);
    if (description.isNull()) {
        description = val::global("document").call<val>("createElement", std::string("div"));
        description.set("id", id);
        // Read as the box's description, not on its own.
        description.set("hidden", true);
        scope.call<void>("appendChild", description);
    }
    description.set("textContent", texts(iface).join(u' ').toStdString());
    return id;
}

void complete(QAccessibleInterface *iface)
{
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
    case QAccessible::AlertMessage:
    case QAccessible::Dialog:
        // Hidden while it is, as Qt's mirror hides it only once it has been shown: a box built
        // ahead is no dialog that a screen reader may find.
        setAttribute(element, "aria-hidden",
                     iface->state().invisible ? QStringLiteral("true") : QStringLiteral("false"));
        setAttribute(element, "role", QStringLiteral("alertdialog"));
        setAttribute(element, "aria-label", name);
        setAttribute(element, "aria-describedby", QString::fromStdString(describeBox(iface)));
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

// The window whose controls are mirrored.
QPointer<QWidget> mirroredWindow;

// Qt's mirror makes an element for each control it is told of as shown: the window's controls are
// told once, at the start, each through the handler below.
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
// or its window. Named by the control that has Qt's focus, it tells the screen reader which one
// that is; the mirror's own elements never take the focus.
void nameFocus(QAccessibleInterface *iface)
{
    val focused = val::global("document")["activeElement"];
    if (!focused.isNull() && focused["shadowRoot"].as<bool>())
        focused = focused["shadowRoot"]["activeElement"];
    if (focused.isNull() || focused.isUndefined())
        return;
    setAttribute(focused, "aria-label", iface->text(QAccessible::Name));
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
    QAccessible::installUpdateHandler(update);
    mirrorTree(QAccessible::queryAccessibleInterface(&window));
}

} // namespace WebAccessibility
