// How a request reports: progress through its ProgressCallback, failures
// recorded once in the request, and the end of a request in the pass in which
// it completes.
#pragma once

#include "http/request.h"

namespace orvan {

// Ends the request with `result` unless it has already ended: the first
// outcome recorded is the one reported.
void failRequest(HttpRequest* request, HttpResult result);
// As failRequest, also recording the socket error that caused it.
void failRequestWithSocketError(HttpRequest* request, HttpResult result, int socketError);
// Ends the request with `result` also when a failure of a lower layer has
// ended it already (its socket error stays): the step that saw the failure
// names the outcome.
void restateFailure(HttpRequest* request, HttpResult result);
// Ends the request normally (its result stays as it is).
void completeRequest(HttpRequest* request);

// Calls the ProgressCallback, when set, with the request's current state.
// (null, 0) reports a change of state.
void reportProgress(HttpRequest* request, const char* data, int64_t length);
// Moves to `state` and reports the change.
void enterState(HttpRequest* request, HttpState state);

// A 4xx or 5xx status replaces the result; any other leaves it.
void mapStatusToResult(HttpRequest* request);
// Calls the CompletedCallback; a memory body it keeps (returns 0) becomes the
// caller's.
void callCompleted(HttpRequest* request);
// The last step of a pass that completed the request: status mapping, save
// file closed (and deleted on a write error), callback, slot freed.
void finishRequest(HttpRequest* request);

} // namespace orvan
