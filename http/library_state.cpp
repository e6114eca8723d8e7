#include "http/library_state.h"

namespace orvan {

// Constant-initialised, so it is ready before any static constructor of a
// caller's could start a request.
constinit LibraryState library;

} // namespace orvan
