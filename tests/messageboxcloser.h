#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// Watches for modal message boxes while a test drives the window, records each one and closes
// it with its OK button, so that no box is ever left open.
class MessageBoxCloser : public QObject
{
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        int buttonCount;
        bool okButton;
        bool modal;
    };

    MessageBoxCloser()
    {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxCloser::closeOpenBox);
        m_timer.start();
    }

    QStringList texts() const
    {
        QStringList list;
        for (const Box &box : boxes)
            list.append(box.text);
        return list;
    }

    QList<Box> boxes;

private:
    void closeOpenBox()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        boxes.append({box->windowTitle(), box->text(), box->icon(), int(box->buttons().size()),
                      box->button(QMessageBox::Ok) != nullptr, box->isModal()});
        box->button(QMessageBox::Ok)->click();
    }

    QTimer m_timer;
};
