#include "core/text_parts.h"

namespace tarvena {

int PosOfNth(const QString& text, const QString& separator, int n) {
    if (n <= 0 || separator.isEmpty())
        return -1;
    // Each step looks in what is left after the first character of the
    // previous occurrence, so overlapping occurrences are counted too.
    QString rest = text;
    int offset = 0;
    for (int step = 0; step < n; ++step) {
        const qsizetype found = rest.indexOf(separator);
        if (found < 0)
            return -1; // what is left holds no further occurrence either
        offset += int(found) + 1;
        rest.remove(0, found + 1);
    }
    return offset;
}

QString ExtractPart(const QString& text, const QString& separator, int from, int to) {
    if (from < 0 || to < 0 || (from == 0 && to == 0))
        return {};
    // Index of the first character after the from-th separator (0: the start).
    qsizetype begin = 0;
    if (from > 0) {
        const int pos = PosOfNth(text, separator, from);
        if (pos < 0)
            return {};
        begin = pos - 1 + separator.size();
    }
    if (to == 0)
        return text.mid(begin);
    const int end = PosOfNth(text, separator, to);
    if (end < 0)
        return {};
    const qsizetype length = (end - 1) - begin;
    return length > 0 ? text.mid(begin, length) : QString();
}

} // namespace tarvena
