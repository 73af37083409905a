#include "messagebox.h"

#include "identity.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QVariant>
#include <QWindow>

#include <memory>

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

    // create(), as showing the box does, and not winId(): winId() would mark the box a native
    // widget, and Qt would then give every control of the parent window a native window too.
    // Made without taking the activation from the window, which Qt's web platform otherwise
    // hands to every window it makes: the keys the user types meanwhile would go to the hidden
    // box. Shown, the box is activated as any box is.
    void createNativeWindow()
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        create();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        // The window takes the attribute as a property, which some platforms read when it shows.
        windowHandle()->setProperty("_q_showWithoutActivating", QVariant());
    }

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
    if (m_box->isVisible()) {
        // Not reached through the window, which takes no input while its box is open; but a
        // second message must not take over the box that is showing the first.
        const auto box = std::make_unique<Box>(m_parent);
        box->setText(prompt);
        box->exec();
        return;
    }
    m_box->setText(prompt);
    m_box->exec();
    // A screen reader keeps what it has read of a box: Orca 48 read a second message in a reused
    // box as the first, or not at all. So each message gets a box of its own, built ahead again.
    // The closed box lives until the next one closes, as the screen reader may still ask it.
    if (m_closedBox)
        m_closedBox->deleteLater();
    m_closedBox = m_box;
    m_box = nullptr;
    prepare();
    // A hidden box can stay the active window where no window manager hands the activation
    // back (offscreen, kiosk and VNC sessions); the user's next key belongs to the window.
    if (m_parent)
        m_parent->activateWindow();
}
