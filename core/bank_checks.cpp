#include "core/bank_checks.h"

#include <array>

namespace tarvena {

namespace {

bool allDigits(const QString& text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool latinCapitalOrDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
}

int digit(QChar c) {
    return c.unicode() - u'0';
}

// The ИНН check digit over the first weights.size() digits.
template <std::size_t N> int innCheckDigit(const QString& inn, const std::array<int, N>& weights) {
    int sum = 0;
    for (std::size_t i = 0; i < N; ++i)
        sum += weights[i] * digit(inn[static_cast<qsizetype>(i)]);
    return sum % 11 % 10;
}

} // namespace

bool innValid(const QString& value) {
    const QString inn = value.trimmed();
    if (!allDigits(inn))
        return false;
    if (inn.size() == 10) {
        static constexpr std::array<int, 9> weights{2, 4, 10, 3, 5, 9, 4, 6, 8};
        return innCheckDigit(inn, weights) == digit(inn[9]);
    }
    if (inn.size() == 12) {
        static constexpr std::array<int, 10> first{7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
        static constexpr std::array<int, 11> second{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
        return innCheckDigit(inn, first) == digit(inn[10]) && innCheckDigit(inn, second) == digit(inn[11]);
    }
    return false;
}

bool kppValid(const QString& value) {
    const QString kpp = value.trimmed();
    if (kpp.size() != 9)
        return false;
    return allDigits(kpp.left(4)) && latinCapitalOrDigit(kpp[4]) && latinCapitalOrDigit(kpp[5]) &&
           allDigits(kpp.mid(6));
}

bool bikValid(const QString& value) {
    const QString bik = value.trimmed();
    return bik.size() == 9 && allDigits(bik);
}

bool accountValid(const QString& accountValue, const QString& bikValue, AccountKind kind) {
    const QString account = accountValue.trimmed();
    const QString bik = bikValue.trimmed();
    if (account.size() != 20 || !allDigits(account))
        return false;
    if (account.startsWith(QLatin1String("03")))
        return true;
    if (!bikValid(bik))
        return false;
    const QString tail = bik.right(3);
    const bool bankOfRussia =
        tail == QLatin1String("000") || tail == QLatin1String("001") || tail == QLatin1String("002");
    const QString prefix =
        (kind == AccountKind::Bank || bankOfRussia) ? QLatin1String("0") + bik.mid(4, 2) : tail;
    const QString digits = prefix + account;
    static constexpr std::array<int, 3> weights{7, 1, 3};
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += digit(digits[i]) * weights[static_cast<std::size_t>(i % 3)] % 10;
    return sum % 10 == 0;
}

bool kbkValid(const QString& value) {
    const QString kbk = value.trimmed();
    return kbk.size() == 20 && allDigits(kbk);
}

bool oktmoValid(const QString& value) {
    const QString oktmo = value.trimmed();
    return (oktmo.size() == 8 || oktmo.size() == 11) && allDigits(oktmo);
}

bool uinFormValid(const QString& value) {
    const QString uin = value.trimmed();
    if (uin == QLatin1String("0"))
        return true;
    if (uin.size() != 20 && uin.size() != 25)
        return false;
    bool nonZero = false;
    for (QChar c : uin) {
        if (!latinCapitalOrDigit(c))
            return false;
        nonZero = nonZero || c != u'0';
    }
    return nonZero;
}

namespace {

// The remainder of the weighted sum of the digits before the last one, the
// weights running from first to 10 and again from 1.
int uinRemainder(const QString& uin, int first) {
    int sum = 0;
    for (qsizetype i = 0; i + 1 < uin.size(); ++i)
        sum += digit(uin[i]) * static_cast<int>((first - 1 + i) % 10 + 1);
    return sum % 11;
}

} // namespace

bool uinValid(const QString& value) {
    if (!uinFormValid(value))
        return false;
    const QString uin = value.trimmed();
    if (uin == QLatin1String("0") || !allDigits(uin))
        return true;
    int control = uinRemainder(uin, 1);
    if (control == 10)
        control = uinRemainder(uin, 3);
    if (control == 10)
        control = 0;
    return control == digit(uin.back());
}

} // namespace tarvena
