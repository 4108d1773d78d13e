#include "output/document_engine.h"

#include "core/error.h"
#include "core/printable_characters.h"
#include "output/font_face.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarvena {

namespace {

const char* const kValueFamily = "Liberation Serif";
constexpr qreal kPointStep = 0.5;
constexpr qreal kMmPerPoint = 25.4 / 72.0;

// The attributes that leave a template simple. A name belongs here only when splitTemplate takes
// it into account or the drawing looks the same without it; any other attribute without a prefix
// clears simple.
const QLatin1String kAttribute[] = {QLatin1String("x"),
                                    QLatin1String("y"),
                                    QLatin1String("x1"),
                                    QLatin1String("y1"),
                                    QLatin1String("x2"),
                                    QLatin1String("y2"),
                                    QLatin1String("width"),
                                    QLatin1String("height"),
                                    QLatin1String("fill"),
                                    QLatin1String("stroke"),
                                    QLatin1String("stroke-width"),
                                    QLatin1String("stroke-linecap"),
                                    QLatin1String("id"),
                                    QLatin1String("class"),
                                    QLatin1String("font-family"),
                                    QLatin1String("font-size"),
                                    QLatin1String("font-weight"),
                                    QLatin1String("text-anchor"),
                                    QLatin1String("version"),
                                    QLatin1String("baseProfile"),
                                    QLatin1String("viewBox"),
                                    QLatin1String("xml:space")};

// The parts of a template: the drawing without its <text> elements, the
// captions, the alignment hints of the field rectangles ("hcenter" in the
// class attribute centres a value horizontally, "vcenter" vertically,
// "vbottom" sets it on the rectangle's bottom edge), the rectangles of codes
// (class "code"), and its lines and rectangles when that is all it draws.
struct TemplateParts {
    QByteArray drawing;
    QList<Document::Caption> captions;
    QHash<QString, Qt::Alignment> alignments;
    QSet<QString> codes;
    std::vector<PageDrawing::Shape> shapes;
    bool simple = true; // shapes hold the whole drawing
    bool valid = false;
};

// A colour of the template: "none" (colour left empty), #rgb, #rrggbb or
// black; false when the engine does not draw it itself.
bool paint(const QString& value, std::optional<QRgb>& colour) {
    if (value == QLatin1String("none")) {
        colour.reset();
        return true;
    }
    if (value == QLatin1String("black")) {
        colour = 0xFF000000;
        return true;
    }
    // QColor::fromString reads longer forms as well, such as #aarrggbb, so the length is tested
    // first. "#f00" gives 0xFFFF0000. When the result is false the colour is left as inherited.
    if (value.startsWith(QLatin1Char('#')) && (value.size() == 4 || value.size() == 7)) {
        const QColor parsed = QColor::fromString(value);
        if (parsed.isValid()) {
            colour = parsed.rgba();
            return true;
        }
    }
    return false;
}

TemplateParts splitTemplate(const QByteArray& svg) {
    struct Inherited {
        QString family = QString::fromLatin1(kValueFamily);
        qreal sizeMm = 3;
        bool bold = false;
        QString anchor = QStringLiteral("start");
        std::optional<QRgb> fill = 0xFF000000;
        std::optional<QRgb> stroke;
        qreal strokeWidth = 1;
        int cap = 0;
    };
    TemplateParts parts;
    QXmlStreamReader xml(svg);
    QXmlStreamWriter writer(&parts.drawing);
    QList<Inherited> stack{Inherited()};
    int textDepth = 0;
    Document::Caption caption;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes a = xml.attributes();
            Inherited style = stack.last();
            if (a.hasAttribute(QLatin1String("font-family")))
                style.family = a.value(QLatin1String("font-family")).toString();
            if (a.hasAttribute(QLatin1String("font-size")))
                style.sizeMm = a.value(QLatin1String("font-size")).toDouble();
            if (a.hasAttribute(QLatin1String("font-weight")))
                style.bold = a.value(QLatin1String("font-weight")) == QLatin1String("bold");
            if (a.hasAttribute(QLatin1String("text-anchor")))
                style.anchor = a.value(QLatin1String("text-anchor")).toString();
            for (const auto& [name, colour] : {std::pair{QLatin1String("fill"), &style.fill},
                                               std::pair{QLatin1String("stroke"), &style.stroke}})
                if (a.hasAttribute(name) && !paint(a.value(name).toString().trimmed(), *colour))
                    parts.simple = false;
            if (a.hasAttribute(QLatin1String("stroke-width"))) {
                bool ok = false;
                style.strokeWidth = a.value(QLatin1String("stroke-width")).toDouble(&ok);
                parts.simple = parts.simple && ok;
            }
            if (a.hasAttribute(QLatin1String("stroke-linecap"))) {
                const auto cap = a.value(QLatin1String("stroke-linecap"));
                style.cap = cap == QLatin1String("round") ? 1 : cap == QLatin1String("square") ? 2 : 0;
            }
            for (const QXmlStreamAttribute& attribute : a)
                if (attribute.namespaceUri().isEmpty() && attribute.prefix().isEmpty() &&
                    std::find(std::begin(kAttribute), std::end(kAttribute), attribute.name()) ==
                        std::end(kAttribute))
                    parts.simple = false; // transform, style, opacity, dashes...
            stack.append(style);
            if (textDepth > 0 || xml.name() == QLatin1String("text")) {
                if (textDepth++ == 0)
                    caption = {QPointF(a.value(QLatin1String("x")).toDouble(),
                                       a.value(QLatin1String("y")).toDouble()),
                               style.sizeMm,
                               style.bold,
                               style.anchor,
                               style.family,
                               QString()};
                else if (xml.name() != QLatin1String("tspan") || a.hasAttribute(QLatin1String("x")) ||
                         a.hasAttribute(QLatin1String("y")))
                    parts.simple = false;
                continue;
            }
            const auto number = [&](const char* name) { return a.value(QLatin1String(name)).toDouble(); };
            const auto name = xml.name();
            if (name == QLatin1String("svg")) {
                const QStringList box = a.value(QLatin1String("viewBox")).toString().simplified().split(' ');
                parts.simple = parts.simple && box == QStringList{"0", "0", "210", "297"};
            } else if (name == QLatin1String("line") || name == QLatin1String("rect")) {
                PageDrawing::Shape shape;
                shape.rect = name == QLatin1String("rect");
                shape.a =
                    shape.rect ? QPointF(number("x"), number("y")) : QPointF(number("x1"), number("y1"));
                shape.b = shape.rect ? shape.a + QPointF(number("width"), number("height"))
                                     : QPointF(number("x2"), number("y2"));
                shape.width = style.strokeWidth;
                shape.cap = style.cap;
                shape.stroked = style.stroke.has_value() && style.strokeWidth > 0;
                shape.stroke = style.stroke.value_or(0);
                shape.filled = shape.rect && style.fill.has_value();
                shape.fill = style.fill.value_or(0);
                if (shape.stroked || shape.filled)
                    parts.shapes.push_back(shape);
            } else if (name != QLatin1String("g") && name != QLatin1String("title") &&
                       name != QLatin1String("desc") && name != QLatin1String("metadata")) {
                parts.simple = false;
            }
            if (name == QLatin1String("rect") && a.hasAttribute(QLatin1String("id"))) {
                const QStringList classes =
                    a.value(QLatin1String("class")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                Qt::Alignment alignment =
                    classes.contains(QLatin1String("hcenter")) ? Qt::AlignHCenter : Qt::AlignLeft;
                if (classes.contains(QLatin1String("vcenter")))
                    alignment |= Qt::AlignVCenter;
                else if (classes.contains(QLatin1String("vbottom")))
                    alignment |= Qt::AlignBottom;
                else
                    alignment |= Qt::AlignTop;
                parts.alignments.insert(a.value(QLatin1String("id")).toString(), alignment);
                if (classes.contains(QLatin1String("code")))
                    parts.codes.insert(a.value(QLatin1String("id")).toString());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            stack.removeLast();
            if (textDepth > 0) {
                if (--textDepth == 0 && !caption.text.trimmed().isEmpty())
                    parts.captions.append(caption);
                continue;
            }
        } else if (token == QXmlStreamReader::Characters && textDepth > 0) {
            caption.text += xml.text().toString().simplified();
            continue;
        } else if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::Invalid) {
            continue;
        }
        writer.writeCurrentToken(xml);
    }
    parts.valid = !xml.hasError();
    return parts;
}

