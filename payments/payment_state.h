#pragma once

#include <QList>
#include <QString>

namespace tarvena {

// The payment order editing state shared by the order dialog, the journal
// commands and the identification dialog. Owned by the session; prepared
// afresh by every Add and Edit.
struct PaymentOrderState {
    QList<int> IdTaxPayerList;
    QList<int> IdRasschetList;
    QList<int> IdPoluchList;
    QList<int> IdNalogList;
    QList<int> IdVidOperList;
    QList<int> IdVidPlatList;
    QList<int> IdOcherList;
    bool TaxPayerIsPerson = true;
    bool NaznPlatEntered = false;
    bool EditingPlatej = false;
    // the current identification
    QString CurKbk, CurOkato, CurOsnPlat, CurNalPeriod, CurNDocument, CurDataDocument, CurVidPlat,
        CurNaznPlat;
    int CurIdNalog = 0;
    // field 22, the УИН or "0" (today's rules only; empty until entered)
    QString CurKod;
    // the snapshot restored by Cancel in the identification dialog
    QString OldOkato, OldOsnPlat, OldNalPeriod, OldNDocument, OldDataDocument, OldVidPlat;
    int OldIdNalog = 0;
    // also restored by that Cancel, so that a tax chosen and then abandoned
    // leaves neither its КБК nor its КПП behind
    QString OldKbk, OldKpp, OldKod;

    // The current identification becomes the one Cancel restores; kpp is the
    // КПП shown with it.
    void keepForCancel(const QString& kpp) {
        OldIdNalog = CurIdNalog;
        OldKbk = CurKbk;
        OldOkato = CurOkato;
        OldOsnPlat = CurOsnPlat;
        OldNalPeriod = CurNalPeriod;
        OldNDocument = CurNDocument;
        OldDataDocument = CurDataDocument;
        OldVidPlat = CurVidPlat;
        OldKod = CurKod;
        OldKpp = kpp;
    }
    // Back to the identification kept for Cancel; gives the КПП shown with it.
    const QString& restoreKept() {
        CurIdNalog = OldIdNalog;
        CurKbk = OldKbk;
        CurOkato = OldOkato;
        CurOsnPlat = OldOsnPlat;
        CurNalPeriod = OldNalPeriod;
        CurNDocument = OldNDocument;
        CurDataDocument = OldDataDocument;
        CurVidPlat = OldVidPlat;
        CurKod = OldKod;
        return OldKpp;
    }
    // set while the identification dialog is pre-set, so that checking the
    // stored basis does not run the basis reaction
    bool SkipBasisClick = false;
};

} // namespace tarvena
