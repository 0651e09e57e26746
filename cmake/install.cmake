include(CMakePackageConfigHelpers)

install(TARGETS pdfxmp EXPORT pdfxmpTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

foreach(h IN LISTS PDFXMP_PUBLIC_HEADERS)
  get_filename_component(hdir "${h}" DIRECTORY)
  install(FILES "${h}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/pdfxmp/${hdir}")
endforeach()
install(FILES include/pdfxmp/pdfxmp_export.h "${PROJECT_BINARY_DIR}/include/pdfxmp/pdfxmp.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/pdfxmp")

install(DIRECTORY resources/ DESTINATION "${CMAKE_INSTALL_DATADIR}/pdfxmp"
  FILES_MATCHING PATTERN "*.xml")

install(EXPORT pdfxmpTargets NAMESPACE pdfxmp:: DESTINATION "${CMAKE_INSTALL_LIBDIR}/cmake/pdfxmp")
configure_package_config_file(cmake/pdfxmpConfig.cmake.in
  "${PROJECT_BINARY_DIR}/pdfxmpConfig.cmake"
  INSTALL_DESTINATION "${CMAKE_INSTALL_LIBDIR}/cmake/pdfxmp")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/pdfxmpConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/pdfxmpConfig.cmake" "${PROJECT_BINARY_DIR}/pdfxmpConfigVersion.cmake"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/cmake/pdfxmp")

# The .pc file finds the prefix relative to its own folder, so the install
# can be moved: one ".." per component of <libdir>/pkgconfig.
string(REPLACE "/" ";" pc_components "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
set(PDFXMP_PC_UP "")
foreach(c IN LISTS pc_components)
  string(APPEND PDFXMP_PC_UP "../")
endforeach()
string(REGEX REPLACE "/$" "" PDFXMP_PC_UP "${PDFXMP_PC_UP}")
configure_file(cmake/pdfxmp.pc.in "${PROJECT_BINARY_DIR}/pdfxmp.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/pdfxmp.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
