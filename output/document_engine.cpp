#include "output/document_engine.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace tarvena {

namespace {

const char* const kValueFamily = "Liberation Serif";
constexpr qreal kPointStep = 0.5;
constexpr qreal kMmPerPoint = 25.4 / 72.0;

// The parts of a template: the drawing without its <text> elements, the
// captions, and the alignment hints of the field rectangles ("hcenter" in the
// class attribute centres a value horizontally, "vcenter" vertically,
// "vbottom" sets it on the rectangle's bottom edge).
struct TemplateParts {
    QByteArray drawing;
    QList<Document::Caption> captions;
    QHash<QString, Qt::Alignment> alignments;
    bool valid = false;
};

TemplateParts splitTemplate(const QByteArray& svg) {
    struct Inherited {
        QString family = QString::fromLatin1(kValueFamily);
        qreal sizeMm = 3;
        bool bold = false;
        QString anchor = QStringLiteral("start");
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
                continue;
            }
            if (xml.name() == QLatin1String("rect") && a.hasAttribute(QLatin1String("id"))) {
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
// take room, line breaks become the layout's own line separator.
QString layoutText(const QString& value) {
    qsizetype end = value.size();
    while (end > 0 && value.at(end - 1).isSpace())
        --end;
    QString text = value.left(end);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

QFont valueFont(qreal pixelSize, const QPaintDevice* device) {
    QFont font(QString::fromLatin1(kValueFamily));
    font.setStyleHint(QFont::Serif);
    // Point sizes are resolved against the device's resolution; give the size
    // that makes the wanted pixel size on it.
    const int dpi = device ? device->logicalDpiY() : 72;
    font.setPointSizeF(pixelSize * 72.0 / (dpi > 0 ? dpi : 72));
    return font;
}

// Lays the text out in lines of the rectangle's width; returns the height used.
qreal layOut(QTextLayout& layout, const QRectF& rect, Qt::Alignment alignment) {
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

struct Fitted {
    qreal pointSize = Document::kValuePointSize;
    qreal height = 0;
    std::unique_ptr<QTextLayout> layout;
};

// Finds the largest point size from 10 pt down to 6 pt at which the text fits
// its rectangle (rect and pixelsPerMm in device units), laid out for the device
// at that size (at 6 pt when nothing fits).
Fitted fit(const QString& text, const QRectF& rect, Qt::Alignment alignment, qreal pixelsPerMm,
           const QPaintDevice* device) {
    Fitted fitted;
    for (qreal size = Document::kValuePointSize;; size -= kPointStep) {
        const QFont font = valueFont(size * kMmPerPoint * pixelsPerMm, device);
        fitted.pointSize = size;
        fitted.layout = std::make_unique<QTextLayout>(text, font, device);
        fitted.height = layOut(*fitted.layout, rect, alignment);
        bool fitsWidth = true;
        for (int i = 0; i < fitted.layout->lineCount(); ++i)
            fitsWidth = fitsWidth && fitted.layout->lineAt(i).naturalTextWidth() <= rect.width() + 0.01;
        if ((fitsWidth && fitted.height <= rect.height() + 0.01) ||
            size - kPointStep < Document::kMinPointSize)
            return fitted;
    }
}

} // namespace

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

    Document document;
    document.templatePath_ = templatePath;
    TemplateParts parts = splitTemplate(svg);
    document.renderer_ = std::make_shared<QSvgRenderer>(parts.drawing);
    if (!parts.valid || !document.renderer_->isValid())
        throw Error(QStringLiteral("Шаблон документа не является рисунком SVG:\n%1")
                        .arg(QDir::toNativeSeparators(templatePath)));

    document.captions_ = std::move(parts.captions);
    document.alignments_ = std::make_shared<const QHash<QString, Qt::Alignment>>(std::move(parts.alignments));
    document.bind(values, nullptr);
    return document;
}

Document Document::withValues(const FieldValues& values) const {
    Document document;
    document.templatePath_ = templatePath_;
    document.captions_ = captions_;
    document.renderer_ = renderer_;
    document.alignments_ = alignments_;
    // The rectangles found for this document's fields serve the new one too.
    document.bind(values, &fields_);
    return document;
}

void Document::bind(const FieldValues& values, const QHash<QString, Field>* known) {
    values_ = values;
    QSvgRenderer& renderer = *renderer_;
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
        field.alignment = alignments_->value(name, Qt::AlignLeft | Qt::AlignTop);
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

void Document::render(QPainter& painter, const QRectF& pageRect) const {
    painter.save();
    renderer_->render(&painter, pageRect);
    painter.restore();

    painter.save();
    painter.setPen(Qt::black);
    const qreal sx = pageRect.width() / kPageWidthMm;
    const qreal sy = pageRect.height() / kPageHeightMm;
    for (const Caption& caption : captions_) {
        QFont font = valueFont(caption.sizeMm * sy, painter.device());
        font.setFamily(caption.family);
        font.setBold(caption.bold);
        painter.setFont(font);
        QPointF at(pageRect.x() + caption.positionMm.x() * sx, pageRect.y() + caption.positionMm.y() * sy);
        const qreal width = QFontMetricsF(font, painter.device()).horizontalAdvance(caption.text);
        if (caption.anchor == QLatin1String("middle"))
            at.rx() -= width / 2;
        else if (caption.anchor == QLatin1String("end"))
            at.rx() -= width;
        painter.drawText(at, caption.text);
    }
    for (const auto& [name, value] : values_) {
        const QString text = layoutText(value);
        if (text.isEmpty())
            continue;
        const Field field = fields_.value(name);
        const QRectF rect(pageRect.x() + field.rectMm.x() * sx, pageRect.y() + field.rectMm.y() * sy,
                          field.rectMm.width() * sx, field.rectMm.height() * sy);
        const Fitted fitted = fit(text, rect, field.alignment, sy, painter.device());
        qreal top = rect.top();
        if ((field.alignment & Qt::AlignVCenter) && fitted.height < rect.height())
            top += (rect.height() - fitted.height) / 2;
        else if ((field.alignment & Qt::AlignBottom) && fitted.height < rect.height())
            top += rect.height() - fitted.height;
        fitted.layout->draw(&painter, QPointF(rect.left(), top));
    }
    painter.restore();
}

qreal Document::fittedPointSize(const QString& field) const {
    const QString text = layoutText(value(field));
    if (text.isEmpty())
        return kValuePointSize;
    // Measured on a 1200 dpi reference, the resolution the printer output uses.
    QImage reference(1, 1, QImage::Format_Mono);
    reference.setDotsPerMeterX(qRound(1200 / 0.0254));
    reference.setDotsPerMeterY(qRound(1200 / 0.0254));
    const qreal pixelsPerMm = 1200 / 25.4;
    const Field f = fields_.value(field);
    const QRectF rect(f.rectMm.topLeft() * pixelsPerMm, f.rectMm.size() * pixelsPerMm);
    return fit(text, rect, f.alignment, pixelsPerMm, &reference).pointSize;
}

} // namespace tarvena
