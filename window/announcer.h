#pragma once

#include <QElapsedTimer>
#include <QWidget>

// Tells a screen reader something the moment it happens, wherever the focus is, without showing
// anything on the screen or taking the focus.
class Announcer : public QWidget
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);

    void announce(const QString &text);

    // Call before a window opens: a screen reader that speaks windows first (Orca 48 takes a
    // window that opens ahead of the announcements still waiting in its queue) would say the
    // window before a text announced a moment earlier. With a screen reader listening, this
    // waits until the last announcement is half a second old, taking no input meanwhile.
    void letLastAnnouncementGoFirst();

private:
    // What each platform does beside the widget: made at the start, so that a screen reader
    // knows it before the first text.
    void setUpPlatform();
    // Whether a screen reader may be listening, which is when a window waits for an
    // announcement.
    static bool screenReaderMayListen();

    QElapsedTimer m_sinceAnnouncement;
};
