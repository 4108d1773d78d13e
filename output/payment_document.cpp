#include "output/payment_document.h"

#include "core/amount_text.h"
#include "core/error.h"
#include "core/filling_rules.h"
#include "core/formats.h"
#include "data/record.h"
#include "data/schema_names.h"
#include "data/settings.h"
#include "data/store.h"
#include "output/font_face.h"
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

} // namespace

namespace {

// Field 21 holds one digit: the priority book's code as that digit, nothing
// for an order without a priority. A code that is not one digit from 1 to 5
// stops the order from going to paper or to the bank, with what to mend.
QString priorityOf(const Record& journal, const std::optional<Record>& ocher) {
    if (!ocher)
        return {};
    const QString code = ocher->trimmed(db::ocher_pl::cod_ocher_pl);
    if (const std::optional<QString> digit = priorityDigit(code))
        return *digit;
    throw Error(QStringLiteral("Платежное поручение N %1 от %2: очередность платежа «%3» (%4) не одна цифра "
                               "от 1 до 5, а поле 21 поручения и файл обмена с банком принимают только ее. "
                               "Исправьте код в справочнике очередности платежей.")
                    .arg(journal.trimmed(db::journal_platej::id_journal),
                         dateText(journal.date(db::journal_platej::data_plat)), code,
                         ocher->trimmed(db::ocher_pl::name_ocher)));
}

} // namespace

FieldValues FillPaymentDocument(const Record& journal, const Store& store) {
    return PaymentDocumentFiller(store).fill(journal);
}

PaymentDocumentFiller::PaymentDocumentFiller(const Store& store)
    : store_(store), rules_(fillingRules(store)) {}

std::optional<Record> PaymentDocumentFiller::lookup(const db::Column& key, const std::optional<Record>& from,
                                                    const db::Column& fromColumn) {
    if (!from)
        return std::nullopt;
    const qint64 value = from->integer(fromColumn);
    const FoundKey index{key.table.name, key.name, value};
    const auto it = found_.constFind(index);
    if (it != found_.constEnd())
        return it.value();
    return found_.insert(index, store_.find(key.table, key, value)).value();
}

FieldValues PaymentDocumentFiller::fill(const Record& journal) {
    namespace j = db::journal_platej;
    const auto lookup = [this](const db::Column& key, const std::optional<Record>& from,
                               const db::Column& fromColumn) { return this->lookup(key, from, fromColumn); };
    const std::optional<Record> order = journal;
    const auto vidplat = lookup(db::vidplat::id_vidplat, order, j::id_vidplat);
    const auto taxpayer = lookup(db::taxpayer::id_taxpayer, order, j::id_taxpayer);
    const auto nalog = lookup(db::nalog::id_nalog, order, j::id_nalog);
    const auto rasschet = lookup(db::rasschet::id_rasschet, order, j::id_rasschet);
    const auto bank = lookup(db::bank::id_bank, rasschet, db::rasschet::id_bank);
    const auto poluch = lookup(db::poluch::id_poluch, order, j::id_poluch);
    const auto bankPoluch = lookup(db::bank_poluch::id_bank, poluch, db::poluch::id_bank);
    const auto vidOper = lookup(db::vid_oper::id_vid, order, j::id_vid);
    const auto ocher = lookup(db::ocher_pl::id_ocher, order, j::id_ocher);

    QString payerKpp = textOf(nalog, db::nalog::kpp);
    if (payerKpp.trimmed().isEmpty())
        payerKpp = kNoKpp;

    QString osnPlat = journal.text(j::osnplat);
    QString nalPeriod = journal.text(j::nalperiod);
    QString nDocument = journal.text(j::ndocument);
    QString dataDocument = journal.text(j::datadocument);
    QString vidPlat = journal.text(j::vidplat);
    if (dataDocument.trimmed().isEmpty())
        dataDocument = kZero;
    const QString status = journal.text(j::status);
    if (status == QLatin1String("08"))
        osnPlat = nalPeriod = nDocument = dataDocument = vidPlat = kZero;

    // Today's rules: field 110 stays empty, and the words of field 6 begin with a capital.
    const bool current = rules_ == FillingRules::Current;
    QString words = AmountInWords(journal.kopecks(j::summa_plat));
    if (current) {
        vidPlat.clear();
        words = capitalizedWords(words);
    }

    FieldValues fields = {
        {QStringLiteral("N_plat"), journal.text(j::id_journal)},
        {QStringLiteral("Data_plat"), journal.text(j::data_plat)},
        {QStringLiteral("Vidpl"), textOf(vidplat, db::vidplat::name_vidplat)},
        {QStringLiteral("Summa"), AmountInFigures(journal.text(j::summa_plat))},
        {QStringLiteral("Payer_inn"), textOf(taxpayer, db::taxpayer::inn)},
        {QStringLiteral("Payer_kpp"), payerKpp},
        {QStringLiteral("Payer_name"),
         textOf(taxpayer, db::taxpayer::name_p) + QLatin1Char(' ') + journal.text(j::dop_nazv)},
        {QStringLiteral("N_schet"), textOf(rasschet, db::rasschet::n_schet)},
        {QStringLiteral("Payer_bank"), textOf(bank, db::bank::name_bank_p)},
        {QStringLiteral("Bik_bank"), textOf(bank, db::bank::bik_banl)},
        {QStringLiteral("Korschet"), textOf(bank, db::bank::korschet)},
        {QStringLiteral("Poluch_inn"), textOf(poluch, db::poluch::inn_poluch)},
        {QStringLiteral("Poluch_kpp"), textOf(poluch, db::poluch::kpp_poluch)},
        {QStringLiteral("Poluch_name"), textOf(poluch, db::poluch::name_p)},
        {QStringLiteral("Schet_poluch"), textOf(poluch, db::poluch::schet_poluch)},
        {QStringLiteral("Poluch_bank"), textOf(bankPoluch, db::bank_poluch::name_bank_p)},
        {QStringLiteral("Poluch_bik"), textOf(bankPoluch, db::bank_poluch::bik_bank)},
        {QStringLiteral("Poluch_Korschet"), textOf(bankPoluch, db::bank_poluch::korschet)},
        {QStringLiteral("Vid_oper"), textOf(vidOper, db::vid_oper::cod_vid_oper)},
        {QStringLiteral("Nazn_plat"), journal.text(j::nazn_plat)},
        {QStringLiteral("Sum_prop"), words},
        {QStringLiteral("Name_ocher"), priorityOf(journal, ocher)},
        {QStringLiteral("Status"), status},
        {QStringLiteral("KBK"), journal.text(j::kbk)},
        {QStringLiteral("OKATO"), journal.text(j::okato)},
        {QStringLiteral("OsnPlat"), osnPlat},
        {QStringLiteral("NalPeriod"), nalPeriod},
        {QStringLiteral("Ndocument"), nDocument},
        {QStringLiteral("DataDocument"), dataDocument},
        {QStringLiteral("VidPlat"), vidPlat},
    };
    // Field 22: the УИН, or "0" for a payment that has none (an order stored
    // before the field existed among them).
    if (current) {
        const QString kod = journal.trimmed(j::kod);
        fields.append({QStringLiteral("Kod"), kod.isEmpty() ? kZero : kod});
    }
    return fields;
}