// The text as it is laid out: blanks at the end are invisible and would only
// take room, line breaks (a CR LF or a lone CR of a text written on Windows as
// well) become the layout's own line separator (blanks in a code, which keeps
// to one line).
QString layoutText(const QString& value, bool code) {
    qsizetype end = value.size();
    while (end > 0 && value.at(end - 1).isSpace())
        --end;
    QString text = value.left(end);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), code ? QChar(QLatin1Char(' ')) : QChar(QChar::LineSeparator));
    return text;
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// A line of a laid out value: the characters [start, end) drawn (blanks at its
// end left out) and their width in thousandths of the size.
struct Line {
    int start = 0;
    int end = 0;
    int width = 0;
};

// Breaks the text into lines no wider than maxWidth (thousandths of the
// size): after blanks or a hyphen where it can, anywhere in a word longer than
// a line; a line separator always breaks. widths: each character's advance.
void breakLines(const QString& text, const std::vector<int>& widths, double maxWidth,
                std::vector<Line>& lines) {
    lines.clear();
    const int n = int(text.size());
    int start = 0;
    for (;;) {
        // width counts everything up to i, visible stops at the last character that is not a
        // blank. breakAt is where the next line would begin if this one ended at the latest break
        // place, and breakEnd and breakWidth describe the line that would be left; -1 means no
        // such place yet.
        int i = start, width = 0, visible = 0, breakAt = -1, breakWidth = 0, breakEnd = 0;
        int lastVisibleEnd = start;
        bool forced = false;
        for (; i < n; ++i) {
            const QChar c = text.at(i);
            if (c == QChar::LineSeparator) {
                forced = true;
                break;
            }
            // Blanks are not tested against maxWidth and may hang over the end. With letters of
            // 500, a blank of 250 and maxWidth 1000, "ab cd" reaches 1250 at the blank, stops at
            // c, and gives [0, 2) of width 1000 and then a line from 3.
            if (isBlank(c)) {
                width += widths[i];
                breakAt = i + 1;
                breakWidth = visible;
                breakEnd = lastVisibleEnd;
                continue;
            }
            // The first character is accepted even when it is too wide; without i > start the line
            // would take in nothing and the outer loop would not end.
            if (width + widths[i] > maxWidth && i > start)
                break;
            width += widths[i];
            visible = width;
            lastVisibleEnd = i + 1;
            if (c == QLatin1Char('-')) {
                breakAt = i + 1;
                breakWidth = visible;
                breakEnd = lastVisibleEnd;
            }
        }
        // Takes the rest of the text, or the part before a separator. An empty text, or two
        // separators in a row, gives a line with start equal to end, which still takes up height.
        if (forced || i == n) {
            lines.push_back({start, lastVisibleEnd, visible});
            if (!forced)
                return;
            start = i + 1;
        } else if (breakAt > start) {
            lines.push_back({start, breakEnd, breakWidth});
            start = breakAt;
        } else {
            // A word with no break place is cut before the character that did not fit: five
            // letters of 500 at maxWidth 1200 become lines of 2, 2 and 1.
            lines.push_back({start, i, visible});
            start = i;
        }
    }
}

