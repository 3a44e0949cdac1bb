# SPDX-License-Identifier: MIT
# Installs libKavrel with what a program needs to build against it: the
# header, kavrel.pc for pkg-config and the CMake package Kavrel
# (find_package(Kavrel) gives Kavrel::Kavrel). On Windows: Kavrel.dll, its
# import library and Kavrel.def.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KAVREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kavrel)

install(TARGETS Kavrel EXPORT KavrelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT KavrelTargets NAMESPACE Kavrel:: DESTINATION ${KAVREL_CMAKE_DIR} COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/cmake/KavrelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/KavrelConfig.cmake INSTALL_DESTINATION ${KAVREL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KavrelConfigVersion.cmake
  VERSION ${Kavrel_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KavrelConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/KavrelConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${KAVREL_CMAKE_DIR} COMPONENT development)

if(WIN32)
  install(FILES ${KAVREL_DEF_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
else()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/cmake/kavrel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/kavrel.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kavrel.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endif()
