# The installed library for hosts: libplovar.so with a versioned soname, the header plovar.h,
# the CMake package (find_package(plovar CONFIG) -> plovar::plovar) and the pkg-config file.
include(CMakePackageConfigHelpers)

set_target_properties(plovar PROPERTIES VERSION ${PROJECT_VERSION}
                                        SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(plovar INTERFACE
                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS plovar EXPORT plovarTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/entry/plovar.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(plovar_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/plovar)
install(EXPORT plovarTargets NAMESPACE plovar:: DESTINATION ${plovar_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/package/plovarConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/plovarConfig.cmake
                              INSTALL_DESTINATION ${plovar_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/plovarConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/plovarConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/plovarConfigVersion.cmake
        DESTINATION ${plovar_cmake_dir})

# The pkg-config file finds the prefix from its own folder, LIBDIR/pkgconfig.
file(RELATIVE_PATH PLOVAR_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/package/plovar.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/plovar.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/plovar.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
