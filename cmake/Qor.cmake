# Build conventions shared by every component of the library.
#
# A component is an OBJECT library registered with qor_component(); at the end
# of configuration qor_finish_library() links every registered component into
# the shared library libqor_kernels_sse42.so (exports limited by a version
# script generated from the components' export lists) and into the static
# archive qor_internal that the tests link whole.

set(QOR_KERNEL_FLAGS
  -msse4.2 -mno-fma -ffp-contract=off -fno-fast-math
  -fvisibility=hidden -fvisibility-inlines-hidden)
# Thread-local data through descriptors: a kernel's look-up of its thread's
# block is then a load at a fixed offset instead of a call into the dynamic
# loader, also when a host loads the library with dlopen (clang 14 on this
# target has no such option).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND QOR_KERNEL_FLAGS -mtls-dialect=gnu2)
endif()
# The probe of a compiler fault that drops float roundings stored as double
# adds its cure to QOR_KERNEL_FLAGS when the compiler shows the fault.
include(${CMAKE_CURRENT_LIST_DIR}/FloatStoreProbe.cmake)
qor_probe_float_store_rounding()
set(QOR_WARNING_FLAGS -Wall -Wextra)
if(QOR_WERROR)
  list(APPEND QOR_WARNING_FLAGS -Werror)
endif()
if(QOR_SANITIZE)
  add_compile_options(-fsanitize=${QOR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QOR_SANITIZE})
  # clang's undefined-behaviour set also checks the type of every indirect
  # call. The generator records call each generator's integer output through
  # the one pointer type of the record, whatever its unit (64- and 128-bit
  # generators write wider words), and entry points found by name are called
  # through the forwarders' own declarations: both are the layout's intent.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND QOR_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize=function)
  endif()
endif()
# Fuzzing build (clang): every object carries libFuzzer's coverage hooks; the
# fuzzing targets link the fuzzer itself.
option(QOR_FUZZ "Build the fuzzing targets (clang only)" OFF)
if(QOR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  # clang links its sanitizer runtime into executables only: shared objects
  # (the stand-ins, linked with -z defs) take it from its shared form.
  if(QOR_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE qor_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(qor_asan_folder ${qor_asan_runtime} DIRECTORY)
    add_link_options(-shared-libasan -Wl,-rpath,${qor_asan_folder})
  endif()
endif()

# RUNPATH $ORIGIN on everything we link, in the build folder and installed;
# installed objects also keep the folders of the system libraries they link
# from outside the default search path (the 64-bit-integer BLAS).
set(CMAKE_BUILD_RPATH "$ORIGIN")
set(CMAKE_INSTALL_RPATH "$ORIGIN")
set(CMAKE_INSTALL_RPATH_USE_LINK_PATH TRUE)
add_link_options(-Wl,--enable-new-dtags)

set_property(GLOBAL PROPERTY QOR_COMPONENTS "")
set_property(GLOBAL PROPERTY QOR_EXPORT_FILES "")
set_property(GLOBAL PROPERTY QOR_EXPORT_DEPENDS "")

# Apply the kernel build rules to a target (library code and stand-ins).
function(qor_apply_flags target)
  target_compile_options(${target} PRIVATE ${QOR_KERNEL_FLAGS} ${QOR_WARNING_FLAGS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include
                                                ${CMAKE_BINARY_DIR}/generated)
endfunction()

# qor_exports_from_list(LIST file PREFIX text OUT var RULES pattern names ...)
# The export list of a component made, at configure time, from the rows of its
# list file (an X-macro .def): each row that matches a pattern (a CMake regular
# expression over the whole row) gives the names of its rule, with \\1 .. \\9
# the pattern's groups and ',' between several names. A row that starts with
# PREFIX and matches no rule stops the configuration. OUT receives the path
# of the list, in the component's build folder, for qor_component(EXPORTS).
function(qor_exports_from_list)
  cmake_parse_arguments(E "" "LIST;OUT;PREFIX" "RULES" ${ARGN})
  get_filename_component(name ${E_LIST} NAME)
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${E_LIST} rows REGEX "^${E_PREFIX}")
  file(RELATIVE_PATH where ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${E_LIST})
  set(text "# Made from ${where}; not edited by hand.\n")
  list(LENGTH E_RULES count)
  math(EXPR last "${count} - 1")
  foreach(row IN LISTS rows)
    set(matched FALSE)
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET E_RULES ${i} pattern)
      list(GET E_RULES ${j} names)
      if(NOT matched AND row MATCHES "${pattern}")
        string(REGEX REPLACE "${pattern}" "${names}" made "${row}")
        string(REPLACE "," "\n" made "${made}")
        string(APPEND text "${made}\n")
        set(matched TRUE)
      endif()
    endforeach()
    if(NOT matched)
      message(FATAL_ERROR "${where}: a row of no known form: ${row}")
    endif()
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/exports.txt)
  file(WRITE ${file}.new "${text}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${E_LIST})
  set(${E_OUT} ${file} PARENT_SCOPE)
endfunction()

# qor_component(NAME name SOURCES ... [EXPORTS file ...] [EXPORT_DEPENDS target ...]
#               [LINK lib ...])
# EXPORTS: text files with one exported symbol name per line ('#' comments
# allowed); they may be generated files, in which case EXPORT_DEPENDS names the
# target that generates them.
function(qor_component)
  cmake_parse_arguments(C "" "NAME" "SOURCES;EXPORTS;EXPORT_DEPENDS;LINK" ${ARGN})
  add_library(${C_NAME} OBJECT ${C_SOURCES})
  qor_apply_flags(${C_NAME})
  if(C_LINK)
    target_link_libraries(${C_NAME} PUBLIC ${C_LINK})
  endif()
  foreach(dep IN LISTS C_EXPORT_DEPENDS)
    add_dependencies(${C_NAME} ${dep})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QOR_COMPONENTS ${C_NAME})
  foreach(f IN LISTS C_EXPORTS)
    if(NOT IS_ABSOLUTE ${f})
      set(f ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endif()
    set_property(GLOBAL APPEND PROPERTY QOR_EXPORT_FILES ${f})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QOR_EXPORT_DEPENDS ${C_EXPORT_DEPENDS})
