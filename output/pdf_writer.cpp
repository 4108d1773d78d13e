#include "output/pdf_writer.h"

#include "output/font_face.h"

#include <QIODevice>

#include <zlib.h>

#include <cmath>

namespace tarvena {

namespace {

constexpr qint64 kFlushAt = 256 * 1024;
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr int kBfCharsPerBlock = 100;

// A number as PDF writes it: at most four decimals, no exponent, no trailing zeros.
void appendNumber(QByteArray& out, double value) {
    long long v = std::llround(value * 10000);
    if (v < 0) {
        out.append('-');
        v = -v;
    }
    char digits[24];
    int n = 0;
    long long whole = v / 10000;
    do {
        digits[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (n > 0)
        out.append(digits[--n]);
    int fraction = int(v % 10000);
    if (fraction == 0)
        return;
    char tail[5] = {'.', 0, 0, 0, 0};
    int length = 5;
    for (int i = 4; i >= 1; --i) {
        tail[i] = char('0' + fraction % 10);
        fraction /= 10;
    }
    while (tail[length - 1] == '0')
        --length;
    out.append(tail, length);
}

void appendNumbers(QByteArray& out, std::initializer_list<double> values, const char* op) {
    for (const double v : values) {
        appendNumber(out, v);
        out.append(' ');
    }
    out.append(op);
    out.append('\n');
}

const char kHex[] = "0123456789ABCDEF";

void appendHex16(QByteArray& out, quint16 v) {
    const char text[4] = {kHex[v >> 12], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15], kHex[v & 15]};
    out.append(text, 4);
}

void appendColour(QByteArray& out, QRgb colour, const char* op) {
    appendNumbers(out, {qRed(colour) / 255.0, qGreen(colour) / 255.0, qBlue(colour) / 255.0}, op);
}

// A text string of the document information, in UTF-16 with its byte order mark.
QByteArray textString(const QString& text) {
    QByteArray out("<FEFF");
    for (const QChar c : text)
        appendHex16(out, c.unicode());
    out.append('>');
    return out;
}

QByteArray reference(int number) {
    return QByteArray::number(number) + " 0 R";
}

} // namespace

// One deflate stream reset for each PDF stream: its tables are made once per
// file, not once per page.
struct PdfWriter::Deflater {
    z_stream z{};
    bool ready = false;
    QByteArray out;

