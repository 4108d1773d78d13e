#include "core/amount_text.h"

#include "core/formats.h"

#include <array>

namespace tarvena {

namespace {

const QChar kBlank = QLatin1Char(' ');
const QChar kPoint = QLatin1Char('.');

// Number words; each carries its leading space, words are simply concatenated.
const std::array<const char*, 10> kHundreds = {"",           " сто",      " двести",   " триста",
                                               " четыреста", " пятьсот",  " шестьсот", " семьсот",
                                               " восемьсот", " девятьсот"};
const std::array<const char*, 10> kTeens = {" десять",       " одиннадцать", " двенадцать",  " тринадцать",
                                            " четырнадцать", " пятнадцать",  " шестнадцать", " семнадцать",
                                            " восемнадцать", " девятнадцать"};
const std::array<const char*, 10> kTens = {"",
                                           "",
                                           " двадцать",
                                           " тридцать",
                                           " сорок",
                                           " пятьдесят",
                                           " шестьдесят",
                                           " семьдесят",
                                           " восемьдесят",
                                           " девяносто"};
// Units of the thousands group (feminine) and of every other group.
const std::array<const char*, 10> kUnitsFeminine = {"",      " одна",  " две",  " три",    " четыре",
                                                    " пять", " шесть", " семь", " восемь", " девять"};
const std::array<const char*, 10> kUnits = {"",      " один",  " два",  " три",    " четыре",
                                            " пять", " шесть", " семь", " восемь", " девять"};

struct Forms {
    const char* one;
    const char* few;
    const char* many;
};
// Group 0 (roubles) to group 4 (trillions).
const std::array<Forms, 5> kGroupWords = {{{" рубль", " рубля", " рублей"},
                                           {" тысяча", " тысячи", " тысяч"},
                                           {" миллион", " миллиона", " миллионов"},
                                           {" миллиард", " миллиарда", " миллиардов"},
                                           {" триллион", " триллиона", " триллионов"}}};
const Forms kKopeckWords = {"копейка", "копейки", "копеек"};

// A digit position of a group; -1 where the highest group is short.
constexpr int kAbsent = -1;

const char* formFor(const Forms& forms, int tens, int units) {
    if (tens == 1)
        return forms.many;
    if (units == 1)
        return forms.one;
    if (units >= 2 && units <= 4)
        return forms.few;
    return forms.many;
}

const char* kopeckWord(int kopecks) {
    if (kopecks >= 11 && kopecks <= 14)
        return kKopeckWords.many;
    return formFor(kKopeckWords, kAbsent, kopecks % 10);
}

int digitAt(const QString& digits, qsizetype index) {
    return index < 0 ? kAbsent : digits.at(index).unicode() - '0';
}

} // namespace

QString NormalizeSumma(const QString& maskedText) {
    const QString trimmed = maskedText.trimmed();
    QString s = trimmed;
    s.remove(kBlank);
    // Nothing typed: the bare mask (or, from a caller without the mask, nothing).
    if (trimmed == QLatin1String(".") || s.isEmpty())
        return QStringLiteral("0.00");
    // A text without the point (a whole amount put in from elsewhere) reads as
    // the integer part.
    qsizetype point = s.indexOf(kPoint);
    if (point < 0) {
        s += kPoint;
        point = s.size() - 1;
    }
    if (point == 0) {
        s.prepend(QLatin1Char('0'));
        ++point;
    }
    const qsizetype after = s.size() - point - 1;
    if (after == 0)
        s += QStringLiteral("00");
    else if (after == 1)
        s += QLatin1Char('0');
    return s.rightJustified(15, kBlank);
}

QString AmountInWords(qint64 kopecks) {
    // No entry admits a sign; a negative amount is written by its size.
    const quint64 size = kopecks < 0 ? quint64(-(kopecks + 1)) + 1 : quint64(kopecks);
    // The integer digits and exactly two kopeck digits, as the shortest text
    // form padded after its point gives them, but exact for every amount.
    const QString digits = QString::number(size / 100);
    const int kopeckNumber = int(size % 100);
    const qsizetype groupCount = (digits.size() + 2) / 3;
    if (groupCount > qsizetype(kGroupWords.size()))
        return {}; // beyond trillions there are no words; no field holds such an amount

    QString words;
    int roubleTens = kAbsent;
    int roubleUnits = kAbsent;
    for (qsizetype group = groupCount - 1; group >= 0; --group) {
        // Index of the group's units digit; hundreds and tens stand before it.
        const qsizetype unitsIndex = digits.size() - 1 - 3 * group;
        const int hundreds = digitAt(digits, unitsIndex - 2);
        const int tens = digitAt(digits, unitsIndex - 1);
        const int units = digitAt(digits, unitsIndex);
        if (hundreds > 0)
            words += QString::fromUtf8(kHundreds[hundreds]);
        if (tens == 1) {
            words += QString::fromUtf8(kTeens[units]);
        } else {
            if (tens > 0)
                words += QString::fromUtf8(kTens[tens]);
            if (units > 0)
                words += QString::fromUtf8(group == 1 ? kUnitsFeminine[units] : kUnits[units]);
        }
        if (group == 0) {
            roubleTens = tens;
            roubleUnits = units;
        } else if (hundreds != 0 || tens != 0 || units != 0) {
            // An absent digit counts as not 0: only a group of three zeros is silent.
            words += QString::fromUtf8(formFor(kGroupWords[group], tens, units));
        }
    }
    if (size < 100)
        words += QStringLiteral("Ноль");
    words += QString::fromUtf8(formFor(kGroupWords[0], roubleTens, roubleUnits));
    if (kopeckNumber == 0)
        return words; // a whole amount has no kopeck part
    const QString kopeckText = QString::number(kopeckNumber).rightJustified(2, QLatin1Char('0'));
    return words + kBlank + kopeckText + kBlank + QString::fromUtf8(kopeckWord(kopeckNumber));
}

QString AmountInFigures(const QString& amountText) {
    const QString s = amountText.trimmed();
    const qsizetype point = s.indexOf(kPoint);
    if (point < 0)
        return s + QLatin1Char('=');
    // Exactly two kopeck digits: a missing one is a trailing zero, further ones are dropped.
    return s.left(point) + QLatin1Char('-') + s.mid(point + 1, 2).leftJustified(2, QLatin1Char('0'));
}

} // namespace tarvena
