#include "announcer.h"

#include "inputhold.h"

#include <QEventLoop>
#include <QTimer>

Announcer::Announcer(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0); // never seen, even while shown
    hide();
    setUpPlatform();
}

void Announcer::letLastAnnouncementGoFirst()
{
    constexpr qint64 timeToBeTaken = 500; // ms; Orca 48 on a busy machine needs a few hundred
    if (!m_sinceAnnouncement.isValid() || !screenReaderMayListen())
        return;
    const qint64 left = timeToBeTaken - m_sinceAnnouncement.elapsed();
    m_sinceAnnouncement.invalidate();
    if (left <= 0)
        return;
    // The screen reader's calls are answered (on a web page the browser draws and reads)
    // meanwhile; the user's input waits, as it would for the box. (Qt's web platform hands input
    // on inside the wait whatever the flags say: the hold keeps it for later.)
    const InputHold::Scope holdingInput;
    QEventLoop wait;
    QTimer::singleShot(left, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}
