include(GNUInstallDirs)
# Picks the platform half of every split concern and the libraries it needs.
if(WIN32)
  set(ORVAN_PLATFORM win32)
  # A 32-bit GUI program that runs without extra DLLs. The project's own
  # programs link statically in any case; orvan::core carries the same
  # options to a consumer's programs unless ORVAN_STATIC_RUNTIME is OFF.
  option(ORVAN_STATIC_RUNTIME "Programs that link the library link the C and C++ runtimes statically" ON)
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
else()
  set(ORVAN_PLATFORM posix)
  find_package(Threads REQUIRED)
endif()
