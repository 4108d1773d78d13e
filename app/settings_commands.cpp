#include "app/settings_commands.h"

namespace tarvena {

void setSystemDate(UserPort&, QWidget*, QDate&) {}
void setInitialNumber(Store&, UserPort&, const Clock&, QWidget*) {}
void showAbout(UserPort&, QWidget*) {}
int helpContextForToken(const QString&) { return 0; }

} // namespace tarvena