struct Fitted {
    bool fits = false; // within the rectangle; else the lines at 6 pt run out of it
    qreal pointSize = Document::kValuePointSize;
    qreal scale = 1;  // horizontal
    qreal height = 0; // mm
    std::vector<Line> lines;
};

// Finds the largest point size from 10 pt down to 6 pt at which the text fits
// its rectangle (in millimetres), and its lines at that size (at 6 pt when
// nothing fits).
Fitted fit(const QString& text, const FontFace& face, const QRectF& rect, std::vector<int>& widths) {
    widths.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        widths[i] = face.width(face.glyph(text.at(i).unicode()));
    Fitted fitted;
    const int lineUnits = face.ascent() + face.descent();
    for (qreal size = Document::kValuePointSize;; size -= kPointStep) {
        const qreal sizeMm = size * kMmPerPoint;
        const double maxWidth = (rect.width() + 0.01) / sizeMm * 1000;
        fitted.pointSize = size;
        breakLines(text, widths, maxWidth, fitted.lines);
        fitted.height = fitted.lines.size() * lineUnits * sizeMm / 1000;
        bool fitsWidth = true;
        for (const Line& line : fitted.lines)
            fitsWidth = fitsWidth && line.width <= maxWidth;
        fitted.fits = fitsWidth && fitted.height <= rect.height() + 0.01;
        if (fitted.fits || size - kPointStep < Document::kMinPointSize)
            return fitted;
    }
}

