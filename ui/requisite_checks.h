#pragma once

#include "core/bank_checks.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <utility>

class QWidget;

namespace tarvena {

class UserPort;

// The requisites a bank refuses when they are wrong (ИНН, КПП, БИК, an account
// with its bank's БИК, КБК), each given with the name the message calls it by
// and the field the bookkeeper goes to. A value left empty is not checked:
// whether a field may stay empty is the close check's business. The reference
// dialogs and the order dialog collect their values here, so that the lines
// read the same everywhere.
class RequisiteChecks {
public:
    void inn(QWidget* field, const QString& name, const QString& value);
    void kpp(QWidget* field, const QString& name, const QString& value);
    void bik(QWidget* field, const QString& name, const QString& value);
    // The account's control key is checked only with a БИК of 9 digits: a
    // БИК that is not is a problem of the БИК, reported where it is typed.
    void account(QWidget* field, const QString& name, const QString& account, const QString& bik,
                 AccountKind kind);
    void kbk(QWidget* field, const QString& name, const QString& value);
    // Field 22: "0" and a code whose control digit agrees are silent.
    void uin(QWidget* field, const QString& name, const QString& value);
    // A problem another source finds (the directory of БИК), in the same form.
    void problem(QWidget* field, const QString& name, const QString& value, const QString& text) {
        add(field, name, value, text);
    }

    bool isEmpty() const { return problems_.isEmpty(); }
    // One line per problem, in the order the values were given.
    QStringList lines() const;
    // The field of the first problem; null when there is none.
    QWidget* firstField() const;

private:
    void add(QWidget* field, const QString& name, const QString& value, const QString& problem);

    QList<std::pair<QString, QPointer<QWidget>>> problems_;
};

// The text of the warning: a heading, an empty line, the lines, an empty
// line and the question whether to save anyway.
QString requisiteWarning(const QStringList& lines);

// With no problem: true at once. Otherwise shows the one warning through the
// port (Yes saves anyway, No goes back; No is the default, so that Enter
// pressed on without reading stores nothing wrong): true for Yes; for No
// false, and the focus goes to the first field named, its frame shown, as
// after a close check.
bool confirmRequisites(UserPort& port, QWidget* dialog, const RequisiteChecks& checks);

} // namespace tarvena
