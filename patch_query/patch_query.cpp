#include "patch_query/patch_query.h"
#include "patch_query/patch_query_internal.h"

#include "availability/availability.h"
#include "core/allocator.h"
#include "core/text.h"

#include <cctype>
#include <climits>
#include <cstdio>

namespace orvan {

namespace {

constexpr size_t UrlCapacity = 2048;
constexpr size_t TextCapacity = 2048;

PatchQueryRequest* runningQueries = nullptr;

void unlink(PatchQueryRequest* query)
{
    for (PatchQueryRequest** link = &runningQueries; *link; link = &(*link)->next) {
        if (*link == query) {
            *link = query->next;
            return;
        }
    }
}

void finish(PatchQueryRequest* query)
{
    unlink(query);
    release(query);
}

void reportNoPatch(PatchQueryRequest* query)
{
    query->callback(0, 0, "", 0, "", query->param);
    finish(query);
}

// The number as atoi reads it (leading white space, a sign, the digits up to
// the first other character; 0 without any), held within an int: a value
// beyond it reads as the nearer limit on every system, where atoi's result
// would be undefined (and "4294967296" read as 0, no patch, on some).
int readInteger(const char* text)
{
    while (isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (magnitude < limit)
            magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > limit)
        magnitude = limit;
    return int(negative ? -magnitude : magnitude);
}

// The key's number; `absent` when the key is not in the reply.
int integerValue(const char* reply, const char* key, int absent)
{
    const char* value = extractReplyValue(reply, key);
    return value ? readInteger(value) : absent;
}

void copyTextValue(char* destination, const char* reply, const char* key)
{
    const char* value = extractReplyValue(reply, key);
    copyBounded(destination, value ? value : "", TextCapacity);
}

} // namespace

int startPatchQuery(const char* serviceUrl, int productId, const char* versionUniqueId, int distributionId,
                    PatchQueryCallback callback, int blocking, void* param)
{
    if (availabilityResult != Available || !serviceUrl || !versionUniqueId || !callback)
        return 0;

    auto* query = static_cast<PatchQueryRequest*>(allocate(sizeof(PatchQueryRequest)));
    if (!query)
        return 0;
    query->callback = callback;
    query->param = param;
    query->request = RequestNotStarted;

    char url[UrlCapacity];
    int length = snprintf(url, sizeof url, "%s?productid=%d&versionuniqueid=%s&distid=%d&gamename=%s", serviceUrl,
                          productId, versionUniqueId, distributionId, registeredGameName);
    if (length < 0 || size_t(length) >= sizeof url) {
        release(query);
        return 0;
    }
    // Listed before the start: in blocking mode the reply is handled (and the
    // record released) inside startGet.
    query->next = runningQueries;
    runningQueries = query;
    HttpRequestId request = startGet(url, blocking, onPatchQueryReply, query);
    // A request that does not start never calls back, so the record would
    // otherwise stay allocated; and a blocking start that did not happen has
    // not run the query either.
    if (request < 0) {
        finish(query);
        return 0;
    }
    if (!blocking)
        query->request = request;
    return 1;
}

int onPatchQueryReply(HttpRequestId, HttpResult result, char* body, int64_t, void* param)
{
    auto* query = static_cast<PatchQueryRequest*>(param);
    if (result != Ok || !body || integerValue(body, "\\newver\\", 0) == 0) {
        reportNoPatch(query);
        return 1;
    }
    int mandatory = integerValue(body, "\\lockout\\", 0) != 0;
    int fileId = integerValue(body, "\\fpfileid\\", 0);
    char versionName[TextCapacity];
    char downloadUrl[TextCapacity];
    copyTextValue(versionName, body, "\\newvername\\");
    copyTextValue(downloadUrl, body, "\\dlurl\\");

    query->callback(1, mandatory, versionName, fileId, downloadUrl, query->param);
    finish(query);
    return 1;
}

void cancelPatchQueries()
{
    while (PatchQueryRequest* query = runningQueries) {
        runningQueries = query->next;
        cancelRequest(query->request);
        release(query);
    }
}

} // namespace orvan
