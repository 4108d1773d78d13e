#pragma once

#include "output/document_engine.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

namespace tarvena {

class FontFace;

// Writes a PDF of A4 pages drawn as PageDrawing, straight to a device: each
// page's content compressed and written as it comes, the fonts embedded once
// at the end as subsets of the glyphs the pages used (TrueType outlines,
// Identity encoding, with the text's characters for copying and search).
class PdfWriter {
public:
    PdfWriter(QIODevice& device, const QString& title, const QString& creator);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // The operators that draw the drawing's shapes and runs (faces: the
    // fonts its runs name by number).
    QByteArray content(const PageDrawing& drawing, const std::vector<std::shared_ptr<const FontFace>>& faces);
    // Content drawn on many pages (a template), written once; returns its
    // number for addPage.
    int addForm(const QByteArray& content);
    // A page of the form (none when -1) with the content drawn over it.
    // False when the device failed.
    bool addPage(const QByteArray& content, int form = -1);
    // Writes the fonts, the page tree and the cross-reference table. False
    // when the device failed at any point.
    bool finish();
    int pageCount() const { return int(pages_.size()); }

private:
    struct Font;
    struct Deflater;
    int reserve();
    void beginObject(int number);
    void write(const QByteArray& bytes);
    void writeStream(int number, const QByteArray& data, const QByteArray& extra, bool compress);
    Font& fontFor(const std::shared_ptr<const FontFace>& face);
    void writeFont(const Font& font);
    bool flush();

    QIODevice& device_;
    QString title_, creator_;
    QByteArray buffer_;
    QByteArray pagePrefix_;
    std::unique_ptr<Deflater> deflater_;
    qint64 written_ = 0;
    bool failed_ = false;
    std::vector<qint64> offsets_{0}; // by object number; 0 unused
    int catalog_, pageTree_, resources_, info_;
    std::vector<int> pages_;
    std::vector<int> forms_;
    std::vector<std::unique_ptr<Font>> fonts_;
};

} // namespace tarvena
