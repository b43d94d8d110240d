#!/usr/bin/env bash
# Builds the Windows (MinGW-w64) libraries that the cross build links, into
# one folder that is never committed:
#   cmake/windows-deps.sh FOLDER
# leaves FOLDER/prefix with include/ and lib/ of CVODE (static), the LAPACK
# and BLAS routines of the linear-system solver (static), and GoogleTest.
# CVODE and LAPACK come from the distribution's source packages, fetched
# with a private apt configuration derived from the system's own sources,
# so that the system's configuration is left untouched. Each step leaves a
# stamp and is skipped when its stamp is there.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
deps=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$deps/prefix
toolchain=$here/mingw-w64.cmake
jobs=$(nproc)
mkdir -p "$prefix/include" "$prefix/lib"

# Source lists: every enabled binary source of the system, as a source one.
fetch_sources() {
  [ -f "$deps/stamp-sources" ] && return
  local apt=$deps/apt
  rm -rf "$apt"
  mkdir -p "$apt/sourceparts" "$apt/lists/partial" "$apt/cache/archives/partial"
  : >"$apt/sources.list"
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed -e 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$file" >"$apt/sourceparts/$(basename "$file")"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -n -e 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$apt/sources.list"
  done
  local options=(-o "Dir::Etc::sourceparts=$apt/sourceparts" -o "Dir::Etc::sourcelist=$apt/sources.list"
                 -o "Dir::State::lists=$apt/lists" -o "Dir::Cache=$apt/cache")
  apt-get "${options[@]}" update -qq
  rm -rf "$deps/src"
  mkdir -p "$deps/src"
  (cd "$deps/src" && apt-get "${options[@]}" source -qq sundials lapack >/dev/null)
  touch "$deps/stamp-sources"
}

build_cvode() {
  [ -f "$deps/stamp-cvode" ] && return
  local source
  source=$(find "$deps/src" -maxdepth 1 -type d -name 'sundials-*' | head -n 1)
  cmake -S "$source" -B "$deps/build-sundials" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_CVODE=ON -DBUILD_ARKODE=OFF \
    -DBUILD_CVODES=OFF -DBUILD_IDA=OFF -DBUILD_IDAS=OFF -DBUILD_KINSOL=OFF -DBUILD_CPODES=OFF \
    -DENABLE_MPI=OFF -DENABLE_OPENMP=OFF -DENABLE_PTHREAD=OFF -DEXAMPLES_ENABLE_C=OFF \
    -DEXAMPLES_ENABLE_CXX=OFF -DEXAMPLES_INSTALL=OFF -DBUILD_FORTRAN_MODULE_INTERFACE=OFF \
    -DSUNDIALS_INDEX_SIZE=64 >/dev/null
  cmake --build "$deps/build-sundials" -j "$jobs" >/dev/null
  cmake --install "$deps/build-sundials" >/dev/null
  touch "$deps/stamp-cvode"
}

# The routines the solver calls (source/kernel/lapack.hpp) and, found by
# following their undefined symbols, every routine they call. The error hook
# xerbla is the runtime's own and is left out.
lapack_routines=(dgeequ dlaqge dgetrf dgetrs dlange dgecon dgeqpf dlaic1 dtzrqf dorm2r dtrsm
                 dlatzm dgemv dcopy)

build_lapack() {
  [ -f "$deps/stamp-lapack" ] && return
  local source objects=$deps/build-lapack
  source=$(find "$deps/src" -maxdepth 1 -type d -name 'lapack-*' | head -n 1)
  rm -rf "$objects"
  mkdir -p "$objects"
  fortran() { x86_64-w64-mingw32-gfortran-posix -O2 -frecursive -J "$objects" "$@"; }
  # The modules of constants that the newer routines use come first.
  fortran -c "$source/SRC/la_constants.f90" -o "$objects/la_constants.o"
  fortran -c "$source/SRC/la_xisnan.F90" -o "$objects/la_xisnan.o"
  local pending=("${lapack_routines[@]}") done=" xerbla " name file
  while ((${#pending[@]})); do
    local next=()
    for name in "${pending[@]}"; do
      [[ $done == *" $name "* ]] && continue
      done+="$name "
      file=""
      for folder in SRC SRC/DEPRECATED BLAS/SRC INSTALL; do
        for suffix in f f90 F90; do
          [ -z "$file" ] && [ -f "$source/$folder/$name.$suffix" ] && file=$source/$folder/$name.$suffix
        done
      done
      if [ -z "$file" ]; then
        echo "windows-deps: no source for LAPACK routine $name" >&2
        exit 1
      fi
      fortran -c "$file" -o "$objects/$name.o"
      # Fortran symbols carry a trailing underscore; the runtime's own
      # (_gfortran_...) and the C library's do not.
      while read -r symbol; do
        next+=("${symbol%_}")
      done < <(x86_64-w64-mingw32-nm -u "$objects/$name.o" | awk '{print $2}' | grep -E '^[a-z0-9]+_$' || true)
    done
    pending=("${next[@]}")
  done
  rm -f "$prefix/lib/liblapack.a" "$prefix/lib/libblas.a"
  local blas=() lapack=()
  for file in "$objects"/*.o; do
    name=$(basename "$file" .o)
    if compgen -G "$source/BLAS/SRC/$name.*" >/dev/null; then blas+=("$file"); else lapack+=("$file"); fi
  done
  x86_64-w64-mingw32-ar rcs "$prefix/lib/liblapack.a" "${lapack[@]}"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libblas.a" "${blas[@]}"
  touch "$deps/stamp-lapack"
}

build_googletest() {
  [ -f "$deps/stamp-googletest" ] && return
  cmake -S /usr/src/googletest -B "$deps/build-googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$deps/build-googletest" -j "$jobs" >/dev/null
  cmake --install "$deps/build-googletest" >/dev/null
  touch "$deps/stamp-googletest"
}

# uthash is a header of its own, the same for every system.
copy_uthash() {
  cp /usr/include/uthash.h "$prefix/include/uthash.h"
}

fetch_sources
copy_uthash
build_cvode
build_lapack
build_googletest
