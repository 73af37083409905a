#include "webaccessibility.h"

#include <QAccessible>
#include <QWidget>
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

val mirrored(QAccessibleInterface *iface)
{
    val root = shadowRoot();
    if (root.isNull())
        return val::null();
    return root.call<val>("getElementById",
                          QAccessibleBridgeUtils::accessibleId(iface).toStdString());
}

void setAttribute(val element, const char *name, const QString &value)
{
    element.call<void>("setAttribute", std::string(name), value.toStdString());
}

// The ids of the texts in a message box, which describe it.
QStringList textIds(QAccessibleInterface *iface)
{
    QStringList ids;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (!child)
            continue;
        if (child->role() == QAccessible::StaticText)
            ids << QAccessibleBridgeUtils::accessibleId(child);
        ids << textIds(child);
    }
    return ids;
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
    case QAccessible::Dialog:
        setAttribute(element, "role", QStringLiteral("alertdialog"));
        setAttribute(element, "aria-label", name);
        setAttribute(element, "aria-describedby", textIds(iface).join(u' '));
        if (iface->state().invisible)
            element.call<void>("removeAttribute", std::string("open"));
        else
            setAttribute(element, "open", QString());
        break;
    default:
        break;
    }
}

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
    // A box's texts come after the box.
    if (QAccessibleInterface *parent = iface->parent();
        parent && parent->role() == QAccessible::Dialog)
        complete(parent);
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
    QAccessible::installUpdateHandler(update);
    mirrorTree(QAccessible::queryAccessibleInterface(&window));
}

} // namespace WebAccessibility