// A code on one line: at the largest size from 10 pt down to 6 pt at which
// it fits its rectangle condensed to no less than kMinCodeScale, else at 6 pt
// condensed as far as the rectangle needs.
Fitted fitCode(const QString& text, const FontFace& face, const QRectF& rect) {
    int width = 0;
    for (const QChar c : text)
        width += face.width(face.glyph(c.unicode()));
    Fitted fitted;
    fitted.lines = {{0, int(text.size()), width}};
    const int lineUnits = face.ascent() + face.descent();
    for (qreal size = Document::kValuePointSize;; size -= kPointStep) {
        const qreal sizeMm = size * kMmPerPoint;
        const qreal natural = width * sizeMm / 1000;
        fitted.pointSize = size;
        fitted.scale = natural > rect.width() + 0.01 ? rect.width() / natural : 1;
        fitted.height = lineUnits * sizeMm / 1000;
        fitted.fits = fitted.height <= rect.height() + 0.01;
        if ((fitted.scale >= Document::kMinCodeScale && fitted.fits) ||
            size - kPointStep < Document::kMinPointSize)
            return fitted;
    }
}

// A field's value as it is laid out: a code on one line, any other text broken into lines.
Fitted fitField(const QString& text, const FontFace& face, const QRectF& rect, bool code,
                std::vector<int>& widths) {
    return code ? fitCode(text, face, rect) : fit(text, face, rect, widths);
}

// Appends a run of the characters [start, end) of text at the baseline origin.
void appendRun(PageDrawing& drawing, int faceNumber, const FontFace& face, qreal sizeMm, QPointF origin,
               const QString& text, int start, int end, qreal scale = 1) {
    PageDrawing::Run run;
    run.face = faceNumber;
    run.sizeMm = sizeMm;
    run.scale = scale;
    run.origin = origin;
    run.first = int(drawing.glyphs.size());
    for (int i = start; i < end; ++i) {
        const QChar c = text.at(i);
        if (c != QChar::LineSeparator)
            drawing.glyphs.push_back(face.glyph(c == QLatin1Char('\t') ? u' ' : c.unicode()));
    }
    run.count = int(drawing.glyphs.size()) - run.first;
    if (run.count > 0)
        drawing.runs.push_back(run);
}

// The sum of the advances without kerning, in thousandths of the size. render moves along by the
// same advances, so a caption centred by this width is drawn centred.
int textWidth(const FontFace& face, const QString& text) {
    int width = 0;
    for (const QChar c : text)
        width += face.width(face.glyph(c.unicode()));
    return width;
}

} // namespace

struct Document::Template {
    std::shared_ptr<QSvgRenderer> renderer;
    QHash<QString, Qt::Alignment> alignments;
    QSet<QString> codes;
    std::vector<std::shared_ptr<const FontFace>> faces; // the values' font first
    PageDrawing drawing;                                // shapes and captions
    bool ownDrawing = false;
};

Document Document::fromTemplate(const QString& templatePath, const FieldValues& values) {
    const QFileInfo info(templatePath);
    if (!info.isFile())
        throw Error(
            QStringLiteral("Не найден шаблон документа:\n%1").arg(QDir::toNativeSeparators(templatePath)));
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось прочитать шаблон документа:\n%1\n%2")
                        .arg(QDir::toNativeSeparators(templatePath), file.errorString()));
    const QByteArray svg = file.readAll();

    auto shared = std::make_shared<Template>();
    TemplateParts parts = splitTemplate(svg);
    shared->renderer = std::make_shared<QSvgRenderer>(parts.drawing);
    if (!parts.valid || !shared->renderer->isValid())
        throw Error(QStringLiteral("Шаблон документа не является рисунком SVG:\n%1")
                        .arg(QDir::toNativeSeparators(templatePath)));
    shared->alignments = std::move(parts.alignments);
    shared->codes = std::move(parts.codes);
    shared->ownDrawing = parts.simple;
    if (parts.simple)
        shared->drawing.shapes = std::move(parts.shapes);

    // One font a family and weight, loaded once for every document of the template.
    QList<QPair<QString, bool>> loaded{{QString::fromLatin1(kValueFamily), false}};
    shared->faces.push_back(FontFace::load(loaded.first().first, false));
    for (const Caption& caption : std::as_const(parts.captions)) {
        qsizetype number = loaded.indexOf(qMakePair(caption.family, caption.bold));
        if (number < 0) {
            number = loaded.size();
            loaded.append({caption.family, caption.bold});
            shared->faces.push_back(FontFace::load(caption.family, caption.bold));
        }
        const FontFace& face = *shared->faces[number];
        QPointF at = caption.positionMm;
        const qreal width = textWidth(face, caption.text) * caption.sizeMm / 1000;
        if (caption.anchor == QLatin1String("middle"))
            at.rx() -= width / 2;
        else if (caption.anchor == QLatin1String("end"))
            at.rx() -= width;
        appendRun(shared->drawing, int(number), face, caption.sizeMm, at, caption.text, 0,
                  int(caption.text.size()));
    }

    Document document;
    document.templatePath_ = templatePath;
    document.template_ = std::move(shared);
    document.bind(values, nullptr);
    return document;
}

