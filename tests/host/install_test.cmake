# Installs the build into a temporary prefix, builds the installed-copy host
# against it with the flags of its pkg-config file, and runs the host from a
# third folder with nothing of the build folder in reach.
# -DBUILD_DIR=... -DHOST_SOURCE=... -DCC=... [-DSANITIZE=address,undefined]
include(${CMAKE_CURRENT_LIST_DIR}/install_steps.cmake)
qor_fresh_root(qor_install host)

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(pc_env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig)
run_step("pkg-config" ${pc_env} pkg-config --cflags --libs qor_kernels_sse42)
separate_arguments(pc_flags UNIX_COMMAND "${step_out}")
run_step("pkg-config libdir" ${pc_env} pkg-config --variable=libdir qor_kernels_sse42)
string(STRIP "${step_out}" libdir)
set(sanitize_flags "")
if(SANITIZE)
  set(sanitize_flags -fsanitize=${SANITIZE})
endif()
run_step("building the host" ${CC} ${sanitize_flags} ${HOST_SOURCE} -o ${root}/host/installed_host
         ${pc_flags} -Wl,-rpath,${libdir} -lm)
run_step("running the host" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=LD_PRELOAD
         --unset=QOR_DEBUG_CPU_TYPE --unset=QOR_ZAM_MODE LC_ALL=de_DE.UTF-8
         ${root}/host/installed_host)

set(problems "")
if(NOT step_err MATCHES "installed host ok")
  string(APPEND problems "the host did not finish\n")
endif()
# Every file of the library and its siblings came from the installed folder.
string(REGEX MATCHALL "mapped [^\n]*" mapped "${step_err}")
set(installed_library FALSE)
foreach(line IN LISTS mapped)
  string(SUBSTRING "${line}" 7 -1 path)
  file(REAL_PATH ${path} real)
  file(REAL_PATH ${prefix}/lib real_lib)
  string(FIND "${real}" "${real_lib}/" at)
  if(NOT at EQUAL 0)
    string(APPEND problems "mapped from outside the prefix: ${path}\n")
  endif()
  if(path MATCHES "/libqor_kernels_sse42.so$")
    set(installed_library TRUE)
  endif()
endforeach()
if(NOT installed_library)
  string(APPEND problems "the library itself is not mapped\n")
endif()
# The message printer found the message library in its locale folder beside
# the library (its rows for these messages keep the built-in texts).
if(NOT step_err MATCHES "${prefix}/lib/1031/libqor_msg.so")
  string(APPEND problems "the message library of locale 1031 was not loaded from the prefix\n")
endif()
if(NOT step_out MATCHES "Error \\(ZAM_STATUS_ERRDOM\\) in vdLn: argument is out of domain.\na\\(0\\)=-1\n")
  string(APPEND problems "the special element was not reported\n")
endif()
file(REMOVE_RECURSE ${root})
if(problems)
  message(FATAL_ERROR "${problems}\nstandard output:\n${step_out}\nstandard error:\n${step_err}")
endif()
message(STATUS "installed-copy host ran from ${root}/work:\n${step_err}")
