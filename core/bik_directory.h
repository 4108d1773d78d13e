#pragma once

// The Bank of Russia's directory of БИК, the electronic message ED807
// (namespace urn:cbr-ru:ed:v2.0): the root's EDDate and BusinessDay, and a
// BICDirectoryEntry a participant with its BIC, its ParticipantInfo
// (NameP, Tnp, Nnp, Ind, Adr, Rgn, PtType, DateIn, DateOut,
// ParticipantStatus) and its Accounts (Account, RegulationAccountType, CK,
// AccountCBRBIC, DateIn, DateOut, AccountStatus). The XML is read as its
// declaration says (windows-1251 as published, or UTF-8), as a stream: the
// directory is never held in memory whole.

#include <QDate>
#include <QString>

#include <functional>

class QIODevice;

namespace tarvena {

// One participant of the directory, as the program keeps it.
struct BikEntry {
    QString bik;             // BIC, 9 digits
    QString name;            // NameP
    QString placeType;       // Tnp: "г", "пгт", ...
    QString place;           // Nnp
    QString postIndex;       // Ind
    QString address;         // Adr
    QString region;          // Rgn
    QString participantType; // PtType
    QDate dateIn;            // DateIn
    QDate dateOut;           // DateOut: excluded from the directory from that day
    QString status;          // ParticipantStatus: PSAC in force, PSDL being excluded
    // The account a payment order names as the bank's correspondent account:
    // the participant's correspondent account in the Bank of Russia (CRSA),
    // or for an office of the Treasury its single treasury account (TRSA,
    // the ЕКС 40102…); accounts closed (DateOut, AccountStatus ACDL) are
    // passed over. Empty for a participant with none (an institution of the
    // Bank of Russia).
    QString account;

    // Closed: excluded (DateOut), or its status says it is being excluded.
    bool closed() const { return dateOut.isValid() || status == QLatin1String("PSDL"); }
    // "г. Москва": the kind of the place and its name, as the full name of a
    // bank in a payment order carries it; empty without a place.
    QString city() const;
    // "ПАО СБЕРБАНК г. Москва": the name with the city, as field 13/9 prints it.
    QString fullName() const;
};

// The directory's own date: BusinessDay (the day it is in force), else EDDate.
struct BikDirectoryDate {
    QDate edDate;
    QDate businessDay;

    QDate inForce() const { return businessDay.isValid() ? businessDay : edDate; }
};

// Reads the directory from device, giving each entry to take in the file's
// order. Refuses (throws tarvena::Error, in Russian, naming the line of the
// file) a file that is not well-formed XML, not an ED807, or whose entry has
// no БИК of 9 digits or a date that is not one; what take was given before
// stays the caller's to undo.
BikDirectoryDate readBikDirectory(QIODevice& device, const std::function<void(const BikEntry&)>& take);

} // namespace tarvena
