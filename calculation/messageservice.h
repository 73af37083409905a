#pragma once

#include <QString>
#include <QStringView>

// What the handlers need to tell the user something: a modal message titled with the
// application title, and a message about a field that then puts the user back into that field.
class MessageService
{
public:
    virtual ~MessageService() = default;

    virtual void showMessage(const QString &prompt) = 0;
    virtual void showCorrection(const QString &prompt, QStringView field) = 0;
};