// The new document has just the values passed in; those of this one are not carried over. A field
// not met here before is looked up in the renderer.
Document Document::withValues(const FieldValues& values) const {
    Document document;
    document.templatePath_ = templatePath_;
    document.template_ = template_;
    // The rectangles found for this document's fields serve the new one too.
    document.bind(values, &fields_);
    return document;
}

void Document::bind(const FieldValues& values, const QHash<QString, Field>* known) {
    values_ = values;
    QSvgRenderer& renderer = *template_->renderer;
    for (const auto& [name, value] : values) {
        Q_UNUSED(value);
        if (fields_.contains(name))
            continue;
        if (known) {
            const auto it = known->constFind(name);
            if (it != known->constEnd()) {
                fields_.insert(name, it.value());
                continue;
            }
        }
        if (name.isEmpty() || !renderer.elementExists(name))
            throw Error(QStringLiteral("В шаблоне документа нет поля «%1»:\n%2")
                            .arg(name, QDir::toNativeSeparators(templatePath_)));
        Field field;
        field.rectMm = renderer.transformForElement(name).mapRect(renderer.boundsOnElement(name));
        field.alignment = template_->alignments.value(name, Qt::AlignLeft | Qt::AlignTop);
        field.code = template_->codes.contains(name);
        fields_.insert(name, field);
    }
}

QString Document::value(const QString& field) const {
    for (const auto& [name, text] : values_)
        if (name == field)
            return text;
    return {};
}

QRectF Document::fieldRect(const QString& field) const {
    return fields_.value(field).rectMm;
}

const std::vector<std::shared_ptr<const FontFace>>& Document::faces() const {
    return template_->faces;
}

// True when the template can be painted from templateDrawing alone; otherwise the shapes are
// missing there and it holds just the captions.
bool Document::drawsTemplateItself() const {
    return template_->ownDrawing;
}

const PageDrawing& Document::templateDrawing() const {
    return template_->drawing;
}

void Document::layOutValues(PageDrawing& drawing) const {
    const FontFace& face = *template_->faces.front();
    std::vector<int> widths;
    for (const auto& [name, value] : values_) {
        const Field field = fields_.value(name);
        const QString text = layoutText(value, field.code);
        if (text.isEmpty())
            continue;
        const QRectF& rect = field.rectMm;
        const Fitted fitted = fitField(text, face, rect, field.code, widths);
        qreal top = rect.top();
        if ((field.alignment & Qt::AlignVCenter) && fitted.height < rect.height())
            top += (rect.height() - fitted.height) / 2;
        else if ((field.alignment & Qt::AlignBottom) && fitted.height < rect.height())
            top += rect.height() - fitted.height;
        const qreal sizeMm = fitted.pointSize * kMmPerPoint;
        const qreal lineHeight = (face.ascent() + face.descent()) * sizeMm / 1000;
        qreal baseline = top + face.ascent() * sizeMm / 1000;
        for (const Line& line : fitted.lines) {
            qreal left = rect.left();
            if (field.alignment & Qt::AlignHCenter)
                left += (rect.width() - line.width * fitted.scale * sizeMm / 1000) / 2;
            appendRun(drawing, 0, face, sizeMm, QPointF(left, baseline), text, line.start, line.end,
                      fitted.scale);
            baseline += lineHeight;
        }
    }
}

