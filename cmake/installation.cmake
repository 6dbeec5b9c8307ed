# What `cmake --install` lays out: the same tree for the Debian package (prefix /usr)
# and for a per-user install (prefix ~/.local, scripts/installer-pour-moi.sh).
include(GNUInstallDirs)

set(QUILLMOOR_IDENTIFIANT fr.brenvik.dashboard)

# The .desktop file declares the brenvik: URL scheme, and its Exec line names the
# program by the absolute path it is installed at, written at install time from the
# prefix of that install. A bare "quillmoor" would rely on PATH, and ~/.local/bin
# only enters PATH at the login after it exists: right after a first per-user
# install, the browser handing back the sign-in link would find no program.
# Written first, so a prefix the Exec line cannot name stops the install early.
install(CODE "set(quillmoor_lanceur_modele \"${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux/${QUILLMOOR_IDENTIFIANT}.desktop\")
set(quillmoor_lanceur \"${CMAKE_CURRENT_BINARY_DIR}/lanceur/${QUILLMOOR_IDENTIFIANT}.desktop\")
set(quillmoor_dossier_bin \"${CMAKE_INSTALL_BINDIR}\")
set(quillmoor_dossier_des_lanceurs \"${CMAKE_INSTALL_DATADIR}/applications\")")
install(CODE [[
  set(programme "${CMAKE_INSTALL_PREFIX}/${quillmoor_dossier_bin}/quillmoor")
  # Characters the Exec line would have to escape twice over are refused rather than mangled.
  if(programme MATCHES "[\"`$\\%]" OR NOT programme MATCHES "^/")
    message(FATAL_ERROR "Chemin d'installation inutilisable dans un fichier .desktop : ${programme}")
  endif()
  if(programme MATCHES "[^A-Za-z0-9/._+-]")
    set(programme "\"${programme}\"")
  endif()
  file(READ "${quillmoor_lanceur_modele}" texte)
  string(REGEX REPLACE "\nExec=quillmoor " "\nExec=${programme} " texte "${texte}")
  if(NOT texte MATCHES "\nExec=\"?/")
    message(FATAL_ERROR "${quillmoor_lanceur_modele} : ligne « Exec=quillmoor … » introuvable")
  endif()
  file(WRITE "${quillmoor_lanceur}" "${texte}")
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${quillmoor_dossier_des_lanceurs}" TYPE FILE
    FILES "${quillmoor_lanceur}")
]])

install(TARGETS quillmoor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The release tool is the publisher's, not every user's: left out of the
# install and the packages unless asked for by its component
# (cmake --install DOSSIER --component publication).
if(TARGET quillmoor-paquet)
  install(TARGETS quillmoor-paquet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT publication EXCLUDE_FROM_ALL)
endif()

# The changelog and the manual page, compressed as Debian and Fedora keep them.
# The date follows SOURCE_DATE_EPOCH when it is set, so that a rebuild gives the same bytes.
string(TIMESTAMP QUILLMOOR_DATE_DU_CHANGELOG "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(packaging/linux/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/documentation/changelog @ONLY)
find_program(GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/documentation/changelog.gz ${CMAKE_CURRENT_BINARY_DIR}/documentation/quillmoor.1.gz
  COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_BINARY_DIR}/documentation/changelog > ${CMAKE_CURRENT_BINARY_DIR}/documentation/changelog.gz
  COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux/quillmoor.1 > ${CMAKE_CURRENT_BINARY_DIR}/documentation/quillmoor.1.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/documentation/changelog ${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux/quillmoor.1
  VERBATIM)
add_custom_target(quillmoor_documentation ALL DEPENDS
  ${CMAKE_CURRENT_BINARY_DIR}/documentation/changelog.gz ${CMAKE_CURRENT_BINARY_DIR}/documentation/quillmoor.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/documentation/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/documentation/quillmoor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The sizes are those of icons/icon.ico, taken out of it once and kept beside it.
foreach(taille 16 32 48 64 128 256)
  install(FILES icons/${taille}x${taille}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${taille}x${taille}/apps
    RENAME ${QUILLMOOR_IDENTIFIANT}.png)
endforeach()

install(FILES packaging/linux/${QUILLMOOR_IDENTIFIANT}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/linux/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian and RPM packages, both installed under /usr, which the updater leaves
# to the package manager. The Debian package has no maintainer scripts: the dpkg triggers of
# desktop-file-utils and hicolor-icon-theme refresh the desktop database and the
# icon cache, and the rewritten /usr/share/applications/mimeinfo.cache is how the
# system learns that this program opens brenvik: links. A per-user default
# (xdg-mime default) stays each user's own choice.
set(CPACK_GENERATOR DEB)
# Fedora and openSUSE: rpmbuild (Debian's rpm package) makes it when present.
find_program(RPMBUILD rpmbuild)
if(RPMBUILD)
  list(APPEND CPACK_GENERATOR RPM)
endif()
set(CPACK_PACKAGE_NAME quillmoor)
set(CPACK_PACKAGE_VERSION ${QUILLMOOR_VERSION})
set(CPACK_PACKAGE_VENDOR Brenvik)
set(CPACK_PACKAGE_CONTACT "Brenvik <contact@brenvik.fr>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop application to host, configure and supervise Discord bots")
# Lines of at most 80 characters, as dpkg shows them.
set(CPACK_PACKAGE_DESCRIPTION "Desktop application of the Quillmoor service, which hosts, configures and
supervises Discord bots: a native shell around the service's dashboard, with
sign-in through the browser (brenvik: links), desktop notifications, a tray
icon and Discord rich presence.")
# Install-time code reads CMAKE_INSTALL_PREFIX (the Exec line above): it must be /usr
# while the files go to the staging folder through DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://brenvik.fr)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is loaded on first use, so dpkg-shlibdeps does not see it: named here
# (the OpenSSL build of libcurl.so.4, thread-safe to set up since 7.84).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.84.0)")
# The trigger that registers the brenvik: scheme, and a keyring for the sign-in token.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, gnome-keyring | libkf5wallet-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Only what the program needs: the release tool's component stays out.
set(CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_RPM_COMPONENT_INSTALL OFF)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-Proprietary")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Internet")
set(CPACK_RPM_PACKAGE_URL https://brenvik.fr)
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# rpmbuild reads the libraries' sonames out of the program (libgtk-3.so.0 and so
# on), which both distributions resolve to their own packages.
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_RPM_PACKAGE_AUTOPROV OFF)
set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
# The folders every system already has belong to its filesystem package.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/applications /usr/share/icons /usr/share/icons/hicolor /usr/share/metainfo /usr/share/man
  /usr/share/man/man1 /usr/share/doc)
foreach(taille 16 32 48 64 128 256)
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/icons/hicolor/${taille}x${taille} /usr/share/icons/hicolor/${taille}x${taille}/apps)
endforeach()
set(CPACK_RPM_PACKAGE_SUMMARY "Desktop application to host, configure and supervise Discord bots")
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}")
# The desktop database and the icon cache learn of the new files.
set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux/rpm-apres.sh)
set(CPACK_RPM_POST_UNINSTALL_SCRIPT_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux/rpm-apres.sh)
include(CPack)
