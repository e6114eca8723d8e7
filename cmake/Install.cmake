# cmake --install puts the library where find_package(OrvanHttp) finds it:
#   include/orvan/http/http.h         the public header
#   lib/liborvan_http.a, liborvan_core.a, and the secure transport that
#     "https://" runs through: liborvan_ssl.a, liborvan_secure.a
#   lib/cmake/OrvanHttp/              the package config: orvan::http, orvan::core
include(CMakePackageConfigHelpers)

install(TARGETS orvan_http orvan_ssl orvan_secure orvan_core EXPORT OrvanHttpTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/http/http.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvan/http)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/OrvanHttp)
install(EXPORT OrvanHttpTargets NAMESPACE orvan:: DESTINATION ${package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvanHttpConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrvanHttpConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvanHttpConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvanHttpConfig.cmake ${PROJECT_BINARY_DIR}/OrvanHttpConfigVersion.cmake
  DESTINATION ${package_dir})
