#include "ui/requisite_checks.h"

#include "ui/user_port.h"

#include <QWidget>

namespace tarvena {

namespace {

bool digitsOnly(const QString& text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return !text.isEmpty();
}

} // namespace

void RequisiteChecks::add(QWidget* field, const QString& name, const QString& value, const QString& problem) {
    problems_.append({QStringLiteral("- %1 %2: %3").arg(name, value, problem), field});
}

void RequisiteChecks::inn(QWidget* field, const QString& name, const QString& value) {
    const QString inn = value.trimmed();
    if (inn.isEmpty() || innValid(inn))
        return;
    if (digitsOnly(inn) && (inn.size() == 10 || inn.size() == 12))
        add(field, name, inn, QStringLiteral("НЕВЕРНОЕ КОНТРОЛЬНОЕ ЧИСЛО"));
    else
        add(field, name, inn, QStringLiteral("ДОЛЖЕН СОСТОЯТЬ ИЗ 10 ИЛИ 12 ЦИФР"));
}

void RequisiteChecks::kpp(QWidget* field, const QString& name, const QString& value) {
    const QString kpp = value.trimmed();
    if (kpp.isEmpty() || kppValid(kpp))
        return;
    add(field, name, kpp,
        QStringLiteral("ДОЛЖЕН СОСТОЯТЬ ИЗ 4 ЦИФР, 2 ЦИФР ИЛИ ЗАГЛАВНЫХ ЛАТИНСКИХ БУКВ И 3 ЦИФР"));
}

void RequisiteChecks::bik(QWidget* field, const QString& name, const QString& value) {
    const QString bik = value.trimmed();
    if (bik.isEmpty() || bikValid(bik))
        return;
    add(field, name, bik, QStringLiteral("ДОЛЖЕН СОСТОЯТЬ ИЗ 9 ЦИФР"));
}

void RequisiteChecks::account(QWidget* field, const QString& name, const QString& accountValue,
                              const QString& bikValue, AccountKind kind) {
    const QString account = accountValue.trimmed();
    const QString bik = bikValue.trimmed();
    if (account.isEmpty())
        return;
    if (account.size() != 20 || !digitsOnly(account)) {
        add(field, name, account, QStringLiteral("ДОЛЖЕН СОСТОЯТЬ ИЗ 20 ЦИФР"));
        return;
    }
    if (bikValid(bik) && !accountValid(account, bik, kind))
        add(field, name, account, QStringLiteral("НЕВЕРНЫЙ КОНТРОЛЬНЫЙ КЛЮЧ ПРИ БИК %1").arg(bik));
}

void RequisiteChecks::kbk(QWidget* field, const QString& name, const QString& value) {
    const QString kbk = value.trimmed();
    if (kbk.isEmpty() || kbkValid(kbk))
        return;
    add(field, name, kbk, QStringLiteral("ДОЛЖЕН СОСТОЯТЬ ИЗ 20 ЦИФР"));
}

void RequisiteChecks::uin(QWidget* field, const QString& name, const QString& value) {
    const QString uin = value.trimmed();
    if (uin.isEmpty() || uinValid(uin))
        return;
    if (uinFormValid(uin))
        add(field, name, uin, QStringLiteral("НЕВЕРНЫЙ КОНТРОЛЬНЫЙ РАЗРЯД"));
    else
        add(field, name, uin,
            QStringLiteral("ДОЛЖЕН СОСТОЯТЬ ИЗ 20 ИЛИ 25 ЦИФР ИЛИ ЗАГЛАВНЫХ ЛАТИНСКИХ БУКВ"));
}

QStringList RequisiteChecks::lines() const {
    QStringList result;
    for (const auto& [line, field] : problems_)
        result.append(line);
    return result;
}

QWidget* RequisiteChecks::firstField() const {
    return problems_.isEmpty() ? nullptr : problems_.first().second.data();
}

QString requisiteWarning(const QStringList& lines) {
    return QStringLiteral("БАНК МОЖЕТ НЕ ПРИНЯТЬ ПЛАТЕЖ С ЭТИМИ РЕКВИЗИТАМИ:\n\n") +
           lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nСОХРАНИТЬ ВСЕ РАВНО?");
}

bool confirmRequisites(UserPort& port, QWidget* dialog, const RequisiteChecks& checks) {
    if (checks.isEmpty())
        return true;
    // No is the default: Enter pressed twice by habit goes back to the
    // field instead of storing a requisite the bank refuses.
    if (port.message(requisiteWarning(checks.lines()), MsgIcon::Warning, MsgButton::Yes | MsgButton::No,
                     MsgButton::No) == MsgButton::Yes)
        return true;
    if (QWidget* field = checks.firstField()) {
        if (dialog)
            dialog->setAttribute(Qt::WA_KeyboardFocusChange);
        field->setFocus(Qt::ShortcutFocusReason);
    }
    return false;
}

} // namespace tarvena
