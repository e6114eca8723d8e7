# Every parser that reads a peer's bytes has a fuzz target: one source file
# that defines LLVMFuzzerTestOneInput and checks the parser's invariants (not
# only that it survives). With ORVAN_FUZZ (the `fuzz` preset) each target is
# a libFuzzer program; in every other build it is a replay program, run as a
# test over the target's seed corpus, so the Windows build replays the corpus
# under Wine.
option(ORVAN_FUZZ "Build the fuzz targets as libFuzzer programs (clang only)" OFF)

# orvan_fuzz_target(<name> SOURCES <files...> LIBRARIES <targets...>)
# builds fuzz_<name>; its seed corpus is tests/fuzz/corpus/<name>/.
function(orvan_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  set(exe fuzz_${name})
  add_executable(${exe} ${ARG_SOURCES})
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBRARIES} orvan_warnings)
  if(ORVAN_FUZZ)
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${exe} PRIVATE ${ORVAN_FUZZ_DIR}/replay_main.cpp)
    # A relative corpus path: Wine is given no host path to translate.
    add_test(NAME ${exe}_replay COMMAND ${exe} corpus/${name} WORKING_DIRECTORY ${ORVAN_FUZZ_DIR})
    set_tests_properties(${exe}_replay PROPERTIES TIMEOUT 300)
    orvan_tests_need_display()
  endif()
endfunction()
