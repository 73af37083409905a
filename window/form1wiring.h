#pragma once

#include "fieldaccess.h"
#include "handlers.h"
#include "messagebox.h"
#include "messageservice.h"

#include <QObject>

class Form1;

// Connects the window's events to the handlers, and serves the handlers' two field operations
// and their messages on the real window.
class Form1Wiring : public QObject, public FieldAccess, public MessageService
{
    Q_OBJECT

public:
    Form1Wiring(Form1 &form, const QLocale &locale);

    QString text(QStringView field) const override;
    void setText(QStringView field, const QString &text) override;
    void showMessage(const QString &prompt) override;
    void showCorrection(const QString &prompt, QStringView field) override;

private:
    Form1 &m_form;
    MessageBox m_messageBox;
    Handlers m_handlers;
};