void Document::render(QPainter& painter, const QRectF& pageRect) const {
    painter.save();
    template_->renderer->render(&painter, pageRect);
    painter.restore();

    PageDrawing drawing;
    layOutValues(drawing);
    const qreal sx = pageRect.width() / kPageWidthMm;
    const qreal sy = pageRect.height() / kPageHeightMm;
    painter.save();
    painter.setPen(Qt::black);
    QList<quint32> glyphs;
    QList<QPointF> positions;
    QHash<QPair<int, qreal>, QRawFont> rawFonts;
    for (const PageDrawing* part : {&template_->drawing, static_cast<const PageDrawing*>(&drawing)}) {
        for (const PageDrawing::Run& run : part->runs) {
            const FontFace& face = *template_->faces[run.face];
            glyphs.clear();
            positions.clear();
            // A condensed run is drawn at full width under a horizontal scale.
            qreal x = 0;
            for (int i = run.first; i < run.first + run.count; ++i) {
                const quint16 glyph = part->glyphs[i];
                glyphs.append(glyph);
                positions.append(QPointF(x, 0));
                x += face.width(glyph) * run.sizeMm * sx / 1000;
            }
            // One font a face and size: a raw font of a new size is a new font engine.
            const auto key = qMakePair(run.face, run.sizeMm);
            auto raw = rawFonts.constFind(key);
            if (raw == rawFonts.constEnd())
                raw = rawFonts.insert(key, face.rawFont(run.sizeMm * sy));
            QGlyphRun glyphRun;
            glyphRun.setRawFont(raw.value());
            glyphRun.setGlyphIndexes(glyphs);
            glyphRun.setPositions(positions);
            const QPointF origin(pageRect.x() + run.origin.x() * sx, pageRect.y() + run.origin.y() * sy);
            if (run.scale == 1) {
                painter.drawGlyphRun(origin, glyphRun);
                continue;
            }
            painter.save();
            painter.translate(origin);
            painter.scale(run.scale, 1);
            painter.drawGlyphRun(QPointF(0, 0), glyphRun);
            painter.restore();
        }
    }
    painter.restore();
}

std::shared_ptr<const FontFace> Document::valueFace() {
    return FontFace::load(QString::fromLatin1(kValueFamily), false);
}

QList<Document::Fault> Document::faults() const {
    const FontFace& face = *template_->faces.front();
    const PrintableCharacters printable([&face](char32_t c) { return face.covers(c); });
    QList<Fault> found;
    std::vector<int> widths;
    for (const auto& [name, value] : values_) {
        if (const std::optional<char32_t> c = printable.firstUnprintable(value))
            found.append({name, *c});
        const Field& field = fields_.value(name);
        const QString text = layoutText(value, field.code);
        if (!text.isEmpty() && !fitField(text, face, field.rectMm, field.code, widths).fits)
            found.append({name, 0});
    }
    return found;
}

void Document::checkDrawable() const {
    const QList<Fault> found = faults();
    if (found.isEmpty())
        return;
    const Fault& fault = found.first();
    if (fault.character)
        throw Error(
            QStringLiteral("В поле %1 документа знак %2, которого нет в шрифте «%3»: на бумаге "
                           "он не появился бы. Документ не напечатан.")
                .arg(fault.field, shownCharacter(fault.character), QString::fromLatin1(kValueFamily)));
    throw Error(QStringLiteral("Текст поля %1 документа не помещается в свою рамку даже шрифтом %2 пт: он "
                               "закрыл бы соседние поля. Документ не напечатан.")
                    .arg(fault.field)
                    .arg(kMinPointSize));
}

std::pair<qreal, qreal> Document::sizeAndScale(const QString& field) const {
    const Field f = fields_.value(field);
    const QString text = layoutText(value(field), f.code);
    if (text.isEmpty())
        return {kValuePointSize, 1};
    const FontFace& face = *template_->faces.front();
    std::vector<int> widths;
    const Fitted fitted = fitField(text, face, f.rectMm, f.code, widths);
    return {fitted.pointSize, fitted.scale};
}

qreal Document::fittedPointSize(const QString& field) const {
    return sizeAndScale(field).first;
}

qreal Document::fittedScale(const QString& field) const {
    return sizeAndScale(field).second;
}

} // namespace tarvena
