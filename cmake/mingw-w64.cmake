# Cross build for Windows x86-64 with MinGW-w64 (POSIX threads), programs
# run under Wine. The Windows builds of the dependencies are looked for in
# VELKOR_WINDOWS_DEPS (default: build-win-deps/prefix beside this folder),
# which cmake/windows-deps.sh fills.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_Fortran_COMPILER x86_64-w64-mingw32-gfortran-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(DEFINED ENV{VELKOR_WINDOWS_DEPS})
  set(VELKOR_WINDOWS_DEPS "$ENV{VELKOR_WINDOWS_DEPS}")
else()
  get_filename_component(VELKOR_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-win-deps/prefix"
                         ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${VELKOR_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Header-only dependencies (uthash) are found as the system's would be.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${VELKOR_WINDOWS_DEPS}/include")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${VELKOR_WINDOWS_DEPS}/include")

# Programs and libraries carry the compiler's runtime (libgcc, libstdc++,
# winpthread) inside, so that they need nothing beyond the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine in a private prefix, quietly.
if(DEFINED ENV{WINEPREFIX})
  set(VELKOR_WINE_PREFIX "$ENV{WINEPREFIX}")
else()
  set(VELKOR_WINE_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build-win/wine")
endif()
find_program(VELKOR_WINE NAMES wine wine64)
if(VELKOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env "WINEPREFIX=${VELKOR_WINE_PREFIX}" WINEDEBUG=-all
      ${VELKOR_WINE})
endif()
