# SPDX-License-Identifier: MIT
# The Windows distribution: cpack -G ZIP in the build tree makes
# Kavrel-<version>-win64.zip with bin/Kavrel.dll, bin/Kavrel_Utility.exe, lib/Kavrel.lib (the import
# library), lib/Kavrel.def, include/Kavrel.h, the CMake package, README.txt and
# LICENSE.txt.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/windows/README.txt DESTINATION . COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT runtime)

set(CPACK_PACKAGE_NAME Kavrel)
set(CPACK_PACKAGE_VENDOR "Kavrel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Management-controller library of the in-vehicle computer")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
