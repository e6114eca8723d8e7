# One interface target that carries the project's warning flags.
add_library(orvan_warnings INTERFACE)
target_compile_options(orvan_warnings INTERFACE -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
if(ORVAN_WARNINGS_AS_ERRORS)
  target_compile_options(orvan_warnings INTERFACE -Werror)
endif()
