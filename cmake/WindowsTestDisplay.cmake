# The Windows build's tests run under Wine, which needs an X display. One
# Xvfb serves the whole CTest run: a setup test starts it and writes its
# display into the build folder, a cleanup test stops it, and every test
# requires that fixture; the test emulator (tests/fixtures/wine_on_display.sh)
# and tests/fixtures/with_display.sh find the display through
# ORVAN_DISPLAY_FILE. Native builds need none of this.
set(ORVAN_DISPLAY_DIR ${PROJECT_BINARY_DIR}/test_display)

if(CMAKE_CROSSCOMPILING)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/fixtures/wine_on_display.sh)
  set(display_server ${PROJECT_SOURCE_DIR}/tests/fixtures/display_server.sh)
  add_test(NAME windows_display_start COMMAND bash ${display_server} start ${ORVAN_DISPLAY_DIR})
  add_test(NAME windows_display_stop COMMAND bash ${display_server} stop ${ORVAN_DISPLAY_DIR})
  set_tests_properties(windows_display_start PROPERTIES FIXTURES_SETUP windows_display TIMEOUT 30)
  set_tests_properties(windows_display_stop PROPERTIES FIXTURES_CLEANUP windows_display TIMEOUT 30)
endif()

# Makes every test added so far in the calling folder require the display
# (CMake reaches only the current folder's tests). orvan_add_test and
# orvan_fuzz_target call it for their tests; a folder that adds tests of its
# own with add_test calls it last.
function(orvan_tests_need_display)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests windows_display_start windows_display_stop)
  foreach(test IN LISTS tests)
    get_test_property(${test} FIXTURES_REQUIRED fixtures)
    if(NOT fixtures)
      set(fixtures)
    endif()
    if(NOT windows_display IN_LIST fixtures)
      set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED windows_display)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ORVAN_DISPLAY_FILE=${ORVAN_DISPLAY_DIR}/display)
    endif()
  endforeach()
endfunction()
