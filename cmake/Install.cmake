# Installing Corvalune as a Linux desktop program, and packaging it for Debian.
#
#   lib/corvalune/corvalune                       the program, and beside it
#   lib/corvalune/corvalune-contact-sheet         the contact sheet command
#   lib/corvalune/corvalune-error-box             the program's error box, which it starts
#   lib/corvalune/zeus.bmp -> ../../share/corvalune/zeus.bmp   the bitmap they read by default
#   bin/corvalune, bin/corvalune-contact-sheet    links to them, for the PATH and the desktop entry
#   share/applications/org.corvalune.Corvalune.desktop
#   share/metainfo/org.corvalune.Corvalune.metainfo.xml
#   share/icons/hicolor/NxN/apps/org.corvalune.Corvalune.png, from 16x16 to 256x256
#   share/man/man6/corvalune.6.gz, share/man/man1/corvalune-contact-sheet.1.gz
#   share/doc/corvalune/copyright, share/doc/corvalune/changelog.gz
include(GNUInstallDirs)
# Directories as Debian wants them (0755), whatever the umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs read their bitmap from the directory of their executable (links resolved), so they
# get a directory of their own. A plain lib/ rather than CMAKE_INSTALL_LIBDIR, which on Debian is
# the multiarch directory for shared libraries. The bitmap itself, the same on every architecture,
# lives in share/ and is linked in.
set(CORVALUNE_PROGRAM_DIR lib/corvalune)
set(CORVALUNE_DATA_DIR ${CMAKE_INSTALL_DATADIR}/corvalune)
install(TARGETS corvalune corvalune-contact-sheet corvalune-error-box RUNTIME DESTINATION ${CORVALUNE_PROGRAM_DIR})
install(FILES ${CMAKE_BINARY_DIR}/zeus.bmp DESTINATION ${CORVALUNE_DATA_DIR})

# Installs a relative link `directory`/`name` to `target` (both under the prefix), so that the
# installed tree works wherever it is unpacked (DESTDIR, dpkg -x). It is made in the build tree
# and installed as the link it is.
function(corvalune_install_link directory name target)
  file(RELATIVE_PATH relative /${directory} /${target})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links/${directory})
  file(CREATE_LINK ${relative} ${CMAKE_BINARY_DIR}/install-links/${directory}/${name} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/install-links/${directory}/${name} DESTINATION ${directory})
endfunction()
corvalune_install_link(${CMAKE_INSTALL_BINDIR} corvalune ${CORVALUNE_PROGRAM_DIR}/corvalune)
corvalune_install_link(${CMAKE_INSTALL_BINDIR} corvalune-contact-sheet ${CORVALUNE_PROGRAM_DIR}/corvalune-contact-sheet)
corvalune_install_link(${CORVALUNE_PROGRAM_DIR} zeus.bmp ${CORVALUNE_DATA_DIR}/zeus.bmp)

