// The fair peer for a body held in memory: libcurl appending every piece to
// one growing buffer, written to standard output once the transfer ends, as
// fetch does with a memory body.
//
//   curl_to_memory URL
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Body {
    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
};

size_t append(char* bytes, size_t size, size_t count, void* param)
{
    Body& body = *static_cast<Body*>(param);
    size_t add = size * count;
    if (body.length + add > body.capacity) {
        size_t capacity = body.capacity ? body.capacity : 16384;
        while (capacity < body.length + add)
            capacity *= 2;
        char* grown = static_cast<char*>(realloc(body.data, capacity));
        if (!grown)
            return 0;
        body.data = grown;
        body.capacity = capacity;
    }
    memcpy(body.data + body.length, bytes, add);
    body.length += add;
    return add;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* handle = curl_easy_init();
    Body body;
    curl_easy_setopt(handle, CURLOPT_URL, argv[1]);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK && fwrite(body.data, 1, body.length, stdout) != body.length)
        result = CURLE_WRITE_ERROR;
    curl_easy_cleanup(handle);
    curl_global_cleanup();
    free(body.data);
    return result == CURLE_OK ? 0 : 1;
}
