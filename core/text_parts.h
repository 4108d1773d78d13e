#pragma once

#include <QString>

namespace tarvena {

// 1-based position of the n-th occurrence of separator in text; -1 when there
// are fewer than n occurrences or n is 0 or less.
int PosOfNth(const QString& text, const QString& separator, int n);

// The part of text between the from-th and the to-th separator (from 0: from
// the start; to 0: to the end; both 0: empty). Empty whenever a separator it
// needs is missing.
QString ExtractPart(const QString& text, const QString& separator, int from, int to);

} // namespace tarvena