    Deflater() { ready = deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() {
        if (ready)
            deflateEnd(&z);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The zlib stream of the data (what PDF's FlateDecode reads); false when zlib failed.
    bool pack(const QByteArray& data) {
        if (!ready || deflateReset(&z) != Z_OK)
            return false;
        out.resize(qsizetype(deflateBound(&z, uLong(data.size()))));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        z.avail_in = uInt(data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
        out.resize(qsizetype(z.total_out));
        return done;
    }
};

struct PdfWriter::Font {
    std::shared_ptr<const FontFace> face;
    int number = 0; // its resource name is /F<number>
    int object = 0; // its font dictionary, reserved on first use
    std::vector<bool> used;
};

PdfWriter::PdfWriter(QIODevice& device, const QString& title, const QString& creator)
    : device_(device), title_(title), creator_(creator), deflater_(std::make_unique<Deflater>()) {
    catalog_ = reserve();
    pageTree_ = reserve();
    resources_ = reserve();
    info_ = reserve();
    buffer_.reserve(kFlushAt + 64 * 1024);
    // Every page is drawn in millimetres from the top left corner of the sheet.
    pagePrefix_ = "q ";
    appendNumbers(pagePrefix_, {kPointsPerMm, 0, 0, -kPointsPerMm, 0, Document::kPageHeightMm * kPointsPerMm},
                  "cm");
    // A binary comment marks the file as binary for the programs that look.
    write(QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
}

PdfWriter::~PdfWriter() = default;

int PdfWriter::reserve() {
    offsets_.push_back(-1);
    return int(offsets_.size()) - 1;
}

void PdfWriter::beginObject(int number) {
    offsets_[number] = written_ + buffer_.size();
    buffer_.append(QByteArray::number(number));
    buffer_.append(" 0 obj\n");
}

void PdfWriter::write(const QByteArray& bytes) {
    buffer_.append(bytes);
}

bool PdfWriter::flush() {
    if (!buffer_.isEmpty() && !failed_) {
        failed_ = device_.write(buffer_) != buffer_.size();
        written_ += buffer_.size();
    }
    buffer_.clear();
    return !failed_;
}

void PdfWriter::writeStream(int number, const QByteArray& data, const QByteArray& extra, bool compress) {
    if (compress && !deflater_->pack(data))
        failed_ = true;
    compress = compress && !failed_;
    const char* bytes = compress ? deflater_->out.constData() : data.constData();
    const qsizetype length = compress ? deflater_->out.size() : data.size();
    beginObject(number);
    buffer_.append("<< /Length ");
    buffer_.append(QByteArray::number(length));
    if (compress)
        buffer_.append(" /Filter /FlateDecode");
    buffer_.append(extra);
    buffer_.append(" >>\nstream\n");
    buffer_.append(bytes, length);
    buffer_.append("\nendstream\nendobj\n");
    if (buffer_.size() >= kFlushAt)
        flush();
}

PdfWriter::Font& PdfWriter::fontFor(const std::shared_ptr<const FontFace>& face) {
    for (const auto& font : fonts_)
        if (font->face == face)
            return *font;
    auto font = std::make_unique<Font>();
    font->face = face;
    font->number = int(fonts_.size());
    font->object = reserve();
    font->used.assign(face->glyphCount(), false);
    fonts_.push_back(std::move(font));
    return *fonts_.back();
}

QByteArray PdfWriter::content(const PageDrawing& drawing,
                              const std::vector<std::shared_ptr<const FontFace>>& faces) {
    QByteArray out;
    out.reserve(int(drawing.shapes.size()) * 40 + int(drawing.runs.size()) * 48 +
                int(drawing.glyphs.size()) * 4);
    double width = -1;
    int cap = -1;
    std::optional<QRgb> stroke, fill;
    for (const PageDrawing::Shape& shape : drawing.shapes) {
        if (shape.stroked) {
            if (shape.width != width)
                appendNumbers(out, {width = shape.width}, "w");
            if (shape.cap != cap) {
                cap = shape.cap;
                appendNumbers(out, {double(cap)}, "J");
            }
            if (stroke != shape.stroke)
                appendColour(out, *(stroke = shape.stroke), "RG");
        }
        if (shape.filled && fill != shape.fill)
            appendColour(out, *(fill = shape.fill), "rg");
        if (shape.rect) {
            const char* paint = shape.filled && shape.stroked ? "re B" : shape.filled ? "re f" : "re S";
            appendNumbers(
                out, {shape.a.x(), shape.a.y(), shape.b.x() - shape.a.x(), shape.b.y() - shape.a.y()}, paint);
        } else {
            appendNumbers(out, {shape.a.x(), shape.a.y()}, "m");
            appendNumbers(out, {shape.b.x(), shape.b.y()}, "l S");
        }
    }
    if (drawing.runs.empty())
        return out;
    out.append("BT\n0 g\n");
    int currentFont = -1;
    double currentSize = -1;
    double currentScale = 1; // a content stream starts at 100 % (Tz)
    for (const PageDrawing::Run& run : drawing.runs) {
        Font& font = fontFor(faces[run.face]);
        if (font.number != currentFont || run.sizeMm != currentSize) {
            currentFont = font.number;
            currentSize = run.sizeMm;
            out.append("/F");
            out.append(QByteArray::number(font.number));
            out.append(' ');
            appendNumbers(out, {run.sizeMm}, "Tf");
        }
        // A condensed code: the glyphs and their advances narrowed alike.
        if (run.scale != currentScale)
            appendNumbers(out, {(currentScale = run.scale) * 100}, "Tz");
        // The page is drawn with y downwards; the text matrix sets the glyphs upright again.
        appendNumbers(out, {1, 0, 0, -1, run.origin.x(), run.origin.y()}, "Tm");
        out.append('<');
        for (int i = run.first; i < run.first + run.count; ++i) {
            const quint16 glyph = drawing.glyphs[i];
            appendHex16(out, glyph);
            if (glyph < font.used.size())
                font.used[glyph] = true;
        }
        out.append("> Tj\n");
    }
    out.append("ET\n");
    return out;
}

int PdfWriter::addForm(const QByteArray& content) {
    const int number = reserve();
    QByteArray extra(" /Type /XObject /Subtype /Form /BBox [0 0 ");
    appendNumber(extra, Document::kPageWidthMm);
    extra.append(' ');
    appendNumber(extra, Document::kPageHeightMm);
    extra.append("] /Resources " + reference(resources_));
    writeStream(number, content, extra, true);
    forms_.push_back(number);
    return int(forms_.size()) - 1;
}

bool PdfWriter::addPage(const QByteArray& content, int form) {
    QByteArray page;
    page.reserve(pagePrefix_.size() + content.size() + 16);
    page.append(pagePrefix_);
    if (form >= 0) {
        page.append("/T");
        page.append(QByteArray::number(form));
        page.append(" Do\n");
    }
    page.append(content);
    page.append("Q\n");

    const int contents = reserve();
    writeStream(contents, page, QByteArray(), true);
    const int number = reserve();
    beginObject(number);
    QByteArray object("<< /Type /Page /Parent ");
    object.append(reference(pageTree_));
    object.append(" /MediaBox [0 0 ");
    appendNumber(object, Document::kPageWidthMm * kPointsPerMm);
    object.append(' ');
    appendNumber(object, Document::kPageHeightMm * kPointsPerMm);
    object.append("] /Resources ");
    object.append(reference(resources_));
    object.append(" /Contents ");
    object.append(reference(contents));
    object.append(" >>\nendobj\n");
    write(object);
    pages_.push_back(number);
    return !failed_;
}

void PdfWriter::writeFont(const Font& font) {
    const FontFace& face = *font.face;
    std::vector<bool> used = font.used;
    used[0] = true;
    // A subset's name starts with a tag of six capitals made from the glyphs it keeps.
    quint32 hash = 2166136261u;
    for (int g = 0; g < int(used.size()); ++g)
        if (used[g])
            hash = (hash ^ quint32(g)) * 16777619u;
    QByteArray name;
    for (int i = 0; i < 6; ++i) {
        name.append(char('A' + hash % 26));
        hash /= 26;
    }
    name.append('+');
    name.append(face.postScriptName().toLatin1().replace(' ', ""));

    const int cidFont = reserve(), descriptor = reserve(), program = reserve(), toUnicode = reserve();
    beginObject(font.object);
    write("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
          reference(cidFont) + "] /ToUnicode " + reference(toUnicode) + " >>\nendobj\n");

    QByteArray widths("[");
    for (int g = 0; g < int(used.size());) {
        if (!used[g]) {
            ++g;
            continue;
        }
        widths.append(QByteArray::number(g));
        widths.append(" [");
        for (; g < int(used.size()) && used[g]; ++g) {
            widths.append(QByteArray::number(face.width(quint16(g))));
            widths.append(' ');
        }
        widths.append("] ");
    }
    widths.append(']');
    beginObject(cidFont);
    write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
          reference(descriptor) + " /CIDToGIDMap /Identity /DW 1000 /W " + widths + " >>\nendobj\n");

    const int* box = face.boundingBox();
    const int flags = (face.isSerif() ? 2 : 0) | 32; // serif, non-symbolic
    QByteArray d("<< /Type /FontDescriptor /FontName /" + name + " /Flags " + QByteArray::number(flags) +
                 " /FontBBox [");
    for (int i = 0; i < 4; ++i)
        d.append(QByteArray::number(box[i]) + (i < 3 ? " " : ""));
    d.append("] /ItalicAngle " + QByteArray::number(face.italicAngle()) + " /Ascent " +
             QByteArray::number(face.ascent()) + " /Descent " + QByteArray::number(-face.descent()) +
             " /CapHeight " + QByteArray::number(face.capHeight()) + " /StemV " +
             QByteArray::number(face.isBold() ? 120 : 80) + " /FontFile2 " + reference(program) +
             " >>\nendobj\n");
    beginObject(descriptor);
    write(d);

    const QByteArray subset = face.subset(used);
    writeStream(program, subset, " /Length1 " + QByteArray::number(subset.size()), true);

    QList<QPair<quint16, char16_t>> characters;
    for (int g = 1; g < int(used.size()); ++g)
        if (used[g] && face.character(quint16(g)) != 0)
            characters.append({quint16(g), face.character(quint16(g))});
    QByteArray cmap("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    for (qsizetype i = 0; i < characters.size(); i += kBfCharsPerBlock) {
        const qsizetype n = qMin<qsizetype>(kBfCharsPerBlock, characters.size() - i);
        cmap.append(QByteArray::number(n) + " beginbfchar\n");
        for (qsizetype k = i; k < i + n; ++k) {
            cmap.append('<');
            appendHex16(cmap, characters[k].first);
            cmap.append("> <");
            appendHex16(cmap, characters[k].second);
            cmap.append(">\n");
        }
        cmap.append("endbfchar\n");
    }
    cmap.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    writeStream(toUnicode, cmap, QByteArray(), true);
}

bool PdfWriter::finish() {
    for (const auto& font : fonts_)
        writeFont(*font);

    QByteArray fonts;
    for (const auto& font : fonts_)
        fonts.append(" /F" + QByteArray::number(font->number) + " " + reference(font->object));
    QByteArray forms;
    for (size_t i = 0; i < forms_.size(); ++i)
        forms.append(" /T" + QByteArray::number(qsizetype(i)) + " " + reference(forms_[i]));
    beginObject(resources_);
    write("<< /ProcSet [/PDF /Text] /Font <<" + fonts + " >> /XObject <<" + forms + " >> >>\nendobj\n");

    QByteArray kids;
    for (const int page : pages_)
        kids.append(reference(page) + " ");
    beginObject(pageTree_);
    write("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(pages_.size())) +
          " >>\nendobj\n");
    beginObject(catalog_);
    write("<< /Type /Catalog /Pages " + reference(pageTree_) + " >>\nendobj\n");
    beginObject(info_);
    write("<< /Title " + textString(title_) + " /Creator " + textString(creator_) + " /Producer " +
          textString(creator_) + " >>\nendobj\n");

    const qint64 xref = written_ + buffer_.size();
    QByteArray table("xref\n0 " + QByteArray::number(qsizetype(offsets_.size())) + "\n0000000000 65535 f \n");
    for (size_t i = 1; i < offsets_.size(); ++i)
        table.append(QByteArray::number(offsets_[i]).rightJustified(10, '0') + " 00000 n \n");
    write(table);
    write("trailer\n<< /Size " + QByteArray::number(qsizetype(offsets_.size())) + " /Root " +
          reference(catalog_) + " /Info " + reference(info_) + " >>\nstartxref\n" + QByteArray::number(xref) +
          "\n%%EOF\n");
    return flush();
}

} // namespace tarvena
