#pragma once

#include <QString>
#include <QStringView>

// The two operations the handlers have on the window's fields, by control name. Setting a
// text raises the field's change notification before it returns, also for an unchanged text.
class FieldAccess
{
public:
    virtual ~FieldAccess() = default;

    virtual QString text(QStringView field) const = 0;
    virtual void setText(QStringView field, const QString &text) = 0;
};
