// A generated directory of БИК for the import's measure: an ED807 of N
// participants in windows-1251, as the Bank of Russia publishes it (about
// 470 bytes an entry): banks with a correspondent account, every 50th an
// office of the Treasury with its single treasury account, every 100th
// excluded. The БИК are 9 digits, each its own.
//
//   tarvena_bench_ed807 OUT N

#include <QFile>
#include <QString>
#include <QStringEncoder>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarvena_bench_ed807 OUT N\n");
        return 2;
    }
    const long long n = std::atoll(argv[2]);
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (n <= 0 || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    QStringEncoder encoder("windows-1251");
    QString chunk;
    chunk += QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
        "<ED807 xmlns=\"urn:cbr-ru:ed:v2.0\" EDNo=\"1\" EDDate=\"2027-01-04\" EDAuthor=\"4583001999\" "
        "CreationReason=\"FCBD\" CreationDateTime=\"2027-01-04T18:00:00Z\" InfoTypeCode=\"FIRR\" "
        "BusinessDay=\"2027-01-05\" DirectoryVersion=\"1\">\n");
    for (long long i = 0; i < n; ++i) {
        const QString bik = QStringLiteral("%1").arg(100000000 + i, 9, 10, QLatin1Char('0'));
        const bool treasury = i % 50 == 7;
        const bool closed = i % 100 == 3;
        chunk +=
            QStringLiteral("  <BICDirectoryEntry BIC=\"%1\">\n"
                           "    <ParticipantInfo NameP=\"%2 № %3\" CntrCd=\"RU\" Rgn=\"45\" Ind=\"1%4\" "
                           "Tnp=\"г\" Nnp=\"Москва\" Adr=\"ул Неглинная, %5\" DateIn=\"2001-02-03\"%6 "
                           "PtType=\"%7\" Srvcs=\"5\" XchType=\"1\" UID=\"%8\" ParticipantStatus=\"%9\"/>\n")
                .arg(bik, treasury ? QStringLiteral("ГУ БАНКА РОССИИ ПО ЦФО//УФК ПО Г. МОСКВЕ")
                                   : QStringLiteral("АКЦИОНЕРНЫЙ КОММЕРЧЕСКИЙ БАНК «ПРИМЕР»"))
                .arg(i)
                .arg(i % 100000, 5, 10, QLatin1Char('0'))
                .arg(i % 200 + 1)
                .arg(closed ? QStringLiteral(" DateOut=\"2026-10-01\"") : QString(),
                     treasury ? QStringLiteral("52") : QStringLiteral("20"), bik + QLatin1Char('0'),
                     closed ? QStringLiteral("PSDL") : QStringLiteral("PSAC"));
        chunk +=
            QStringLiteral("    <Accounts Account=\"%1\" RegulationAccountType=\"%2\" CK=\"00\" "
                           "AccountCBRBIC=\"044525000\" DateIn=\"2001-02-03\" AccountStatus=\"ACAC\"/>\n"
                           "  </BICDirectoryEntry>\n")
                .arg(treasury ? QStringLiteral("40102810%1").arg(i % 1000000000000, 12, 10, QLatin1Char('0'))
                              : QStringLiteral("30101810%1").arg(i % 1000000000000, 12, 10, QLatin1Char('0')),
                     treasury ? QStringLiteral("TRSA") : QStringLiteral("CRSA"));
        if (chunk.size() > (1 << 16)) {
            out.write(encoder.encode(chunk));
            chunk.clear();
        }
    }
    chunk += QStringLiteral("</ED807>\n");
    out.write(encoder.encode(chunk));
    return out.error() == QFileDevice::NoError ? 0 : 1;
}
