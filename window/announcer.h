#pragma once

#include <QWidget>

// Tells a screen reader something the moment it happens, wherever the focus is, without showing
// anything on the screen or taking the focus.
class Announcer : public QWidget
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);

    void announce(const QString &text);
};
