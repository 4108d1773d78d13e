#pragma once

#include <QString>

namespace tarvena {

// The identification values of one payment order, as held while it is composed.
struct IdentificationValues {
    QString kbk, okato, osnPlat, nalPeriod, nDocument, dataDocument, vidPlat;
};

// Group digit of a payment type ("1" for НС, АВ, ПЛ, ВЗ, ГП; "2" for ПЕ, ПЦ;
// "3" for СА, АШ, ИШ); empty for a blank or unknown type.
QString paymentTypeGroup(const QString& vidPlat);
// kbk with its 14th character replaced by the type's group digit; unchanged
// when the type has no group or the КБК is shorter than 14 characters.
QString kbkForPaymentType(const QString& kbk, const QString& vidPlat);

// The identification line shown in the order dialog, with its exact blanks:
// the standard separators, and the variants the journal's Add and Edit use.
QString identificationLine(const IdentificationValues& v);
QString identificationLineForAdd(const IdentificationValues& v);
QString identificationLineForEdit(const IdentificationValues& v);

// Status code: the first two characters of the status text.
QString statusCode(const QString& statusText);
// The part from the first "(" to the first ")", both included; 20 blanks when
// either is missing.
QString statusAddition(const QString& statusText);

} // namespace tarvena
