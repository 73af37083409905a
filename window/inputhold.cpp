#include "inputhold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <deque>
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
            break;
        }
        default:
            break;
        }
        if (!receiver)
            return;
        const QEvent *before = m_passing;
        m_passing = held.event.get();
        QCoreApplication::sendEvent(receiver, held.event.get());
        m_passing = before;
    }

    int m_holds = 0;
    bool m_watching = false;
    bool m_stepPosted = false;
    const QEvent *m_passing = nullptr; // the held event now delivered, which the filter lets by
    std::deque<Held> m_held;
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
