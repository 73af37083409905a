#pragma once

#include <QLocale>
#include <QStringView>

class FieldAccess;
class MessageService;

// The window's event handlers. They keep no state: each reads the fields it needs when it needs
// them, and either sets PR or shows a message.
class Handlers
{
public:
    Handlers(FieldAccess &fields, MessageService &messages, const QLocale &locale);

    void berechnenClick() const;
    // The change notification of KG, L, VOL, time or PR.
    void change(QStringView field) const;
    void ratClick() const;
    void picture1Click() const;

private:
    FieldAccess &m_fields;
    MessageService &m_messages;
    QLocale m_locale;
};
