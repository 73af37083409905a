#pragma once

#include "fieldaccess.h"
#include "fields.h"
#include "messageservice.h"

#include <QHash>
#include <QStringList>

#include <functional>

// The handlers' view of the window as a table of five texts, recording every operation in one
// log so that tests can check what happened and in which order.
class FakeWindow : public FieldAccess, public MessageService
{
public:
    QString text(QStringView field) const override
    {
        log.append(QStringLiteral("read ") + field.toString());
        return texts.value(field.toString());
    }

    void setText(QStringView field, const QString &text) override
    {
        log.append(QStringLiteral("set ") + field.toString() + QStringLiteral(" = ") + text);
        texts.insert(field.toString(), text);
        if (onChange)
            onChange(field); // nested, as the window's change notification
        log.append(QStringLiteral("set returns"));
    }

    void showMessage(const QString &prompt) override
    {
        log.append(QStringLiteral("message ") + prompt);
        messages.append(prompt);
        if (onMessage)
            onMessage();
    }

    void showCorrection(const QString &prompt, QStringView field) override
    {
        showMessage(prompt);
        log.append(QStringLiteral("focus ") + field.toString());
    }

    QHash<QString, QString> texts = emptyFields();
    mutable QStringList log;
    QStringList messages;
    std::function<void(QStringView)> onChange;
    std::function<void()> onMessage;

private:
    static QHash<QString, QString> emptyFields()
    {
        QHash<QString, QString> fields;
        for (const FieldCaption &entry : fieldCaptions)
            fields.insert(entry.field.toString(), QString());
        return fields;
    }
};
