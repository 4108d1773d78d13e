#pragma once

#include <QString>

namespace tarvena {

// Checks of the requisites a bank or the tax office refuses when they are
// wrong: the check digits of an ИНН, the form of a КПП and a БИК, the control
// key of an account. Values are taken as typed; surrounding blanks are ignored.

// 10 digits (a legal entity) or 12 digits (a person), with their check digits.
bool innValid(const QString& inn);
// 9 characters: four digits, two digits or capital Latin letters, three digits.
bool kppValid(const QString& kpp);
// 9 digits.
bool bikValid(const QString& bik);

// Which account an account number is: a customer's account in a bank, or the
// bank's own (correspondent) account. The control key is computed over other
// digits of the БИК for each.
enum class AccountKind { Customer, Bank };

// 20 digits whose control key (digit 9) agrees with the БИК: the weights
// 7 1 3 over 23 digits, the БИК's last three digits before a customer's
// account, "0" and the БИК's fifth and sixth digits before a bank's account
// and before a customer's account in an institution of the Bank of Russia
// (a БИК ending in 000, 001 or 002). Treasury accounts (beginning with "03")
// are numbered by other rules and pass on their 20 digits alone. A БИК that
// is not 9 digits fails the check.
bool accountValid(const QString& account, const QString& bik, AccountKind kind);

// 20 digits.
bool kbkValid(const QString& kbk);
// 8 or 11 digits.
bool oktmoValid(const QString& oktmo);
// The form of the unique accrual identifier: 20 or 25 digits or capital
// Latin letters, not all zeros; "0" for a payment that has none.
bool uinFormValid(const QString& uin);
// The form, and a code of digits ends in its control digit: the digits before
// it weighted 1 to 10 over and over, the sum taken modulo 11; a remainder of
// 10 is computed again with the weights starting at 3, and a second 10 gives
// 0. The control digit is defined over digits only: a code holding Latin
// letters is checked for its form alone.
bool uinValid(const QString& uin);

} // namespace tarvena
