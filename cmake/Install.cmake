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

# Every public header, as it stands in include/: the installed headers are
# the files of the source tree, one per component plus the written-out
# vector-math declarations.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

# The pkg-config file names its folders relative to its own, so that the
# prefix given at install time holds.
file(RELATIVE_PATH qor_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" qor_pc_to_prefix "${qor_pc_to_prefix}")
file(WRITE ${CMAKE_BINARY_DIR}/installed_headers/qor_kernels_sse42.pc
"prefix=\${pcfiledir}/${qor_pc_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: qor_kernels_sse42
Description: Numerical kernels, SSE4.2 member: vector mathematics, random streams and distributions, summary statistics, convolution and correlation, data fitting (splines)
Version: 0
Libs: -L\${libdir} -lqor_kernels_sse42
Cflags: -I\${includedir}
")
install(FILES ${CMAKE_BINARY_DIR}/installed_headers/qor_kernels_sse42.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
