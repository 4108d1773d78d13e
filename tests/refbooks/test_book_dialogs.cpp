#include "data/books.h"
#include "refbooks/reference_commands.h"
#include "tests/refbooks/command_session.h"

#include <QTest>

using namespace tarvena;
using namespace tarvena::test;

// The record commands open, for every reference book, its own dialog, for
// Add and for Edit alike.
class TestBookDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addAndEditOpenTheDescribedDialog();
};

void TestBookDialogs::addAndEditOpenTheDescribedDialog() {
    CommandSession s;
    const int payer = s.db.addTaxpayer(QStringLiteral("ООО Ромашка"));
    const int bank = s.db.addBank(QStringLiteral("Банк"));
    const int bankPoluch = s.db.addBankPoluch(QStringLiteral("Банк получателя"));
    s.db.addNalog(payer);
    s.db.addPoluch(QStringLiteral("УФК"), bankPoluch);
    s.db.addRasschet(payer, bank);
    s.db.addVidOper();
    s.db.addOcher();
    s.db.addVidPlat();
    int reference = 0;
    for (const Book& b : books()) {
        if (b.id == BookId::Journal)
            continue;
        ++reference;
        s.open(b.token);
        s.port.dialogs.clear();
        s.cancelDialog();
        CommandContext add = s.context(b.token);
        addReferenceRecord(add);
        s.cancelDialog();
        CommandContext edit = s.context(b.token);
        editReferenceRecord(edit);
        QCOMPARE(s.port.dialogs, QStringList({dialogFormOf(b.id), dialogFormOf(b.id)}));
    }
    QCOMPARE(reference, 9);
}

QTEST_MAIN(TestBookDialogs)
#include "test_book_dialogs.moc"
