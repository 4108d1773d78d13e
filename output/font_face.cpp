#include "output/font_face.h"

#include "core/error.h"

#include <QFont>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace tarvena {

namespace {

quint16 u16(const QByteArray& t, qsizetype at) {
    return at + 2 <= t.size() ? qFromBigEndian<quint16>(t.constData() + at) : 0;
}
qint16 s16(const QByteArray& t, qsizetype at) {
    return qint16(u16(t, at));
}
quint32 u32(const QByteArray& t, qsizetype at) {
    return at + 4 <= t.size() ? qFromBigEndian<quint32>(t.constData() + at) : 0;
}
void put16(QByteArray& t, qsizetype at, quint16 v) {
    qToBigEndian(v, t.data() + at);
}
void put32(QByteArray& t, qsizetype at, quint32 v) {
    qToBigEndian(v, t.data() + at);
}
void append16(QByteArray& t, quint16 v) {
    char b[2];
    qToBigEndian(v, b);
    t.append(b, 2);
}
void append32(QByteArray& t, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    t.append(b, 4);
}

quint32 tag(const char* name) {
    return quint32(uchar(name[0])) << 24 | quint32(uchar(name[1])) << 16 | quint32(uchar(name[2])) << 8 |
           quint32(uchar(name[3]));
}

quint32 checksum(const QByteArray& data) {
    quint32 sum = 0;
    const qsizetype whole = data.size() / 4 * 4;
    for (qsizetype i = 0; i < whole; i += 4)
        sum += u32(data, i);
    if (whole < data.size()) {
        char last[4] = {0, 0, 0, 0};
        std::copy(data.constData() + whole, data.constData() + data.size(), last);
        sum += qFromBigEndian<quint32>(last);
    }
    return sum;
}

// The Unicode subtable of a cmap table (format 4, the basic plane) filled into map.
bool readCmap(const QByteArray& cmap, std::vector<quint16>& map) {
    const int count = u16(cmap, 2);
    qsizetype best = -1;
    for (int i = 0; i < count; ++i) {
        const quint16 platform = u16(cmap, 4 + i * 8);
        const quint16 encoding = u16(cmap, 6 + i * 8);
        const quint32 offset = u32(cmap, 8 + i * 8);
        if (u16(cmap, offset) != 4)
            continue;
        if ((platform == 3 && encoding == 1) || platform == 0)
            best = offset;
    }
    if (best < 0)
        return false;
    const int segments = u16(cmap, best + 6) / 2;
    const qsizetype ends = best + 14, starts = ends + segments * 2 + 2, deltas = starts + segments * 2,
                    ranges = deltas + segments * 2;
    for (int s = 0; s < segments; ++s) {
        const quint32 end = u16(cmap, ends + s * 2), start = u16(cmap, starts + s * 2);
        const quint16 delta = u16(cmap, deltas + s * 2), range = u16(cmap, ranges + s * 2);
        for (quint32 c = start; c <= end && c < 0xFFFF; ++c) {
            quint16 g = 0;
            if (range == 0) {
                g = quint16(c + delta);
            } else {
                const qsizetype at = ranges + s * 2 + range + (c - start) * 2;
                g = u16(cmap, at);
                if (g != 0)
                    g = quint16(g + delta);
            }
            map[c] = g;
        }
    }
    return true;
}

// The PostScript name (name 6) of a name table; empty when it has none.
QString readPostScriptName(const QByteArray& name) {
    const int count = u16(name, 2);
    const qsizetype strings = u16(name, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype r = 6 + i * 12;
        if (u16(name, r + 6) != 6)
            continue;
        const quint16 platform = u16(name, r), length = u16(name, r + 8), offset = u16(name, r + 10);
        const QByteArray bytes = name.mid(strings + offset, length);
        if (platform == 3 || platform == 0) {
            QString text;
            for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
                text.append(QChar(u16(bytes, k)));
            return text;
        }
        if (platform == 1)
            return QString::fromLatin1(bytes);
    }
    return {};
}

int thousandths(int units, int unitsPerEm) {
    return int(std::lround(units * 1000.0 / unitsPerEm));
}

} // namespace

