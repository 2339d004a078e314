# Installing Corvalune as a Linux desktop program, and packaging it for Debian.
#
#   lib/corvalune/corvalune, lib/corvalune/zeus.bmp   the program beside the bitmap it reads
#   bin/corvalune -> ../lib/corvalune/corvalune        what the PATH and the desktop entry find
#   share/applications/org.corvalune.Corvalune.desktop
#   share/icons/hicolor/256x256/apps/org.corvalune.Corvalune.png
include(GNUInstallDirs)

# The program reads its bitmap from the directory of its executable (links resolved), so the two
# get a directory of their own. A plain lib/ rather than CMAKE_INSTALL_LIBDIR, which on Debian is the
# multiarch directory for shared libraries.
set(CORVALUNE_PROGRAM_DIR lib/corvalune)
install(TARGETS corvalune RUNTIME DESTINATION ${CORVALUNE_PROGRAM_DIR})
install(FILES ${CMAKE_BINARY_DIR}/zeus.bmp DESTINATION ${CORVALUNE_PROGRAM_DIR})

# A relative link, so that the installed tree works wherever it is unpacked (DESTDIR, dpkg -x).
# It is made in the build tree and installed as the link it is.
file(RELATIVE_PATH corvalune_link_target /${CMAKE_INSTALL_BINDIR} /${CORVALUNE_PROGRAM_DIR}/corvalune)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
file(CREATE_LINK ${corvalune_link_target} ${CMAKE_BINARY_DIR}/install-links/corvalune SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install-links/corvalune DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES data/org.corvalune.Corvalune.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/icons/org.corvalune.Corvalune.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

# `cpack` in a build directory writes corvalune_<version>_<architecture>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvalune)
set(CPACK_PACKAGE_VENDOR "Corvalune developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spinning textured cube that shows texture filtering and wrapping")
# Lines of the long description as Debian wants them, short enough for a terminal.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Corvalune draws a lit, textured cube spinning about two axes with the\n"
  "fixed-function OpenGL ES 1.1 pipeline. A popup menu on the left button steps\n"
  "through four texture objects made from one picture (nearest, linear, linear\n"
  "clamped to the edge in T, and mipmapped), switches lighting off or on, or quits.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvalune developers <developers@corvalune.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries the executable links and names the packages that hold them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
