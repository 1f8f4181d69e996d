# The installed package: `cmake --install <build> --prefix P` puts the module, its header,
# vek-host with its manual page, the report script as vek-report, the guides, the host heap, and
# the CMake and pkg-config files that let another project use them. The installed tree is relocatable: every file finds the others
# relative to itself.
include(GNUInstallDirs)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/talvex)

install(FILES ${CMAKE_SOURCE_DIR}/include/talvex/module.h
              ${CMAKE_SOURCE_DIR}/host/heap/host_heap.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/talvex)
if(TALVEX_BUILD_MODULE)
  install(TARGETS talvex LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
set_target_properties(vek_host_heap PROPERTIES OUTPUT_NAME talvex_host_heap)
install(TARGETS vek_host_heap ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/host/heap/host_entry_points.list
        DESTINATION ${CMAKE_INSTALL_DATADIR}/talvex)
install(TARGETS vek-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The report script with the package's version written in, so that the installed copy tells it
# with no source tree beside it.
configure_file(${CMAKE_SOURCE_DIR}/scripts/sweep-report.py ${CMAKE_BINARY_DIR}/package/vek-report
               @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/package/vek-report DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/batches-across-machines.md
              ${CMAKE_SOURCE_DIR}/docs/records.md ${CMAKE_SOURCE_DIR}/docs/records.schema.json
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page, from the help of the vek-host just built and of the report script.
set(manual ${CMAKE_BINARY_DIR}/man/vek-host.1)
add_custom_command(
  OUTPUT ${manual}
  COMMAND ${CMAKE_COMMAND} -DVEK_HOST=$<TARGET_FILE:vek-host>
          "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DVERSION=${PROJECT_VERSION}
          -DOUTPUT=${manual} -DWORK_DIR=${CMAKE_BINARY_DIR}/man
          -DREPORT_SCRIPT=${CMAKE_SOURCE_DIR}/scripts/sweep-report.py
          -DEXAMPLES=${CMAKE_SOURCE_DIR}/cmake/vek-host-manual.h2m
          -P ${CMAKE_SOURCE_DIR}/cmake/VekHostManual.cmake
  DEPENDS vek-host ${CMAKE_SOURCE_DIR}/cmake/VekHostManual.cmake
          ${CMAKE_SOURCE_DIR}/cmake/vek-host-manual.h2m ${CMAKE_SOURCE_DIR}/scripts/sweep-report.py
  COMMENT "Writing the manual page of vek-host"
  VERBATIM)
add_custom_target(vek_host_manual ALL DEPENDS ${manual})
install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Paths from the configuration files back to the prefix.
file(RELATIVE_PATH TALVEX_PREFIX_FROM_CONFIG ${CMAKE_INSTALL_PREFIX}/${package_dir}
     ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH TALVEX_PREFIX_FROM_PKGCONFIG ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
list(TRANSFORM TALVEX_PREFIX_FROM_CONFIG REPLACE "/$" "")
list(TRANSFORM TALVEX_PREFIX_FROM_PKGCONFIG REPLACE "/$" "")
configure_file(${CMAKE_SOURCE_DIR}/cmake/talvexConfig.cmake.in
               ${CMAKE_BINARY_DIR}/package/talvexConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/talvexConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/talvexConfig.cmake
              ${CMAKE_BINARY_DIR}/package/talvexConfigVersion.cmake
        DESTINATION ${package_dir})
foreach(pc IN ITEMS talvex talvex-host-heap)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/package/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/${pc}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
