# The Debian package made by CPack from the install rules (app/CMakeLists.txt):
# the program in /usr/bin, its share folder /usr/share/tarvena, the
# applications menu's entry and the icon.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvena)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${TARVENA_SUPPORT_ADDRESS}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ТАРВЕНА maintainers <${TARVENA_SUPPORT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tax payment orders (form 0401060): reference books, journal, printing")
# Lines of at most 80 characters, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION "ТАРВЕНА keeps the reference books a bookkeeper pays taxes from,
composes the journal of tax payment orders (платежное поручение, form 0401060)
with their identification fields and prints them.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries linked are found by dpkg-shlibdeps (libzip among them); the database driver plugin,
# the fonts, and libcups and libpq (loaded when first used, not linked) are named here. A fresh machine
# with the recommended packages has a printer (cups-pdf's "PDF" queue), so the
# program starts from the menu with no other step.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libcups2, fonts-dejavu-core, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, cups, printer-driver-cups-pdf, libqt6sql6-psql, libpq5")
set(CPACK_STRIP_FILES ON)
include(CPack)
