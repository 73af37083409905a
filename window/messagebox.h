#pragma once

#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

// The modal message box of a window: the prompt as its only text, one OK button (its text alone),
// no icon. The box for the next message is built ahead, by prepare() and after each message, so
// that a warning is on the screen without the cost of building a dialog while the user types.
class MessageBox
{
public:
    explicit MessageBox(QWidget *parent);

    // Builds the box and its native window ahead of the first message, without making any
    // widget of the parent window native.
    void prepare();
    // Shows the prompt and returns when the user has closed the box.
    void show(const QString &prompt);

private:
    static void showAndWait(QMessageBox &box);

    QWidget *m_parent;
    QPointer<QMessageBox> m_box; // the next message's; a child of the parent, which deletes it
    QPointer<QMessageBox> m_closedBox; // the last message's
    bool m_boxInUse = false; // m_box, from its showing until the call that showed it returns
};
