#include "announcer.h"

#include <QAccessible>
#include <QEventLoop>
#include <QTimer>

Announcer::Announcer(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0); // never seen, even while shown
    hide();
}

void Announcer::announce(const QString &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // An announcement is spoken at once and in order: Orca 48 speaks a notification that
    // appears only after a message box that opens right after it.
    QAccessibleAnnouncementEvent event(window(), text);
    QAccessible::updateAccessibility(&event);
#else
    // Before Qt 6.8, and for Orca 43, which does not listen for announcements: a notification
    // that appears is spoken at once ("notification <name>"), wherever the focus is. It must
    // appear anew for each text, also for a repeated one.
    setAccessibleName(text);
    hide();
    show();
#endif
    m_sinceAnnouncement.start();
}

void Announcer::letLastAnnouncementGoFirst()
{
    constexpr qint64 timeToBeTaken = 500; // ms; Orca 48 on a busy machine needs a few hundred
    if (!m_sinceAnnouncement.isValid() || !QAccessible::isActive())
        return;
    const qint64 left = timeToBeTaken - m_sinceAnnouncement.elapsed();
    m_sinceAnnouncement.invalidate();
    if (left <= 0)
        return;
    // The screen reader's calls are answered meanwhile; the user's input waits, as it would
    // for the box.
    QEventLoop wait;
    QTimer::singleShot(left, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}
