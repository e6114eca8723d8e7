# The public header states the library's version for its users' code; it
# must be the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/http/http.h version_lines REGEX "^#define ORVAN_HTTP_VERSION_(MAJOR|MINOR|PATCH) ")
set(header_version)
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "ORVAN_HTTP_VERSION_${part} ([0-9]+)" found "${version_lines}")
  list(APPEND header_version ${CMAKE_MATCH_1})
endforeach()
list(JOIN header_version "." header_version)
if(NOT header_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "http/http.h says version ${header_version}, the project ${PROJECT_VERSION}")
endif()
