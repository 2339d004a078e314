# Cross-building for another Debian architecture with Debian's cross compiler (g++-TRIPLET):
#
#   cmake -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/debian.cmake -DDEBIAN_ARCH=arm64
#
# The target's libraries are either installed through multiarch (apt-get install libfoo-dev:arm64)
# or unpacked into a directory of their own, given as -DDEBIAN_SYSROOT=DIR. tools/test-arch does
# either and runs the tests under qemu.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEBIAN_ARCH DEBIAN_SYSROOT DEBIAN_COMPILER)
if(NOT DEBIAN_ARCH)
  message(FATAL_ERROR "cmake/toolchains/debian.cmake: set DEBIAN_ARCH, for example -DDEBIAN_ARCH=arm64")
endif()
foreach(variable GNU_TYPE GNU_CPU MULTIARCH)
  execute_process(
    COMMAND dpkg-architecture -a${DEBIAN_ARCH} -qDEB_HOST_${variable}
    OUTPUT_VARIABLE debian_${variable} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${debian_GNU_CPU})
set(CMAKE_LIBRARY_ARCHITECTURE ${debian_MULTIARCH})
# By its full path: a name alone would be looked for in the sysroot. -DDEBIAN_COMPILER=clang takes
# clang for the target instead, with the cross compiler's C++ library.
if(DEBIAN_COMPILER STREQUAL "clang")
  set(CMAKE_CXX_COMPILER /usr/bin/clang++)
  set(CMAKE_CXX_COMPILER_TARGET ${debian_GNU_TYPE})
elseif(DEBIAN_COMPILER)
  message(FATAL_ERROR "cmake/toolchains/debian.cmake: DEBIAN_COMPILER is clang or unset (gcc), not '${DEBIAN_COMPILER}'")
else()
  set(CMAKE_CXX_COMPILER /usr/bin/${debian_GNU_TYPE}-g++)
endif()

# Programs (python3, the shell) are the build machine's; libraries and headers the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(DEBIAN_SYSROOT)
  set(CMAKE_SYSROOT ${DEBIAN_SYSROOT})
  set(sysroot ${DEBIAN_SYSROOT})
else()
  set(sysroot "")
endif()
# pkg-config reads the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} ${sysroot}/usr/lib/${debian_MULTIARCH}/pkgconfig:${sysroot}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${sysroot})
