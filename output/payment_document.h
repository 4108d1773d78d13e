#pragma once

#include "output/document_engine.h"

#include "core/filling_rules.h"
#include "core/printable_characters.h"
#include "data/record.h"
#include "data/schema_names.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tarvena {

class Store;
struct OutputState;

// The thirty fields of form 0401060 for one journal order, in the order they
// are written: the order's own columns and those of the records it refers to,
// as their text forms give them (padded, not trimmed), with the two amount
// texts. A reference that finds no record gives empty fields.
FieldValues FillPaymentDocument(const Record& journal, const Store& store);

// Fills the documents of many orders (one print job) as FillPaymentDocument
// does, reading each record they refer to and the filling rules once for all.
class PaymentDocumentFiller {
public:
    explicit PaymentDocumentFiller(const Store& store);
    FieldValues fill(const Record& journal);

private:
    std::optional<Record> lookup(const db::Column& key, const std::optional<Record>& from,
                                 const db::Column& fromColumn);

    const Store& store_;
    FillingRules rules_;
    // A row found by its key's table and column (their names' addresses: each a
    // constant of schema_names.h) and value.
    struct FoundKey {
        const char* table;
        const char* column;
        qint64 value;
        bool operator==(const FoundKey&) const = default;
        friend size_t qHash(const FoundKey& k, size_t seed = 0) {
            return qHashMulti(seed, quintptr(k.table), quintptr(k.column), k.value);
        }
    };
    QHash<FoundKey, std::optional<Record>> found_;
};

// How messages name a field of the form: its box number and caption, and
// where its value comes from, e.g. "24 «Назначение платежа»"; the name itself
// for a field the form does not have.
QString paymentFieldCaption(const QString& field);

// The characters the payment form can print: those its values' font has.
// Throws tarvena::Error when the system has no such font.
PrintableCharacters formCharacters();

// The template for the current mode: Platej.svg when PreviewMode is set, else
// Platej1.svg, in the template folder (the current folder when none is set).
QString paymentTemplatePath(const OutputState& state);

// The filled document of the order, from the template of the current mode.
// Throws tarvena::Error when the template is missing or lacks a field.
Document makePaymentDocument(const Record& journal, const Store& store, const OutputState& state);

} // namespace tarvena
