#include "output/payment_document.h"

#include "core/amount_text.h"
#include "data/record.h"
#include "data/store.h"
#include "output/output_state.h"

#include <QDir>

#include <optional>

namespace tarvena {

namespace {

// The payer's KPP when the tax has none.
const QString kNoKpp = QStringLiteral("   0    ");
const QString kZero = QStringLiteral("0");

// The text of a column of a looked-up record; empty when there is no record.
QString textOf(const std::optional<Record>& record, const QString& column) {
    return record ? record->text(column) : QString();
}

std::optional<Record> lookup(const Store& store, const QString& table, const QString& column,
                             const std::optional<Record>& from, const QString& fromColumn) {
    if (!from)
        return std::nullopt;
    return store.find(table, column, from->integer(fromColumn));
}

} // namespace

FieldValues FillPaymentDocument(const Record& journal, const Store& store) {
    const std::optional<Record> order = journal;
    const auto vidplat = lookup(store, QStringLiteral("vidplat"), QStringLiteral("id_vidplat"), order,
                                QStringLiteral("id_vidplat"));
    const auto taxpayer = lookup(store, QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"), order,
                                 QStringLiteral("id_taxpayer"));
    const auto nalog =
        lookup(store, QStringLiteral("nalog"), QStringLiteral("id_nalog"), order, QStringLiteral("id_nalog"));
    const auto rasschet = lookup(store, QStringLiteral("rasschet"), QStringLiteral("id_rasschet"), order,
                                 QStringLiteral("id_rasschet"));
    const auto bank =
        lookup(store, QStringLiteral("bank"), QStringLiteral("id_bank"), rasschet, QStringLiteral("id_bank"));
    const auto poluch = lookup(store, QStringLiteral("poluch"), QStringLiteral("id_poluch"), order,
                               QStringLiteral("id_poluch"));
    const auto bankPoluch = lookup(store, QStringLiteral("bank_poluch"), QStringLiteral("id_bank"), poluch,
                                   QStringLiteral("id_bank"));
    const auto vidOper =
        lookup(store, QStringLiteral("vid_oper"), QStringLiteral("id_vid"), order, QStringLiteral("id_vid"));
    const auto ocher = lookup(store, QStringLiteral("ocher_pl"), QStringLiteral("id_ocher"), order,
                              QStringLiteral("id_ocher"));

    QString payerKpp = textOf(nalog, QStringLiteral("kpp"));
    if (payerKpp.trimmed().isEmpty())
        payerKpp = kNoKpp;

    QString osnPlat = journal.text(QStringLiteral("osnplat"));
    QString nalPeriod = journal.text(QStringLiteral("nalperiod"));
    QString nDocument = journal.text(QStringLiteral("ndocument"));
    QString dataDocument = journal.text(QStringLiteral("datadocument"));
    QString vidPlat = journal.text(QStringLiteral("vidplat"));
    if (dataDocument.trimmed().isEmpty())
        dataDocument = kZero;
    const QString status = journal.text(QStringLiteral("status"));
    if (status == QLatin1String("08"))
        osnPlat = nalPeriod = nDocument = dataDocument = vidPlat = kZero;

    return {
        {QStringLiteral("N_plat"), journal.text(QStringLiteral("id_journal"))},
        {QStringLiteral("Data_plat"), journal.text(QStringLiteral("data_plat"))},
        {QStringLiteral("Vidpl"), textOf(vidplat, QStringLiteral("name_vidplat"))},
        {QStringLiteral("Summa"), AmountInFigures(journal.text(QStringLiteral("summa_plat")))},
        {QStringLiteral("Payer_inn"), textOf(taxpayer, QStringLiteral("inn"))},
        {QStringLiteral("Payer_kpp"), payerKpp},
        {QStringLiteral("Payer_name"), textOf(taxpayer, QStringLiteral("name_p")) + QLatin1Char(' ') +
                                           journal.text(QStringLiteral("dop_nazv"))},
        {QStringLiteral("N_schet"), textOf(rasschet, QStringLiteral("n_schet"))},
        {QStringLiteral("Payer_bank"), textOf(bank, QStringLiteral("name_bank_p"))},
        {QStringLiteral("Bik_bank"), textOf(bank, QStringLiteral("bik_banl"))},
        {QStringLiteral("Korschet"), textOf(bank, QStringLiteral("korschet"))},
        {QStringLiteral("Poluch_inn"), textOf(poluch, QStringLiteral("inn_poluch"))},
        {QStringLiteral("Poluch_kpp"), textOf(poluch, QStringLiteral("kpp_poluch"))},
        {QStringLiteral("Poluch_name"), textOf(poluch, QStringLiteral("name_p"))},
        {QStringLiteral("Schet_poluch"), textOf(poluch, QStringLiteral("schet_poluch"))},
        {QStringLiteral("Poluch_bank"), textOf(bankPoluch, QStringLiteral("name_bank_p"))},
        {QStringLiteral("Poluch_bik"), textOf(bankPoluch, QStringLiteral("bik_bank"))},
        {QStringLiteral("Poluch_Korschet"), textOf(bankPoluch, QStringLiteral("korschet"))},
        {QStringLiteral("Vid_oper"), textOf(vidOper, QStringLiteral("cod_vid_oper"))},
        {QStringLiteral("Nazn_plat"), journal.text(QStringLiteral("nazn_plat"))},
        {QStringLiteral("Sum_prop"), AmountInWords(journal.kopecks(QStringLiteral("summa_plat")))},
        {QStringLiteral("Name_ocher"), textOf(ocher, QStringLiteral("cod_ocher_pl"))},
        {QStringLiteral("Status"), status},
        {QStringLiteral("KBK"), journal.text(QStringLiteral("kbk"))},
        {QStringLiteral("OKATO"), journal.text(QStringLiteral("okato"))},
        {QStringLiteral("OsnPlat"), osnPlat},
        {QStringLiteral("NalPeriod"), nalPeriod},
        {QStringLiteral("Ndocument"), nDocument},
        {QStringLiteral("DataDocument"), dataDocument},
        {QStringLiteral("VidPlat"), vidPlat},
    };
}

QString paymentTemplatePath(const OutputState& state) {
    const QString folder = state.templateFolder.isEmpty() ? QDir::currentPath() : state.templateFolder;
    return QDir(folder).filePath(state.PreviewMode ? QStringLiteral("Platej.svg")
                                                   : QStringLiteral("Platej1.svg"));
}

Document makePaymentDocument(const Record& journal, const Store& store, const OutputState& state) {
    return Document::fromTemplate(paymentTemplatePath(state), FillPaymentDocument(journal, store));
}

} // namespace tarvena
