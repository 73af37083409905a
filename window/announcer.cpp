#include "announcer.h"

#include <QAccessible>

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
    // Screen readers speak an announcement at once, whatever has the focus.
    QAccessibleAnnouncementEvent event(window(), text);
    QAccessible::updateAccessibility(&event);
#else
    // Before announcements, a notification that appears is what a screen reader speaks at once
    // (Orca: "notification <name>"); it must appear anew for each text, also a repeated one.
    setAccessibleName(text);
    hide();
    show();
#endif
}
