#include "accessibility.h"

#include "dividingline.h"
#include "form1.h"
#include "picturebox.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// The picture: an image that a screen reader can press, as a mouse click does.
class AccessiblePicture : public QAccessibleWidget
{
public:
    explicit AccessiblePicture(PictureBox *picture)
        : QAccessibleWidget(picture, QAccessible::Graphic)
    {}

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << pressAction();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        // Queued, as Qt presses a button: the picture's message is modal, and the screen
        // reader's call must return before it, not when the user has closed it.
        QMetaObject::invokeMethod(static_cast<PictureBox *>(widget()), &PictureBox::click,
                                  Qt::QueuedConnection);
    }
};

// Qt asks with each class name of the object, the most derived first.
QAccessibleInterface *interfaceFor(const QString &className, QObject *object)
{
    if (className == QLatin1String("Form1"))
        return new QAccessibleWidget(static_cast<Form1 *>(object), QAccessible::Window);
    if (className == QLatin1String("PictureBox"))
        return new AccessiblePicture(static_cast<PictureBox *>(object));
    if (className == QLatin1String("DividingLine"))
        return new QAccessibleWidget(static_cast<DividingLine *>(object), QAccessible::Separator);
    return nullptr;
}

} // namespace

void installAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(interfaceFor);
        return true;
    }();
    Q_UNUSED(installed);
}
