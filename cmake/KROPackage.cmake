# The plug-in SDK: what `cmake --install` puts under the prefix, so that a
# plug-in builds out of tree with
#
#   find_package(KROPluginBase7 7 REQUIRED)
#   kro_add_plugin(MyTool MyTool.cpp)       # MyTool.rpk, linked to KRO::PluginBase7
#
#   include/KROPluginBase7/        the library's and the platform's headers
#   lib/ (bin/ on Windows)         KROPluginBase7 and KROPlatform
#   lib/cmake/KROPluginBase7/      the package: targets KRO::PluginBase7 and
#                                  KRO::Platform, and kro_add_plugin()
#   bin/kro-host, bin/plugins/     the demo host with the samples (when the
#                                  examples are built), to try a plug-in on
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KRO_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/KROPluginBase7)
set(KRO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/KROPluginBase7)

install(TARGETS KROPluginBase7 KROPlatform EXPORT KROPluginBase7Targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${KRO_INSTALL_INCLUDEDIR})
if(kro_runtime_copies)  # the MinGW runtime DLLs, which every module of the build needs
  install(FILES ${kro_runtime_copies} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(EXPORT KROPluginBase7Targets NAMESPACE KRO:: DESTINATION ${KRO_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KROPluginBase7Config.cmake.in
                              ${PROJECT_BINARY_DIR}/KROPluginBase7Config.cmake
                              INSTALL_DESTINATION ${KRO_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KROPluginBase7ConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KROPluginBase7Config.cmake
              ${PROJECT_BINARY_DIR}/KROPluginBase7ConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/KROPlugins.cmake
        DESTINATION ${KRO_INSTALL_CMAKEDIR})