std::shared_ptr<const FontFace> FontFace::load(const QString& family, bool bold) {
    QFont font(family);
    font.setStyleHint(QFont::Serif);
    font.setBold(bold);
    font.setPixelSize(100);
    auto face = std::shared_ptr<FontFace>(new FontFace);
    face->raw_ = QRawFont::fromFont(font);
    const QRawFont& raw = face->raw_;
    const QString shown = bold ? family + QStringLiteral(" (полужирный)") : family;
    if (!raw.isValid())
        throw Error(QStringLiteral("В системе нет шрифта «%1» для печати документов.").arg(shown));
    const QByteArray head = raw.fontTable("head"), hhea = raw.fontTable("hhea"), maxp = raw.fontTable("maxp"),
                     hmtx = raw.fontTable("hmtx"), cmap = raw.fontTable("cmap"), os2 = raw.fontTable("OS/2");
    face->glyf_ = raw.fontTable("glyf");
    face->loca_ = raw.fontTable("loca");
    const int unitsPerEm = u16(head, 18);
    face->glyphCount_ = u16(maxp, 4);
    face->longLoca_ = s16(head, 50) == 1;
    const qsizetype locaNeeded = qsizetype(face->glyphCount_ + 1) * (face->longLoca_ ? 4 : 2);
    const int metrics = u16(hhea, 34);
    // fsType 2: the font's licence allows no embedding.
    const bool restricted = (u16(os2, 8) & 0x000F) == 0x0002;
    if (head.size() < 54 || hhea.size() < 36 || unitsPerEm == 0 || face->glyphCount_ == 0 ||
        face->glyf_.isEmpty() || face->loca_.size() < locaNeeded || metrics == 0 ||
        hmtx.size() < metrics * 4 || restricted || !readCmap(cmap, face->cmap_))
        throw Error(QStringLiteral("Шрифт «%1» (%2) нельзя встроить в документ PDF: нужен шрифт TrueType.")
                        .arg(shown, raw.familyName()));
    face->head_ = head;
    for (const char* name : {"hhea", "maxp", "cvt ", "fpgm", "prep"}) {
        const QByteArray table = raw.fontTable(name);
        if (!table.isEmpty())
            face->keptTables_.append({tag(name), table});
    }
    face->keptTables_.append({tag("hmtx"), hmtx});

    face->widths_.resize(face->glyphCount_);
    for (int g = 0; g < face->glyphCount_; ++g)
        face->widths_[g] = thousandths(u16(hmtx, qMin(g, metrics - 1) * 4), unitsPerEm);
    face->characters_.assign(face->glyphCount_, 0);
    for (int c = 0xFFFE; c > 0; --c) {
        const quint16 g = face->cmap_[c];
        if (g != 0 && g < face->glyphCount_)
            face->characters_[g] = char16_t(c); // the lowest character of a glyph wins
    }
    face->ascent_ = thousandths(s16(hhea, 4), unitsPerEm);
    face->descent_ = -thousandths(s16(hhea, 6), unitsPerEm);
    face->capHeight_ =
        os2.size() >= 90 && u16(os2, 0) >= 2 ? thousandths(s16(os2, 88), unitsPerEm) : face->ascent_;
    const QByteArray post = raw.fontTable("post");
    face->italicAngle_ = int(std::lround(qint32(u32(post, 4)) / 65536.0));
    for (int i = 0; i < 4; ++i)
        face->bbox_[i] = thousandths(s16(head, 36 + i * 2), unitsPerEm);
    face->bold_ = bold;
    // Serif fonts have the PANOSE family "text and display" with a serif style (2..10).
    face->serif_ = os2.size() < 34 || (uchar(os2.at(32)) != 2 || uchar(os2.at(33)) < 11);
    face->postScriptName_ = readPostScriptName(raw.fontTable("name"));
    if (face->postScriptName_.isEmpty())
        face->postScriptName_ =
            raw.familyName().remove(QLatin1Char(' ')) + (bold ? QStringLiteral("-Bold") : QString());
    return face;
}

QRawFont FontFace::rawFont(qreal pixelSize) const {
    QRawFont raw = raw_;
    raw.setPixelSize(pixelSize);
    return raw;
}

QByteArray FontFace::subset(std::vector<bool> used) const {
    used.resize(glyphCount_, false);
    used[0] = true;
    const auto offset = [&](int g) -> quint32 {
        return longLoca_ ? u32(loca_, g * 4) : quint32(u16(loca_, g * 2)) * 2;
    };
    // A composite glyph is drawn from other glyphs: keep those too.
    std::vector<int> pending;
    for (int g = 0; g < glyphCount_; ++g)
        if (used[g])
            pending.push_back(g);
    while (!pending.empty()) {
        const int g = pending.back();
        pending.pop_back();
        const quint32 start = offset(g), end = offset(g + 1);
        if (end <= start || s16(glyf_, start) >= 0)
            continue;
        qsizetype at = start + 10;
        quint16 flags = 0;
        do {
            flags = u16(glyf_, at);
            const quint16 component = u16(glyf_, at + 2);
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            at += (flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0;
            if (component < glyphCount_ && !used[component]) {
                used[component] = true;
                pending.push_back(component);
            }
        } while ((flags & 0x0020) && at < qsizetype(end));
    }

    QByteArray glyf, loca;
    loca.reserve((glyphCount_ + 1) * 4);
    for (int g = 0; g < glyphCount_; ++g) {
        append32(loca, quint32(glyf.size()));
        const quint32 start = offset(g), end = offset(g + 1);
        if (!used[g] || end <= start || end > quint32(glyf_.size()))
            continue;
        glyf.append(glyf_.constData() + start, end - start);
        while (glyf.size() % 4)
            glyf.append('\0');
    }
    append32(loca, quint32(glyf.size()));
    QByteArray head = head_;
    put32(head, 8, 0);  // checkSumAdjustment, set below
    put16(head, 50, 1); // long offsets in loca

    QList<QPair<quint32, QByteArray>> tables = keptTables_;
    tables.append({tag("head"), head});
    tables.append({tag("glyf"), glyf});
    tables.append({tag("loca"), loca});
    std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const int count = int(tables.size());
    int power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    QByteArray font;
    append32(font, 0x00010000);
    append16(font, quint16(count));
    append16(font, quint16(power * 16));
    append16(font, quint16(log2));
    append16(font, quint16(count * 16 - power * 16));
    quint32 at = 12 + 16 * count;
    for (const auto& [name, data] : tables) {
        append32(font, name);
        append32(font, checksum(data));
        append32(font, at);
        append32(font, quint32(data.size()));
        at += (quint32(data.size()) + 3) & ~3u;
    }
    qsizetype headAt = -1;
    for (const auto& [name, data] : tables) {
        if (name == tag("head"))
            headAt = font.size();
        font.append(data);
        while (font.size() % 4)
            font.append('\0');
    }
    put32(font, headAt + 8, 0xB1B0AFBAu - checksum(font));
    return font;
}

} // namespace tarvena
