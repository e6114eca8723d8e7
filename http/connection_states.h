// The connection state machine. processRequest runs one pass over a request:
// the step of its current state, then the step of every later state whose
// turn comes while the request moves forward, so a request can go from
// StartUp to OpenSocket in one pass. A step that fails ends the request and
// leaves the state as it is; a move back (an interim reply, a redirect) waits
// for the next pass. No step blocks.
#pragma once

#include "http/request.h"

namespace orvan {

// 1 when the request ended in this pass (its CompletedCallback has run and
// it is freed), 0 otherwise. Returns 0 at once when re-entered for a request
// it is already processing.
int processRequest(HttpRequest* request);
// Replaces url with redirectUrl, closes the connection, counts the redirect
// and sends the request back to StartUp.
void restartForRedirect(HttpRequest* request);

// One step per state, in the order processRequest tries them.
void startUpStep(HttpRequest* request);
void resolveHostStep(HttpRequest* request);
void awaitHostStep(HttpRequest* request);
void openSocketStep(HttpRequest* request);
void handshakeStep(HttpRequest* request);
void sendHeadersStep(HttpRequest* request);
void sendBodyStep(HttpRequest* request);
void awaitReplyStep(HttpRequest* request);
void readStatusStep(HttpRequest* request);
void readHeadersStep(HttpRequest* request);
void readBodyStep(HttpRequest* request);

} // namespace orvan
