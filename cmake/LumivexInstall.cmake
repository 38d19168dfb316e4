# What `cmake --install` writes, relative to the prefix:
#   <libdir>/libvideoLumivex.so
#   <includedir>/lumivex.h, lumivex_gpu.h
#   <libdir>/cmake/Lumivex/   LumivexConfig.cmake, its version file and targets:
#                             find_package(Lumivex) gives Lumivex::videoLumivex
#   <libdir>/pkgconfig/lumivex.pc
# Every installed path is relative to the prefix, so the tree can be moved.
include(CMakePackageConfigHelpers)

set(LUMIVEX_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lumivex)

# On a Linux host liblog lives outside the linker's and the loader's search
# path (Debian puts it in .../android); the installed library records that
# directory as its run path so that consumers link and run without knowing it.
# The build tree's library carries the same run path: the one CMake makes for
# it ends in an empty element, which has the loader search the current folder.
if(NOT ANDROID AND NOT CMAKE_CROSSCOMPILING)
  get_filename_component(LUMIVEX_LOG_LIBRARY_DIR "${LUMIVEX_LOG_LIBRARY}" DIRECTORY)
  if(NOT LUMIVEX_LOG_LIBRARY_DIR IN_LIST CMAKE_C_IMPLICIT_LINK_DIRECTORIES)
    set_target_properties(videoLumivex PROPERTIES INSTALL_RPATH "${LUMIVEX_LOG_LIBRARY_DIR}")
  endif()
endif()
set_target_properties(videoLumivex PROPERTIES BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS videoLumivex EXPORT LumivexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/lumivex.h ${PROJECT_SOURCE_DIR}/include/lumivex_gpu.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT LumivexTargets NAMESPACE Lumivex:: DESTINATION ${LUMIVEX_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/LumivexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/LumivexConfig.cmake
  INSTALL_DESTINATION ${LUMIVEX_PACKAGE_DIR})
# 0.x: a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LumivexConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/LumivexConfig.cmake ${PROJECT_BINARY_DIR}/LumivexConfigVersion.cmake
  DESTINATION ${LUMIVEX_PACKAGE_DIR})

# lumivex.pc finds the prefix from its own place (${pcfiledir}).
file(RELATIVE_PATH LUMIVEX_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" LUMIVEX_PC_TO_PREFIX "${LUMIVEX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/lumivex.pc.in ${PROJECT_BINARY_DIR}/lumivex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lumivex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
