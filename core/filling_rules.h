#pragma once

#include <QString>

namespace tarvena {

// The rules by which the tax fields of a new or edited order are filled,
// printed and exported; a setting of the database, so that every copy of the
// program on it follows the same rules.
//  - Program: the program's own rules, as every database has had them: field
//    105 the ОКАТО, field 110 the payment type, no field 22.
//  - Current: the rules banks and the tax office apply today: field 105 the
//    ОКТМО, field 22 the УИН or "0", field 110 empty, and the single tax
//    payment (ЕНП) to the Treasury.
enum class FillingRules { Program, Current };

// The captions the setting's dialog and the status bar show.
QString fillingRulesCaption(FillingRules rules);
// The stored text of the setting and back; an unknown or missing text is the default.
QString fillingRulesText(FillingRules rules);
FillingRules fillingRulesFromText(const QString& text);

// The single tax payment: the status, the КБК and the "0" of fields 105-109
// it fills, and the Treasury's details proposed as its recipient.
namespace enp {
inline constexpr char kStatus[] = "01";
inline constexpr char kKbk[] = "18201061201010000510";
inline constexpr char kZero[] = "0";
inline constexpr char kRecipientName[] = "Казначейство России (ФНС России)";
inline constexpr char kRecipientInn[] = "7727406020";
inline constexpr char kRecipientKpp[] = "770801001";
inline constexpr char kRecipientAccount[] = "03100643000000018500";
inline constexpr char kBankName[] = "ОКЦ № 7 ГУ Банка России по ЦФО//УФК по Тульской области, г Тула";
// The bank's short name (the full one is longer than the book's 50 characters) and its address.
inline constexpr char kBankShortName[] = "ОКЦ № 7//УФК по Тульской области";
inline constexpr char kBankAddress[] = "г Тула";
inline constexpr char kBankBik[] = "017003983";
inline constexpr char kBankAccount[] = "40102810445370000059";
} // namespace enp

// Whether a КБК is the single tax payment's (surrounding blanks ignored).
bool isEnpKbk(const QString& kbk);

// The amount in words as the printed field 6 shows it under today's rules:
// its first letter a capital, the rest as it is.
QString capitalizedWords(const QString& words);

} // namespace tarvena
