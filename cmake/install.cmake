# Installing the desktop application (`cmake --install`, DESTDIR honoured)
# and packaging it as a .deb (CPack; `make package`).
#
# Under the prefix (default /usr/local; /usr in the package), and nothing
# else anywhere:
#   bin/orvanti                                    the rule is in src/main
#   share/applications/orvanti.desktop             Exec names bin/orvanti of the prefix
#   share/icons/hicolor/32x32/apps/orvanti.png     the packaging icons of icons/,
#   share/icons/hicolor/128x128/apps/orvanti.png   drawn by the artwork generator
#   share/icons/hicolor/256x256/apps/orvanti.png
#   share/icons/hicolor/scalable/apps/orvanti.svg
#   share/metainfo/app.orvanti.orvanti.metainfo.xml
#
# The desktop entry's name matches the program name GTK gives the window
# (g_set_prgname "orvanti": the Wayland app id and the X11 WM_CLASS
# instance); StartupWMClass names the X11 class, "Orvanti". The icon cache and
# the desktop database are refreshed by the triggers of Debian's
# hicolor-icon-theme and desktop-file-utils, so the package has no scripts.
include(GNUInstallDirs)

# The date of the release PROJECT_VERSION, for the AppStream metadata.
set(ORVANTI_RELEASE_DATE 2026-12-31)
set(ORVANTI_PACKAGE_MAINTAINER "Orvanti maintainers <maintainers@orvanti.app>"
    CACHE STRING "Maintainer field of the .deb")

set(_icons ${CMAKE_SOURCE_DIR}/icons)
set(_staged ${CMAKE_BINARY_DIR}/install-data)

configure_file(${_icons}/app.orvanti.orvanti.metainfo.xml.in
               ${_staged}/app.orvanti.orvanti.metainfo.xml @ONLY)
install(FILES ${_staged}/app.orvanti.orvanti.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The prefix is known only when installing (CPack installs under /usr), so
# the desktop entry is written then.
install(CODE "
  set(ORVANTI_INSTALLED_EXECUTABLE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/orvanti\")
  if(ORVANTI_INSTALLED_EXECUTABLE MATCHES \"[^A-Za-z0-9_./+-]\")
    message(FATAL_ERROR \"the desktop entry cannot name \${ORVANTI_INSTALLED_EXECUTABLE}: use a prefix of letters, digits and _ . / + -\")
  endif()
  configure_file(\"${_icons}/orvanti.desktop.in\" \"${_staged}/orvanti.desktop\" @ONLY)
")
install(FILES ${_staged}/orvanti.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# icons/ file -> hicolor folder
foreach(_pair "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256" "icon.svg;scalable")
  list(GET _pair 0 _file)
  list(GET _pair 1 _size)
  get_filename_component(_ext ${_file} LAST_EXT)
  install(FILES ${_icons}/${_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps
          RENAME orvanti${_ext})
endforeach()

# The .deb: orvanti_<version>_<arch>.deb, its Depends computed from the
# executable by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanti)
set(CPACK_PACKAGE_VENDOR Orvanti)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "launcher board for websites, folders and files")
# CPack indents each line of the long description for the control file.
set(CPACK_PACKAGE_DESCRIPTION "\
Orvanti is a desktop launcher board: one full-window board of twelve
categories over a picture that changes with the day of the month, holding
the user's own shortcuts to websites, local folders and local files, each
opened with the system's default program.

The interface is built into the executable; with the built-in backend the
accounts and boards are kept under the user's data folder.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANTI_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
