#include "announcer.h"

#include <QAccessible>

void Announcer::setUpPlatform() {}

bool Announcer::screenReaderMayListen()
{
    return QAccessible::isActive();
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
