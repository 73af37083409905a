#include "messagebox.h"

#include "identity.h"
#include "inputhold.h"
#include "platformsetup.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStyleFactory>

#include <memory>
#include <utility>

namespace {
// The application's style, but for dialog buttons without icons.
class TextOnlyButtons : public QProxyStyle
{
public:
    TextOnlyButtons() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A box whose native window can be made before it is first shown.
class Box : public QMessageBox
{
public:
    explicit Box(QWidget *parent)
        : QMessageBox(QMessageBox::NoIcon, Identity::applicationName.toString(), QString(),
                      QMessageBox::NoButton, parent)
    {
        setTextFormat(Qt::PlainText);
        addOkButton();
    }

    // Its native window now rather than at the first message, made as the system makes a
    // window that shows later.
    void createNativeWindow() { PlatformSetup::createAhead(*this); }

private:
    // OK as text alone. Where the desktop puts icons on dialog buttons (Qt's generic, GNOME and
    // KDE themes), finding the check mark reads the icon theme's whole index: about 0.8 MB and 10
    // to 30 ms, spent at every start by the box built ahead. So the button row makes its button
    // while it asks a style that says no, then takes the application's style back.
    void addOkButton()
    {
        auto *row = findChild<QDialogButtonBox *>();
        if (!row ||
            !row->style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, row)) {
            setStandardButtons(QMessageBox::Ok);
            return;
        }
        TextOnlyButtons textOnly;
        row->setStyle(&textOnly);
        setStandardButtons(QMessageBox::Ok);
        row->setStyle(nullptr);
    }
};
} // namespace

MessageBox::MessageBox(QWidget *parent) : m_parent(parent) {}

void MessageBox::prepare()
{
    if (m_box)
        return;
    auto *box = new Box(m_parent);
    box->ensurePolished();
    box->createNativeWindow(); // now rather than at the first message
    m_box = box;
}

void MessageBox::show(const QString &prompt)
{
    prepare();
    if (m_boxInUse) {
        // Not reached through the window, which takes no input while its box is open or closing;
        // but a second message (a screen reader's action) must not take over the box that is
        // showing the first, or is still closing, which would show nothing.
        const auto box = std::make_unique<Box>(m_parent);
        box->setText(prompt);
        showAndWait(*box);
        return;
    }
    const QPointer<QMessageBox> box = m_box;
    box->setText(prompt);
    m_boxInUse = true;
    showAndWait(*box);
    m_boxInUse = false;
    // A screen reader keeps what it has read of a box: Orca 48 read a second message in a reused
    // box as the first, or not at all. So each message gets a box of its own, built ahead again.
    // The closed box lives until the next one closes, as the screen reader may still ask it.
    if (m_closedBox)
        m_closedBox->deleteLater();
    m_closedBox = box;
    m_box = nullptr;
    prepare();
    // A hidden box can stay the active window where no window manager hands the activation
    // back (offscreen, kiosk and VNC sessions); the user's next key belongs to the window.
    if (m_parent)
        m_parent->activateWindow();
}

void MessageBox::showAndWait(QMessageBox &box)
{
    // From the moment the box has gone until the handler that showed it has returned, the
    // user's input waits.
    bool closed = false;
    const QMetaObject::Connection closing = QObject::connect(&box, &QDialog::finished, [&closed] {
        if (!std::exchange(closed, true))
            InputHold::hold();
    });
    box.exec();
    QObject::disconnect(closing);
    if (closed)
        InputHold::release();
}