QString paymentFieldCaption(const QString& field) {
    static const QHash<QString, QString> captions = {
        {QStringLiteral("N_plat"), QStringLiteral("3 «Номер поручения»")},
        {QStringLiteral("Data_plat"), QStringLiteral("4 «Дата»")},
        {QStringLiteral("Vidpl"), QStringLiteral("5 «Вид платежа» (справочник видов платежа)")},
        {QStringLiteral("Sum_prop"), QStringLiteral("6 «Сумма прописью»")},
        {QStringLiteral("Summa"), QStringLiteral("7 «Сумма»")},
        {QStringLiteral("Payer_name"),
         QStringLiteral(
             "8 «Плательщик» (справочник налогоплательщиков и дополнение к названию в поручении)")},
        {QStringLiteral("N_schet"), QStringLiteral("9 «Сч. №» плательщика (справочник расчетных счетов)")},
        {QStringLiteral("Payer_bank"), QStringLiteral("10 «Банк плательщика» (справочник банков)")},
        {QStringLiteral("Bik_bank"), QStringLiteral("11 «БИК» банка плательщика (справочник банков)")},
        {QStringLiteral("Korschet"), QStringLiteral("12 «Сч. №» банка плательщика (справочник банков)")},
        {QStringLiteral("Poluch_bank"),
         QStringLiteral("13 «Банк получателя» (справочник банков получателей)")},
        {QStringLiteral("Poluch_bik"),
         QStringLiteral("14 «БИК» банка получателя (справочник банков получателей)")},
        {QStringLiteral("Poluch_Korschet"),
         QStringLiteral("15 «Сч. №» банка получателя (справочник банков получателей)")},
        {QStringLiteral("Poluch_name"), QStringLiteral("16 «Получатель» (справочник получателей)")},
        {QStringLiteral("Schet_poluch"), QStringLiteral("17 «Сч. №» получателя (справочник получателей)")},
        {QStringLiteral("Vid_oper"), QStringLiteral("18 «Вид оп.» (справочник видов операций)")},
        {QStringLiteral("Name_ocher"), QStringLiteral("21 «Очер. плат.» (справочник очередности платежа)")},
        {QStringLiteral("Kod"), QStringLiteral("22 «Код» (УИН)")},
        {QStringLiteral("Nazn_plat"), QStringLiteral("24 «Назначение платежа»")},
        {QStringLiteral("Payer_inn"), QStringLiteral("60 «ИНН» плательщика (справочник налогоплательщиков)")},
        {QStringLiteral("Poluch_inn"), QStringLiteral("61 «ИНН» получателя (справочник получателей)")},
        {QStringLiteral("Status"), QStringLiteral("101 (статус плательщика)")},
        {QStringLiteral("Payer_kpp"), QStringLiteral("102 «КПП» плательщика (справочник налогов)")},
        {QStringLiteral("Poluch_kpp"), QStringLiteral("103 «КПП» получателя (справочник получателей)")},
        {QStringLiteral("KBK"), QStringLiteral("104 (КБК)")},
        {QStringLiteral("OKATO"), QStringLiteral("105 (ОКТМО)")},
        {QStringLiteral("OsnPlat"), QStringLiteral("106 (основание платежа)")},
        {QStringLiteral("NalPeriod"), QStringLiteral("107 (налоговый период)")},
        {QStringLiteral("Ndocument"), QStringLiteral("108 (номер документа)")},
        {QStringLiteral("DataDocument"), QStringLiteral("109 (дата документа)")},
        {QStringLiteral("VidPlat"), QStringLiteral("110 (тип платежа)")},
    };
    return captions.value(field, field);
}

PrintableCharacters formCharacters() {
    const std::shared_ptr<const FontFace> face = Document::valueFace();
    return PrintableCharacters([face](char32_t c) { return face->covers(c); });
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
