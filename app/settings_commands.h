#pragma once

#include "core/filling_rules.h"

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
// writes a checked copy of the database there and says where it is. On a
// server's database it says that the server's administrator backs it up.
void backupDatabaseCopy(Store& store, UserPort& port, QDate workDate);
// "Правила заполнения": TfrmUstRules on the database's rules of the tax
// fields; on "Сохранить" the database keeps the choice. Returns true when
// the rules changed.
bool setFillingRulesCommand(Store& store, UserPort& port, QWidget* parent);
// The status bar's text of the rules.
QString fillingRulesStatusText(FillingRules rules);
// "О п&рограмме": the About box.
void showAbout(UserPort& port, QWidget* parent);
// Help context of the help command for a table token (trimmed; empty = no browse window).
int helpContextForToken(const QString& token);

} // namespace tarvena