install(FILES data/org.corvalune.Corvalune.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/org.corvalune.Corvalune.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Every size drawn into data/icons/NxN/ (tools/renew-references).
file(GLOB icon_sizes RELATIVE ${CMAKE_SOURCE_DIR}/data/icons ${CMAKE_SOURCE_DIR}/data/icons/*x*)
foreach(size IN LISTS icon_sizes)
  install(FILES data/icons/${size}/org.corvalune.Corvalune.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()

# The changelog's newest entry names the version being built; a release that forgets it fails here.
file(STRINGS data/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^corvalune \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/changelog begins '${changelog_head}', not with version ${PROJECT_VERSION}")
endif()

# Manual pages and the changelog go in compressed as Debian wants them: gzip -9, without the name
# and time of the file, so that every build makes the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(install_data ${CMAKE_BINARY_DIR}/install-data)
configure_file(data/man/corvalune.6.in ${install_data}/corvalune.6 @ONLY)
configure_file(data/man/corvalune-contact-sheet.1.in ${install_data}/corvalune-contact-sheet.1 @ONLY)
configure_file(data/changelog ${install_data}/changelog COPYONLY)
set(compressed "")
foreach(file corvalune.6 corvalune-contact-sheet.1 changelog)
  add_custom_command(
    OUTPUT ${install_data}/${file}.gz
    COMMAND ${GZIP_PROGRAM} -9 --no-name --keep --force ${install_data}/${file}
    DEPENDS ${install_data}/${file})
  list(APPEND compressed ${install_data}/${file}.gz)
endforeach()
add_custom_target(compressed_install_data ALL DEPENDS ${compressed})
install(FILES ${install_data}/corvalune.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${install_data}/corvalune-contact-sheet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/copyright ${install_data}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A program the build needs, found, or the configuration stops naming it and the package it is in.
# Only a file that may be run counts as found (CMake 3.19's rule; the project allows 3.18).
if(POLICY CMP0109)
  cmake_policy(SET CMP0109 NEW)
endif()
function(corvalune_require_program variable name package why)
  find_program(${variable} ${name})
  if(NOT ${variable})
    message(FATAL_ERROR "${name} is not installed, and ${why}: install ${package} (tools/setup package does)")
  endif()
endfunction()

# A Debian package is built with the hardening flags that dpkg-buildflags gives (all of them:
# lintian asks for fortified functions and immediate binding). Its -O and -g are left out, so that
# the build type still decides how the code is optimised.
# A cross-build's are those of the target, whose Debian architecture its compiler's type names.
option(CORVALUNE_DEBIAN_BUILD_FLAGS "Compile and link with the hardening flags of dpkg-buildflags" OFF)
set(debian_host_arch "")
if(CMAKE_CROSSCOMPILING)
  corvalune_require_program(DPKG_ARCHITECTURE dpkg-architecture dpkg-dev
    "it names the Debian architecture of the target")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE target_type
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${DPKG_ARCHITECTURE} -t${target_type} -qDEB_HOST_ARCH OUTPUT_VARIABLE debian_host_arch
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
if(CORVALUNE_DEBIAN_BUILD_FLAGS)
  corvalune_require_program(DPKG_BUILDFLAGS dpkg-buildflags dpkg-dev "the package's hardening flags come from it")
  # cpack's, for the package's dependencies.
  corvalune_require_program(DPKG_SHLIBDEPS dpkg-shlibdeps dpkg-dev "cpack works out the package's dependencies with it")
  corvalune_require_program(FILE_PROGRAM file file "cpack finds the package's executables with it")
  set(for_host "")
  if(debian_host_arch)
    set(for_host DEB_HOST_ARCH=${debian_host_arch})
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${for_host} ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g)$")
    set(debian_${kind} ${flags})
  endforeach()
  target_compile_options(corvalune_flags INTERFACE ${debian_CPPFLAGS} ${debian_CXXFLAGS})
  target_link_options(corvalune_flags INTERFACE ${debian_LDFLAGS})
endif()

# `cpack` in a build directory writes corvalune_<version>_<architecture>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvalune)
set(CPACK_PACKAGE_VENDOR "Corvalune developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spinning textured cube that shows texture filtering and wrapping")
# Lines of the long description as Debian wants them: at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Corvalune draws a lit, textured cube spinning about two axes with the\n"
  "fixed-function OpenGL ES 1.1 pipeline. A popup menu on the left button steps\n"
  "through four texture objects made from one picture (nearest, linear, linear\n"
  "clamped to the edge in T, and mipmapped), switches lighting off or on, or\n"
  "quits.\n"
  "\n"
  "The command corvalune-contact-sheet draws the four, lit and unlit, near and\n"
  "far, for any bitmap into a PNG picture, without a display.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvalune developers <developers@corvalune.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries the executables link and names the packages that hold them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Where the build does its float arithmetic in SSE2 (32-bit x86, see CMakeLists.txt), which not
# every processor of Debian's i386 has, the package says so: sse2-support refuses to install, with
# a message, on a processor without it, where the program would stop at an illegal instruction.
if(NOT CORVALUNE_FLOATS_EVALUATED_IN_THEIR_TYPE)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS sse2-support)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# cpack takes the build machine's architecture; a cross-build's package is the target's.
if(debian_host_arch)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_host_arch})
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
