# The installed package: `cmake --install <build> --prefix P` puts the module, its header,
# vek-host and the report script as vek-report with their manual pages, the README and the guides
# written for the installed tools, the examples they use, the browser check of a report, the host
# heap, and the CMake and pkg-config files that let another project use them. The installed tree
# is relocatable: every file finds the others relative to itself.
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
set(examples_dir ${CMAKE_INSTALL_DATADIR}/talvex/examples)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${examples_dir})
set(browser_check ${CMAKE_INSTALL_DATADIR}/talvex/check-report-in-browser.sh)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/check-report-in-browser.sh
        DESTINATION ${CMAKE_INSTALL_DATADIR}/talvex)

# The README and the guides side by side in the documentation directory, each written for the
# installed tools and examples (cmake/InstalledDocument.cmake), with the images and the schema
# they name.
file(RELATIVE_PATH doc_to_prefix ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" doc_to_prefix "${doc_to_prefix}")
file(GLOB guides CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
file(GLOB guide_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.png
     ${CMAKE_SOURCE_DIR}/docs/*.json)
set(installed_documents "")
foreach(document IN ITEMS ${CMAKE_SOURCE_DIR}/README.md ${guides})
  cmake_path(GET document FILENAME name)
  set(installed ${CMAKE_BINARY_DIR}/doc/${name})
  set(note_arguments "")
  if(name STREQUAL "README.md")
    set(note_arguments -DNOTE=${CMAKE_SOURCE_DIR}/cmake/installed-readme-note.md
                       -DDOC_DIR=${CMAKE_INSTALL_DOCDIR} -DBIN_DIR=${CMAKE_INSTALL_BINDIR})
  endif()
  add_custom_command(
    OUTPUT ${installed}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${document} -DOUTPUT=${installed}
            -DEXAMPLES_DIR=${examples_dir} -DBROWSER_CHECK=${browser_check}
            -DDOC_TO_PREFIX=${doc_to_prefix} ${note_arguments}
            -P ${CMAKE_SOURCE_DIR}/cmake/InstalledDocument.cmake
    DEPENDS ${document} ${CMAKE_SOURCE_DIR}/cmake/InstalledDocument.cmake
            ${CMAKE_SOURCE_DIR}/cmake/installed-readme-note.md
    COMMENT "Writing the installed ${name}"
    VERBATIM)
  list(APPEND installed_documents ${installed})
endforeach()
add_custom_target(installed_documents ALL DEPENDS ${installed_documents})
install(FILES ${installed_documents} ${guide_files} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual pages, from the help of the vek-host just built and of the report script.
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
set(report_manual ${CMAKE_BINARY_DIR}/man/vek-report.1)
add_custom_command(
  OUTPUT ${report_manual}
  COMMAND ${CMAKE_COMMAND} -DREPORT_SCRIPT=${CMAKE_SOURCE_DIR}/scripts/sweep-report.py
          -DVERSION=${PROJECT_VERSION} -DOUTPUT=${report_manual}
          -DINCLUDE=${CMAKE_SOURCE_DIR}/cmake/vek-report-manual.h2m
          -DWORK_DIR=${CMAKE_BINARY_DIR}/man/report
          -P ${CMAKE_SOURCE_DIR}/cmake/VekReportManual.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/VekReportManual.cmake
          ${CMAKE_SOURCE_DIR}/cmake/vek-report-manual.h2m
          ${CMAKE_SOURCE_DIR}/scripts/sweep-report.py
  COMMENT "Writing the manual page of vek-report"
  VERBATIM)
add_custom_target(manual_pages ALL DEPENDS ${manual} ${report_manual})
install(FILES ${manual} ${report_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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
