// The request line and header block as the client writes them.
#pragma once

#include "http/request.h"

namespace orvan {

// Appends the whole head (request line, headers, blank line) to `out`. False
// when an append failed (the buffer has ended the request).
bool writeRequestHead(HttpRequest* request, HttpBuffer* out);

} // namespace orvan
