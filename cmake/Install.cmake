# What `cmake --install` puts under the prefix: the library and the sibling
# stand-ins in one library folder (the library finds its siblings beside its
# own file), the message library in its locale folder below it, the headers
# under include/ and a pkg-config file.
include(GNUInstallDirs)

set(QOR_INSTALLED_LIBRARIES qor_kernels_sse42)
foreach(sibling cobo fesk vuq navo tilp core sequential blas_guard)
  if(TARGET qor_sibling_${sibling})
    list(APPEND QOR_INSTALLED_LIBRARIES qor_sibling_${sibling})
  endif()
endforeach()
install(TARGETS ${QOR_INSTALLED_LIBRARIES} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET qor_sibling_msg)
  install(TARGETS qor_sibling_msg LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/1031)
endif()

# qor_vm.h takes its declarations from the function list of the sources; the
# installed copy includes the list installed beside it.
file(READ ${CMAKE_SOURCE_DIR}/include/qor_vm.h qor_vm_header)
string(REPLACE "#include \"../vm/core/functions.def\"" "#include \"qor_vm_functions.def\""
       qor_vm_header "${qor_vm_header}")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/installed_headers/qor_vm.h CONTENT "${qor_vm_header}")
install(FILES ${CMAKE_SOURCE_DIR}/include/qor_export.h ${CMAKE_SOURCE_DIR}/include/qor_rng.h
              ${CMAKE_SOURCE_DIR}/include/qor_threading.h ${CMAKE_SOURCE_DIR}/include/qor_ss.h
              ${CMAKE_BINARY_DIR}/installed_headers/qor_vm.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/vm/core/functions.def DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        RENAME qor_vm_functions.def)

# The pkg-config file names its folders relative to its own, so that the
# prefix given at install time holds.
file(RELATIVE_PATH qor_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" qor_pc_to_prefix "${qor_pc_to_prefix}")
file(WRITE ${CMAKE_BINARY_DIR}/installed_headers/qor_kernels_sse42.pc
"prefix=\${pcfiledir}/${qor_pc_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: qor_kernels_sse42
Description: Numerical kernels, SSE4.2 member: vector mathematics and random streams
Version: 0
Libs: -L\${libdir} -lqor_kernels_sse42
Cflags: -I\${includedir}
")
install(FILES ${CMAKE_BINARY_DIR}/installed_headers/qor_kernels_sse42.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
