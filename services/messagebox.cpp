#include "messagebox.h"

#include <QMessageBox>

#include <memory>

namespace {
QMessageBox *newBox(QWidget *parent)
{
    auto *box =
        new QMessageBox(QMessageBox::NoIcon, applicationTitle, QString(), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    return box;
}
} // namespace

MessageBox::MessageBox(QWidget *parent) : m_parent(parent) {}

void MessageBox::prepare()
{
    if (m_box)
        return;
    m_box = newBox(m_parent);
    m_box->ensurePolished();
    m_box->winId(); // creates the native window now rather than at the first message
}

void MessageBox::show(const QString &prompt)
{
    prepare();
    if (m_box->isVisible()) {
        // Not reached through the window, which takes no input while its box is open; but a
        // second message must not take over the box that is showing the first.
        const std::unique_ptr<QMessageBox> box(newBox(m_parent));
        box->setText(prompt);
        box->exec();
        return;
    }
    m_box->setText(prompt);
    m_box->exec();
    // A hidden box can stay the active window where no window manager hands the activation
    // back (offscreen, kiosk and VNC sessions); the user's next key belongs to the window.
    if (m_parent)
        m_parent->activateWindow();
}
