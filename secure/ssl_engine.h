// The SSL 3.0 client engine as the HTTP client sees it: the five operations
// that setSecureMode installs in a request (see http/secure_block.h for
// their contracts), and the table of them that httpStartup installs.
#pragma once

#include "http/secure_block.h"

#include <cstdint>

namespace orvan {

// Needs 50 free bytes in the send buffer; allocates the session and starts
// the transcript.
SslStatus sslInit(HttpRequest* request, SecureBlock* secure);
SslStatus sslCleanup(HttpRequest* request, SecureBlock* secure);
// Appends the 50-byte ClientHello record to the request's send buffer.
SslStatus sslClientHello(HttpRequest* request, SecureBlock* secure);
// Seals at most 16129 plain bytes into one application-data record; needs
// `length` + 21 bytes of room.
SslStatus sslEncrypt(HttpRequest* request, SecureBlock* secure, const uint8_t* plain, int length, uint8_t* out,
                     int* room);
// Opens, authenticates and dispatches every complete record at the front of
// `records`; application data goes to `out`.
SslStatus sslDecrypt(HttpRequest* request, SecureBlock* secure, uint8_t* records, int* length, uint8_t* out,
                     int* room);

const SecureEngine* sslEngine();

} // namespace orvan
