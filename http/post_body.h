// POST bodies. Sending them is not part of this build yet: a request started
// with a post does not start (RequestNotStarted), so no request ever reaches
// SendBody.
#pragma once

#include "http/request.h"

// Prepares the request's post for sending. False: the request must not start.
bool preparePost(HttpRequest* request);
// Releases what preparePost set up (and the post, when it is to be freed
// with its request).
void releasePost(HttpRequest* request);
// The Content-Type of the request's post; "" without one.
const char* postContentType(HttpRequest* request);
