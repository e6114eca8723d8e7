# Picks the platform half of every split concern and the libraries it needs.
if(WIN32)
  set(ORVAN_PLATFORM win32)
  # A 32-bit GUI program that runs without extra DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
else()
  set(ORVAN_PLATFORM posix)
  find_package(Threads REQUIRED)
endif()
