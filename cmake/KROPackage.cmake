# The plug-in SDK: what `cmake --install` puts under the prefix, so that a
# plug-in builds out of tree with
#
#   find_package(KROPluginBase7 7 REQUIRED)
#   kro_add_plugin(MyTool MyTool.cpp)       # MyTool.rpk, linked to KRO::PluginBase7
#
#   include/KROPluginBase7/        the library's and the platform's headers
#   lib/ (bin/ on Windows)         KROPluginBase7 and KROPlatform
#   lib/cmake/KROPluginBase7/      the package: targets KRO::PluginBase7 and
#                                  KRO::Platform, kro_add_plugin(),
#                                  kro_add_plugin_test() and
#                                  kro_add_plugin_validation()
#   bin/kro-host, bin/plugins/     the demo host with the samples (when the
#                                  examples are built), to try a plug-in on
#   bin/kro-validate               (with kro-host) the plug-in validator
#   bin/kro-new-plugin,            (with kro-host) a new plug-in project from
#   share/KROPluginBase7/starter/  the starter, built and tested in one command
#   share/doc/KROPluginBase7/api/  the API reference of the headers (with
#                                  KRO_API_DOCS=ON; index.html)
#   lib/cmake/KROPluginBase7/i686-w64-mingw32.cmake, wine-emulator.sh,
#   bin/kro-host-wine,             Windows only: the toolchain for plug-ins,
#   bin/kro-wine-stop,             kro-host.exe and kro-validate.exe run under
#   bin/kro-validate-wine          wine, and the stop of the wine and X servers
#                                  that the runner started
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
# The Windows SDK comes whole: the toolchain to build plug-ins with, the
# runner of its programs under wine, bin/kro-host-wine, which runs the
# installed kro-host.exe there, and bin/kro-wine-stop, which stops the wine
# and X servers of the runner's prefixes at once.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/toolchains/i686-w64-mingw32.cmake DESTINATION ${KRO_INSTALL_CMAKEDIR})
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/cmake/wine-emulator.sh DESTINATION ${KRO_INSTALL_CMAKEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/scripts/lib/wine.sh DESTINATION ${KRO_INSTALL_CMAKEDIR} RENAME kro-wine.sh)
  file(RELATIVE_PATH kro_bin_to_cmake /${CMAKE_INSTALL_BINDIR} /${KRO_INSTALL_CMAKEDIR})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kro-host-wine.in ${PROJECT_BINARY_DIR}/kro-host-wine @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kro-wine-stop.in ${PROJECT_BINARY_DIR}/kro-wine-stop @ONLY)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/kro-host-wine ${PROJECT_BINARY_DIR}/kro-wine-stop
          DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# kro-new-plugin <Name> [<dir>]: a copy of examples/starter with its names
# replaced, built and tested against the SDK it belongs to (the Windows SDK's
# through its toolchain, under wine); its test needs kro-host.
if(KRO_BUILD_EXAMPLES)
  set(kro_starter_dir ${CMAKE_INSTALL_DATADIR}/KROPluginBase7/starter)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/starter/CMakeLists.txt
                ${PROJECT_SOURCE_DIR}/examples/starter/CMakePresets.json
                ${PROJECT_SOURCE_DIR}/examples/starter/MyTool.cpp
                ${PROJECT_SOURCE_DIR}/examples/starter/README.md
                ${PROJECT_SOURCE_DIR}/examples/starter/check.kro
          DESTINATION ${kro_starter_dir})
  file(RELATIVE_PATH kro_bin_to_prefix /${CMAKE_INSTALL_BINDIR} /)
  if(WIN32)
    set(kro_new_plugin_preset windows-i686)
  else()
    set(kro_new_plugin_preset default)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kro-new-plugin.in ${PROJECT_BINARY_DIR}/kro-new-plugin @ONLY)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/kro-new-plugin DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The API reference, as scripts/api-docs builds it: part of the default
# build, which any doxygen warning (an undocumented public name) fails.
if(KRO_API_DOCS)
  find_program(KRO_DOXYGEN doxygen REQUIRED)
  file(GLOB kro_api_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)
  set(kro_api_docs_dir ${PROJECT_BINARY_DIR}/api-docs)
  add_custom_command(
    OUTPUT ${kro_api_docs_dir}/html/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${kro_api_docs_dir}/html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kro_api_docs_dir}
    COMMAND ${CMAKE_COMMAND} -E env KRO_SOURCE_DIR=${PROJECT_SOURCE_DIR} KRO_API_DOCS_DIR=${kro_api_docs_dir}
            KRO_SDK_VERSION=${PROJECT_VERSION} ${KRO_DOXYGEN} ${PROJECT_SOURCE_DIR}/docs/Doxyfile
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/Doxyfile ${kro_api_headers}
    COMMENT "API reference of include/ (Doxygen)"
    VERBATIM)
  add_custom_target(kro_api_docs ALL DEPENDS ${kro_api_docs_dir}/html/index.html)
  install(DIRECTORY ${kro_api_docs_dir}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/api)
endif()

install(FILES ${PROJECT_BINARY_DIR}/KROPluginBase7Config.cmake
              ${PROJECT_BINARY_DIR}/KROPluginBase7ConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/KROPlugins.cmake
              ${PROJECT_SOURCE_DIR}/cmake/KROBuildStamp.cpp.in
              ${PROJECT_SOURCE_DIR}/cmake/KROPluginFileName.cmake
              ${PROJECT_SOURCE_DIR}/cmake/KROPluginTests.cmake
              ${PROJECT_SOURCE_DIR}/cmake/KROPluginTestRun.cmake
        DESTINATION ${KRO_INSTALL_CMAKEDIR})
