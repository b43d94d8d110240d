# Shared build settings: warnings, reproducible floating point, sanitizers,
# one object library per layer, and the packaging of a unit.

set(VELKOR_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -Wformat=2 -Werror)
set(VELKOR_FLAGS -ffp-contract=off -fno-fast-math)
if(VELKOR_SANITIZE)
  list(APPEND VELKOR_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VELKOR_SANITIZE_THREAD)
  list(APPEND VELKOR_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# A unit is optimised across its layers when it is linked: the calls from
# layer to layer that every model evaluation makes are inlined (5 to 9 % of
# a co-simulation step). GCC's own objects only: the fuzz build (clang), the
# sanitizers and the Windows build compile as before.
set(VELKOR_LTO_COMPILE "")
set(VELKOR_LTO_LINK "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32 AND NOT VELKOR_SANITIZE
   AND NOT VELKOR_SANITIZE_THREAD)
  set(VELKOR_LTO_COMPILE -flto=auto)
  set(VELKOR_LTO_LINK -flto=auto ${VELKOR_FLAGS})
endif()

# velkor_layer(name HEADERS folder [OBJECT] DEPENDS layers... LIBS libs... SYSTEM_INCLUDES dirs...):
# a static library from the .cpp files of the current folder (an object
# library with OBJECT, as models are, so that a unit always carries the whole
# model). Its headers are included as "<folder>/x.hpp" through a folder of
# their own in the build tree, so a layer sees only its own headers and those
# of the layers it depends on: an include that points upwards fails to compile.
function(velkor_layer name)
  cmake_parse_arguments(ARG "OBJECT" "HEADERS" "DEPENDS;LIBS;SYSTEM_INCLUDES" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${ARG_HEADERS})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${ARG_HEADERS} SYMBOLIC)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  if(NOT sources)
    # Headers only, so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_include_directories(${name} SYSTEM INTERFACE ${ARG_SYSTEM_INCLUDES})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} ${ARG_LIBS})
    return()
  endif()
  if(ARG_OBJECT)
    add_library(${name} OBJECT ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_compile_options(${name} PRIVATE ${VELKOR_WARNINGS} ${VELKOR_FLAGS} ${VELKOR_LTO_COMPILE})
  target_include_directories(${name} PUBLIC ${root})
  target_include_directories(${name} SYSTEM PUBLIC ${ARG_SYSTEM_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_LIBS})
endfunction()

# velkor_unit(Name MODEL target): the FMI shared library of one model and its
# .fmu in dist/. The library exports exactly the FMI functions and carries its
# C++ runtime with it, so that it needs nothing but libc and libm.
# Without PACKAGE only the library is built (test fixtures).
set(VELKOR_WINDOWS_UNITS "" CACHE PATH
    "Folder of the units built for Windows, packaged beside the Linux libraries")
function(velkor_unit name)
  cmake_parse_arguments(ARG "PACKAGE" "MODEL" "" ${ARGN})
  # The exports and the system's library entry are compiled into the unit
  # itself: from a static archive the linker would take only what something
  # references.
  if(WIN32)
    set(entry ${PROJECT_SOURCE_DIR}/source/platform/entry/library_entry_windows.cpp)
  else()
    set(entry ${PROJECT_SOURCE_DIR}/source/platform/entry/library_entry_posix.cpp)
  endif()
  add_library(${name} SHARED ${PROJECT_SOURCE_DIR}/source/fmi/exports/exports.cpp ${entry})
  target_compile_options(${name} PRIVATE ${VELKOR_WARNINGS} ${VELKOR_FLAGS} ${VELKOR_LTO_COMPILE})
  target_link_options(${name} PRIVATE ${VELKOR_LTO_LINK})
  target_link_libraries(${name} PRIVATE velkor_fmi ${ARG_MODEL})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/units
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/units
                        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/units/import)
  if(WIN32)
    # A DLL: the .def file names the exports, and the compiler's runtime
    # (libgcc, libstdc++, winpthread) is linked in, so that the unit imports
    # only from the system's own DLLs.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/exports.def)
    target_link_options(${name} PRIVATE -Wl,--gc-sections -static)
  else()
    target_link_options(${name} PRIVATE
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map
      -Wl,--no-undefined -Wl,--gc-sections -Wl,-z,defs
      -static-libstdc++ -static-libgcc)
  endif()
  if(NOT VELKOR_SANITIZE AND NOT VELKOR_SANITIZE_THREAD)
    target_link_options(${name} PRIVATE -s)
  endif()

  if(NOT ARG_PACKAGE)
    return()
  endif()
  add_executable(${name}_describe ${PROJECT_SOURCE_DIR}/source/fmi/describe/describe_main.cpp)
  target_link_libraries(${name}_describe PRIVATE velkor_describe ${ARG_MODEL})
  set(stage ${CMAKE_BINARY_DIR}/fmu/${name})
  if(WIN32)
    # The Windows build stages its unit (its tests read the staged model
    # description); the Linux build writes the .fmu, with the DLL from the
    # folder VELKOR_WINDOWS_UNITS when that is given.
    set(staged ${stage}/modelDescription.xml)
    add_custom_command(OUTPUT ${staged}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/binaries/win64
      COMMAND ${name}_describe ${name} ${staged}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${name}> ${stage}/binaries/win64/${name}.dll
      DEPENDS ${name} ${name}_describe
      COMMENT "Staging ${name} for Windows")
    add_custom_target(${name}_fmu ALL DEPENDS ${staged})
    return()
  endif()
  set(fmu ${VELKOR_DIST_DIR}/${name}.fmu)
  set(windows_copy "")
  set(windows_dll "")
  if(VELKOR_WINDOWS_UNITS AND EXISTS ${VELKOR_WINDOWS_UNITS}/${name}.dll)
    set(windows_dll ${VELKOR_WINDOWS_UNITS}/${name}.dll)
    set(windows_copy COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/binaries/win64
                     COMMAND ${CMAKE_COMMAND} -E copy ${windows_dll}
                     ${stage}/binaries/win64/${name}.dll)
  endif()
  add_custom_command(OUTPUT ${fmu}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/binaries/linux64 ${stage}/documentation ${VELKOR_DIST_DIR}
    COMMAND ${name}_describe ${name} ${stage}/modelDescription.xml
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${name}> ${stage}/binaries/linux64/${name}.so
    ${windows_copy}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/licenses.txt ${stage}/documentation/licenses.txt
    COMMAND ${CMAKE_COMMAND} -E rm -f ${fmu}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${fmu} --format=zip modelDescription.xml binaries documentation
    DEPENDS ${name} ${name}_describe ${PROJECT_SOURCE_DIR}/docs/licenses.txt ${windows_dll}
    COMMENT "Packaging ${name}.fmu")
  add_custom_target(${name}_fmu ALL DEPENDS ${fmu})
endfunction()
