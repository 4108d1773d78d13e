#pragma once

#include <QDate>
#include <QString>

class QWidget;

namespace tarvena {

class Store;
class UserPort;
class Clock;

// "Системная дата": shows TfrmUstDat on workDate; on "Сохранить" changes it.
void setSystemDate(UserPort& port, QWidget* parent, QDate& workDate);
// "Начальный номер пл. поручения": TfrmUstNom over the current year's counter.
void setInitialNumber(Store& store, UserPort& port, const Clock& clock, QWidget* parent);
// "Резервная копия базы данных…": asks for the file through the save dialog
// (proposed: the database's backup/ folder, named after the working date),
// writes a checked copy of the database there and says where it is.
void backupDatabaseCopy(Store& store, UserPort& port, QDate workDate);
// "О п&рограмме": the About box.
void showAbout(UserPort& port, QWidget* parent);
// Help context of the help command for a table token (trimmed; empty = no browse window).
int helpContextForToken(const QString& token);

} // namespace tarvena
