# A compiler fault that corrupts results silently: g++ 12.2 at -O2 and -O3
# drops the rounding of (float) conversions stored back as double when the
# straight-line (SLP) vectorizer pairs two such stores. Code that emulates
# single-precision rounding in double is exposed to it.
#
# qor_probe_float_store_rounding() compiles and runs the minimal case
# (cmake/probes/float_store_case.h) with the chosen compiler, the flags of the
# build type, the library's flags and the sanitizers of the build. When the case loses its roundings it
# adds the first flag that turns the vectorizer off and cures the case to
# QOR_KERNEL_FLAGS (the library, the stand-ins and whatever else uses
# qor_apply_flags), and stops the configuration when none does. It sets, in
# the caller's scope:
#   QOR_FLOAT_STORE_FAULT        ON when the case failed with the plain flags
#   QOR_FLOAT_STORE_FLAG         the flag added ("" when none)
#   QOR_KERNEL_FLAGS_UNPROBED    the kernel flags as the probe compiled them
# and records the finding in generated/qor_build_probes.h for the tests.

function(qor_float_store_try result flags link_flags)
  set(dir ${CMAKE_BINARY_DIR}/probes/float_store)
  file(MAKE_DIRECTORY ${dir})
  try_run(qor_float_store_run qor_float_store_compiled ${dir} ${CMAKE_SOURCE_DIR}/cmake/probes/float_store_probe.cpp
          CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${CMAKE_SOURCE_DIR}/cmake/probes"
          COMPILE_DEFINITIONS ${flags}
          LINK_OPTIONS ${link_flags}
          COMPILE_OUTPUT_VARIABLE compile_output)
  # try_run keeps the exit code in the cache: drop it, so that every call
  # and every configuration runs the case again.
  set(run_result ${qor_float_store_run})
  unset(qor_float_store_run CACHE)
  if(NOT qor_float_store_compiled)
    set(${result} "NOCOMPILE" PARENT_SCOPE)
  elseif(run_result EQUAL 0)
    set(${result} "ROUNDED" PARENT_SCOPE)
  else()
    set(${result} "DROPPED" PARENT_SCOPE)
  endif()
endfunction()

function(qor_probe_float_store_rounding)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  separate_arguments(type_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
  set(flags ${type_flags} ${QOR_KERNEL_FLAGS})
  set(link_flags "")
  # Instrumented builds compile the case instrumented too: the sanitizers
  # change what the vectorizer does.
  if(QOR_SANITIZE)
    list(APPEND flags -fsanitize=${QOR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    list(APPEND link_flags -fsanitize=${QOR_SANITIZE})
  endif()
  set(fault OFF)
  set(cure "")
  if(CMAKE_CROSSCOMPILING)
    # The case cannot run here: take the fault as shown.
    set(fault ON)
    set(cure -fno-tree-slp-vectorize)
    message(STATUS "Float store rounding probe: cross-compiling, adding ${cure}")
  else()
    qor_float_store_try(plain "${flags}" "${link_flags}")
    if(plain STREQUAL "NOCOMPILE")
      message(FATAL_ERROR "Float store rounding probe: the case does not compile with ${flags}")
    endif()
    if(plain STREQUAL "DROPPED")
      set(fault ON)
      foreach(candidate -fno-tree-slp-vectorize -fno-slp-vectorize)
        qor_float_store_try(cured "${flags};${candidate}" "${link_flags}")
        if(cured STREQUAL "ROUNDED")
          set(cure ${candidate})
          break()
        endif()
      endforeach()
      if(cure STREQUAL "")
        message(FATAL_ERROR "Float store rounding probe: ${CMAKE_CXX_COMPILER} drops float roundings "
                            "stored as double, and no flag tried cures it")
      endif()
      message(STATUS "Float store rounding probe: the compiler drops float roundings stored as "
                     "double; the library builds with ${cure}")
    else()
      message(STATUS "Float store rounding probe: float roundings stored as double are kept")
    endif()
  endif()
  set(QOR_KERNEL_FLAGS_UNPROBED ${QOR_KERNEL_FLAGS} PARENT_SCOPE)
  if(fault)
    set(QOR_KERNEL_FLAGS ${QOR_KERNEL_FLAGS} ${cure} PARENT_SCOPE)
    set(QOR_FLOAT_STORE_FAULT_VALUE 1)
  else()
    set(QOR_FLOAT_STORE_FAULT_VALUE 0)
  endif()
  set(QOR_FLOAT_STORE_FAULT ${fault} PARENT_SCOPE)
  set(QOR_FLOAT_STORE_FLAG "${cure}" PARENT_SCOPE)
  set(QOR_FLOAT_STORE_FLAG_VALUE "${cure}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/probes/qor_build_probes.h.in
                 ${CMAKE_BINARY_DIR}/generated/qor_build_probes.h @ONLY)
endfunction()
