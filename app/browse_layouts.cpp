#include "app/browse_layouts.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>

namespace tarvena {

namespace {

using Column = BrowseCursor::Column;

Column col(const char* title, int width, const char* field) {
    return Column{QString::fromUtf8(title), width, QString::fromLatin1(field), false};
}

Column markColumn() {
    return Column{QString(), 20, QStringLiteral("MARK"), true};
}

QList<BrowseLayout> makeLayouts() {
    return {
        {QStringLiteral("JOURNAL"),
         QStringLiteral("ЖУРНАЛ ПЛАТЕЖНЫХ ДОКУМЕНТОВ"),
         {col("N П/П", 50, "ID_JOURNAL"), col("ДАТА П/П", 100, "DATA_PLAT"), col("СУММА", 100, "SUMMA_PLAT"),
          col("КБК", 130, "KBK"), col("ОКАТО", 80, "OKATO"), col("НАЗНАЧЕНИЕ ПЛАТЕЖА", 160, "NAZN_PLAT"),
          col("ДАТА ПЕЧАТИ", 100, "DATA_PRINT")},
         200,
         false},
        {QStringLiteral("TAXPAYER"),
         QStringLiteral("НАЛОГОПЛАТЕЛЬЩИК"),
         {markColumn(), col("НАЛОГОПЛАТЕЛЬЩИК", 350, "NAME"), col("ИНН", 150, "INN")},
         100,
         false},
        {QStringLiteral("NALOG"),
         QStringLiteral("НАЛОГИ, УПЛАЧИВАЕМЫЕ НАЛОГОПЛАТЕЛЬЩИКОМ"),
         {col("НАЛОГОПЛАТЕЛЬЩИК", 350, "NAME"), col("ИНН", 150, "INN"), col("КБК", 100, "KBK"),
          col("ОКАТО", 150, "OKATO"), col("НАИМЕНОВАНИЕ НАЛОГА", 150, "NAME_NALOG"),
          col("КПП НП", 150, "KPP")},
         300,
         true},
        {QStringLiteral("BANK_POLUCH"),
         QStringLiteral("БАНКИ ПОЛУЧАТЕЛЯ"),
         {col("НАИМЕНОВАНИЕ", 350, "NAME_BANK"), col("ИНН", 150, "INN_BANK"), col("КПП", 150, "KPP_BANK"),
          col("БИК", 150, "BIK_BANK"), col("КОР. СЧЕТ", 250, "KORSCHET"), col("АДРЕС", 250, "ADRESS_BANK")},
         300,
         false},
        {QStringLiteral("BANK"),
         QStringLiteral("БАНКИ НАЛОГОПЛАТЕЛЬЩИКА"),
         {col("НАИМЕНОВАНИЕ", 350, "NAME_BANK"), col("ИНН", 150, "INN_BANK"), col("КПП", 150, "KPP_BANK"),
          col("БИК", 150, "BIK_BANL"), col("КОР. СЧЕТ", 250, "KORSCHET"), col("АДРЕС", 250, "ADRESS_BANK")},
         300,
         false},
        {QStringLiteral("POLUCH"),
         QStringLiteral("ПОЛУЧАТЕЛИ"),
         {markColumn(), col("НАИМЕНОВАНИЕ", 150, "NAME_POLUCH"), col("ИНН ИМНС", 100, "INN_POLUCH"),
          col("КПП ИМНС", 100, "KPP_POLUCH"), col("СЧЕТ ПОЛУЧАТЕЛЯ", 200, "SCHET_POLUCH"),
          col("БАНК ПОЛУЧАТЕЛЯ", 150, "NAME_BANK"), col("ИНН БАНКА ПОЛУЧАТЕЛЯ", 100, "INN_BANK"),
          col("КПП БАНКА ПОЛУЧАТЕЛЯ", 100, "KPP_BANK")},
         300,
         true},
        {QStringLiteral("RASSCHET"),
         QStringLiteral("СЧЕТА НАЛОГОПЛАТЕЛЬЩИКА"),
         {markColumn(), col("НАЛОГОПЛАТЕЛЬЩИК (НП)", 250, "NAME"), col("ИНН НП", 150, "INN"),
          col("НОМЕР СЧЕТА", 250, "N_SCHET"), col("БАНК", 150, "NAME_BANK"),
          col("ИНН БАНКА", 100, "INN_BANK"), col("КПП БАНКА", 100, "KPP_BANK")},
         300,
         true},
        {QStringLiteral("VID_OPER"),
         QStringLiteral("ВИДЫ ОПЕРАЦИЙ"),
         {markColumn(), col("КОД", 50, "COD_VID_OPER"), col("НАИМЕНОВАНИЕ", 200, "VID_OPER")},
         300,
         false},
        {QStringLiteral("OCHER_PL"),
         QStringLiteral("ОЧЕРЕДНОСТЬ ПЛАТЕЖЕЙ"),
         {markColumn(), col("КОД", 50, "COD_OCHER_PL"), col("НАИМЕНОВАНИЕ", 200, "NAME_OCHER")},
         300,
         false},
        {QStringLiteral("VIDPLAT"),
         QStringLiteral("ВИДЫ ПЛАТЕЖЕЙ"),
         {markColumn(), col("НАИМЕНОВАНИЕ", 200, "NAME_VIDPLAT")},
         300,
         false},
    };
}

} // namespace

const QList<BrowseLayout>& browseLayouts() {
    static const QList<BrowseLayout> layouts = makeLayouts();
    return layouts;
}

const BrowseLayout* browseLayout(const QString& token) {
    for (const BrowseLayout& layout : browseLayouts())
        if (layout.token == token)
            return &layout;
    return nullptr;
}

qreal averageDigitWidth(const QFont& font) {
    const QFontMetricsF metrics(font);
    qreal total = 0;
    for (char c = '0'; c <= '9'; ++c)
        total += metrics.horizontalAdvance(QLatin1Char(c));
    return total / 10;
}

int gridColumnWidth(const BrowseCursor::Column& column, const QFont& gridFont, int headingWidth) {
    if (column.mark)
        return column.width;
    const int scaled = qRound(column.width * averageDigitWidth(gridFont) / kLayoutDigitWidth);
    return std::max(scaled, headingWidth);
}

} // namespace tarvena
