#include "http/post_body.h"

#include "http/connection_states.h"
#include "http/request_outcome.h"

bool preparePost(HttpRequest*)
{
    return false;
}

void releasePost(HttpRequest* request)
{
    // Nothing was prepared; the post stays its creator's.
    request->postStates = nullptr;
    request->post = nullptr;
}

const char* postContentType(HttpRequest*)
{
    return "";
}

void sendBodyStep(HttpRequest* request)
{
    // Unreachable while posts do not start; ending the request keeps a
    // request that got here anyway from waiting for ever.
    failRequest(request, SocketError);
}
