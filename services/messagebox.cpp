#include "messagebox.h"

#include <QMessageBox>

void showMessageBox(QWidget *parent, const QString &prompt)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle, prompt, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