endfunction()

function(qor_finish_library)
  get_property(components GLOBAL PROPERTY QOR_COMPONENTS)
  get_property(export_files GLOBAL PROPERTY QOR_EXPORT_FILES)
  get_property(export_depends GLOBAL PROPERTY QOR_EXPORT_DEPENDS)

  set(map ${CMAKE_BINARY_DIR}/generated/qor_exports.map)
  set(list ${CMAKE_BINARY_DIR}/generated/qor_exports.txt)
  # The file list travels as one shell word: '|' instead of CMake's ';'.
  string(REPLACE ";" "|" export_inputs "${export_files}")
  add_custom_command(
    OUTPUT ${map} ${list}
    COMMAND ${CMAKE_COMMAND} -DMAP=${map} -DLIST=${list} "-DINPUTS=${export_inputs}"
            -P ${CMAKE_SOURCE_DIR}/cmake/make_version_script.cmake
    DEPENDS ${export_files} ${CMAKE_SOURCE_DIR}/cmake/make_version_script.cmake
    COMMENT "Generating the export version script"
    VERBATIM)
  add_custom_target(qor_exports DEPENDS ${map} ${list})
  foreach(dep IN LISTS export_depends)
    add_dependencies(qor_exports ${dep})
  endforeach()

  set(objects "")
  set(links "")
  foreach(c IN LISTS components)
    list(APPEND objects $<TARGET_OBJECTS:${c}>)
    get_target_property(l ${c} INTERFACE_LINK_LIBRARIES)
    if(l)
      list(APPEND links ${l})
    endif()
  endforeach()

  add_library(qor_kernels_sse42 SHARED ${objects})
  add_dependencies(qor_kernels_sse42 qor_exports)
  target_link_libraries(qor_kernels_sse42 PRIVATE ${links} ${CMAKE_DL_LIBS} pthread)
  target_link_options(qor_kernels_sse42 PRIVATE -Wl,--version-script=${map} -Wl,-z,defs
                      -Wl,-soname,libqor_kernels_sse42.so)
  set_target_properties(qor_kernels_sse42 PROPERTIES LINK_DEPENDS ${map})

  # The same objects as an archive, linked whole into the tests so that they
  # can reach internal routines as well as the exported ones.
  add_library(qor_internal STATIC ${objects})
  target_link_libraries(qor_internal PUBLIC ${links} ${CMAKE_DL_LIBS} pthread)
  target_include_directories(qor_internal PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include
                                                 ${CMAKE_BINARY_DIR}/generated)
  set(QOR_EXPORT_LIST ${list} PARENT_SCOPE)
endfunction()

# Adds every subdirectory of the calling directory that has a CMakeLists.txt,
# in name order: a group of families or kernels joins the build by its folder
# alone.
function(qor_add_child_directories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
