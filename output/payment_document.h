#pragma once

#include "output/document_engine.h"

#include <QString>

namespace tarvena {

class Record;
class Store;
struct OutputState;

// The thirty fields of form 0401060 for one journal order, in the order they
// are written: the order's own columns and those of the records it refers to,
// as their text forms give them (padded, not trimmed), with the two amount
// texts. A reference that finds no record gives empty fields.
FieldValues FillPaymentDocument(const Record& journal, const Store& store);

// The template for the current mode: Platej.svg when PreviewMode is set, else
// Platej1.svg, in the template folder (the current folder when none is set).
QString paymentTemplatePath(const OutputState& state);

// The filled document of the order, from the template of the current mode.
// Throws tarvena::Error when the template is missing or lacks a field.
Document makePaymentDocument(const Record& journal, const Store& store, const OutputState& state);

} // namespace tarvena
