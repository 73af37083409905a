#include "inputhold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

#include <list>
#include <memory>

namespace {

// The window that takes the keys now: an open box, else the active window, else the first
// window that shows (a box that has just gone can still be the active one where no window
// manager has handed the activation back yet).
QWindow *keyboardWindow()
{
    if (QWindow *modal = QGuiApplication::modalWindow(); modal && modal->isVisible())
        return modal;
    if (QWindow *focus = QGuiApplication::focusWindow(); focus && focus->isVisible())
        return focus;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = window->type();
        if (window->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            return window;
    }
    return nullptr;
}

// Whether a control takes text from an input method, as a field does and a button does not.
bool takesText(QObject *control)
{
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(control, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// What is held: the input that the window system hands to a window (not always as a spontaneous
// event: Qt's X11 platform sends keys as sent ones), and text from an input method, which it
// hands to the control with the focus.
bool isUserInput(const QObject *receiver, const QEvent *event)
{
    if (event->type() == QEvent::InputMethod)
        return true;
    return receiver->isWindowType() && event->isInputEvent();
}

class HeldInput : public QObject
{
public:
    using QObject::QObject;

    static HeldInput &instance()
    {
        static QPointer<HeldInput> held;
        if (!held)
            held = new HeldInput(QCoreApplication::instance());
        return *held;
    }

    void hold()
    {
        ++m_holds;
        watch(true);
    }

    void release()
    {
        if (m_holds > 0)
            --m_holds;
        if (m_holds == 0)
            postNextStep();
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event == m_passing || !isUserInput(receiver, event))
            return false;
        m_held.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }

private:
    struct Held
    {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    void watch(bool on)
    {
        if (on == m_watching)
            return;
        m_watching = on;
        if (on)
            QCoreApplication::instance()->installEventFilter(this);
        else
            QCoreApplication::instance()->removeEventFilter(this);
    }

    // One event at a time, each from the event loop: an event that opens a box runs the box's
    // own loop, in which the events after it go on to the box.
    void postNextStep()
    {
        if (m_stepPosted)
            return;
        m_stepPosted = true;
        QMetaObject::invokeMethod(this, &HeldInput::step, Qt::QueuedConnection);
    }

    void step()
    {
        m_stepPosted = false;
        if (m_holds > 0)
            return; // the release posts the next step
        if (m_held.empty()) {
            watch(false);
            return;
        }
        Held next = std::move(m_held.front());
        m_held.pop_front();
        postNextStep();
        deliver(next);
    }

    void deliver(Held &held)
    {
        QObject *receiver = held.receiver;
        switch (held.event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            receiver = keyboardWindow();
            break;
        case QEvent::InputMethod: {
            QWindow *window = keyboardWindow();
            receiver = window ? window->focusObject() : nullptr;
            if (receiver && !takesText(receiver)) {
                typeAsKeys(*window, static_cast<const QInputMethodEvent &>(*held.event));
                return;
            }
            break;
        }
        default:
            break;
        }
        if (receiver)
            pass(receiver, held.event.get());
    }

    // Text that an input method gave while the focus was in a field (a browser hands the keys
    // of a field to Qt as text), for a control that by now has the focus and takes keys only:
    // the keys that typed it, as a Space that was to press the button the focus has moved on to.
    void typeAsKeys(QWindow &window, const QInputMethodEvent &text)
    {
        for (const QChar character : text.commitString()) {
            const int key =
                character == u' ' ? int(Qt::Key_Space) : int(character.toUpper().unicode());
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent event(type, key, Qt::NoModifier, QString(character));
                pass(&window, &event);
            }
        }
    }

    // Sends an event past the filter.
    void pass(QObject *receiver, QEvent *event)
    {
        const QEvent *before = m_passing;
        m_passing = event;
        QCoreApplication::sendEvent(receiver, event);
        m_passing = before;
    }

    int m_holds = 0;
    bool m_watching = false;
    bool m_stepPosted = false;
    const QEvent *m_passing = nullptr; // the held event now delivered, which the filter lets by
    std::list<Held> m_held; // a list, whose nodes move without memmove (which fortify cannot check)
};

} // namespace

namespace InputHold {

void hold()
{
    HeldInput::instance().hold();
}

void release()
{
    HeldInput::instance().release();
}

} // namespace InputHold
