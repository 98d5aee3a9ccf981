# The installed package: find_package(Vexil CONFIG) gives Vexil::orza_plugin_api
# (the interface headers), Vexil::loader (the loader library), Vexil::module
# (the module, whose file is also Vexil_MODULE); pkg-config's vexil.pc gives
# the interface's Cflags and the module's path. Both are relocatable: they name
# the prefix relative to where they are installed, so `cmake --install --prefix`
# and a moved installation work alike.
include(CMakePackageConfigHelpers)

set(VEXIL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vexil)
set(VEXIL_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(VEXIL_MODULE_FILE_NAME vexil_texture${CMAKE_SHARED_MODULE_SUFFIX})

install(EXPORT VexilTargets NAMESPACE Vexil:: DESTINATION ${VEXIL_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/VexilConfig.cmake.in ${PROJECT_BINARY_DIR}/VexilConfig.cmake
                              INSTALL_DESTINATION ${VEXIL_INSTALL_CMAKEDIR}
                              PATH_VARS VEXIL_INSTALL_MODULEDIR VEXIL_INSTALL_INCLUDEDIR)
# A 32-bit installation does not satisfy a 64-bit host, nor the reverse.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VexilConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VexilConfig.cmake ${PROJECT_BINARY_DIR}/VexilConfigVersion.cmake
        DESTINATION ${VEXIL_INSTALL_CMAKEDIR})

# Paths in vexil.pc start from ${pcfiledir}, the folder pkg-config found it in.
file(RELATIVE_PATH VEXIL_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VEXIL_PC_TO_PREFIX "${VEXIL_PC_TO_PREFIX}")
file(RELATIVE_PATH VEXIL_PC_TO_INCLUDEDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_FULL_INCLUDEDIR}/vexil)
file(RELATIVE_PATH VEXIL_PC_TO_MODULEDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_LIBDIR}/vexil)
configure_file(cmake/vexil.pc.in ${PROJECT_BINARY_DIR}/vexil.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vexil.pc DESTINATION ${VEXIL_INSTALL_PKGCONFIGDIR})
