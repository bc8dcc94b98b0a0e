# Installs the build into a temporary prefix and, from a folder outside the
# source and build trees, builds every example of examples/*.c with only the
# installed headers and the flags of the installed pkg-config file, and runs
# each one. Also checks that every public header of include/ is installed
# unchanged and that the pkg-config file describes every component.
# -DBUILD_DIR=... -DSOURCE_DIR=... -DCC=... [-DSANITIZE=address,undefined]
include(${CMAKE_CURRENT_LIST_DIR}/install_steps.cmake)
qor_fresh_root(qor_examples programs)

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(problems "")
file(GLOB headers RELATIVE ${SOURCE_DIR}/include ${SOURCE_DIR}/include/*.h)
if(NOT headers)
  string(APPEND problems "no public header found in ${SOURCE_DIR}/include\n")
endif()
foreach(header IN LISTS headers)
  if(NOT EXISTS ${prefix}/include/${header})
    string(APPEND problems "${header} is not installed\n")
  else()
    file(SHA256 ${SOURCE_DIR}/include/${header} source_hash)
    file(SHA256 ${prefix}/include/${header} installed_hash)
    if(NOT source_hash STREQUAL installed_hash)
      string(APPEND problems "the installed ${header} differs from include/${header}\n")
    endif()
  endif()
endforeach()

set(pc_env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig)
run_step("pkg-config" ${pc_env} pkg-config --cflags --libs qor_kernels_sse42)
separate_arguments(pc_flags UNIX_COMMAND "${step_out}")
run_step("pkg-config libdir" ${pc_env} pkg-config --variable=libdir qor_kernels_sse42)
string(STRIP "${step_out}" libdir)
file(READ ${prefix}/lib/pkgconfig/qor_kernels_sse42.pc pc_text)
foreach(component "vector mathematics" "random streams" "distributions" "summary statistics"
                  "convolution" "correlation" "data fitting")
  string(FIND "${pc_text}" "${component}" at)
  if(at LESS 0)
    string(APPEND problems "the pkg-config description does not name ${component}\n")
  endif()
endforeach()

set(sanitize_flags "")
if(SANITIZE)
  set(sanitize_flags -fsanitize=${SANITIZE})
endif()
file(GLOB examples ${SOURCE_DIR}/examples/*.c)
if(NOT examples)
  string(APPEND problems "no example found in ${SOURCE_DIR}/examples\n")
endif()
set(report "")
foreach(example IN LISTS examples)
  get_filename_component(name ${example} NAME_WE)
  # A copy outside the source tree, so that no header beside the source is
  # found by accident.
  file(COPY ${example} DESTINATION ${root}/programs)
  run_step("building ${name}" ${CC} -std=c99 -Wall -Wextra -Werror -pedantic ${sanitize_flags}
           ${root}/programs/${name}.c -o ${root}/programs/${name} ${pc_flags}
           -Wl,-rpath,${libdir} -lm)
  run_step("running ${name}" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=LD_PRELOAD
           --unset=QOR_DEBUG_CPU_TYPE --unset=QOR_ZAM_MODE ${root}/programs/${name})
  if(NOT step_out MATCHES ": ok\n$")
    string(APPEND problems "${name} did not report ok:\n${step_out}\n")
  endif()
  string(APPEND report "${name}:\n${step_out}")
endforeach()

file(REMOVE_RECURSE ${root})
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "examples built from ${prefix} and run in ${root}/work:\n${report}")
