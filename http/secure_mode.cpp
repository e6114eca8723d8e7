/*
 * Keeps one installed secure engine in the library's state and switches a request's secure mode.
 * Switching on copies that engine's five hooks into the request's SecureBlock and clears its
 * handshake flags. The engine is read at each switch, so installing another one later leaves
 * requests already switched on with the hooks they were given.
 */
#include "http/library_state.h"
#include "http/request_table.h"
#include "http/secure_block.h"
#include "http/url.h"

namespace orvan {

void installSecureEngine(const SecureEngine* engine)
{
    library.secureEngine = engine;
}

int setSecureMode(int requestId, int mode)
{
    HttpRequest* request = findRequest(requestId);
    if (!request)
        return 0;
    SecureBlock* secure = &request->secureBlock;
    // StartUpSecureMode is stored as 1, so a request already on finds its mode unchanged and gets
    // 1.
    if (mode == StartUpSecureMode)
        mode = 1;
    if (mode == secure->secureMode)
        return 1;
    // The mode cannot change under a live session, and a secure URL cannot
    // be fetched in the clear.
    if (secure->session)
        return 0;
    if (mode == 0 && hasSecureScheme(request->url))
        return 0;
    secure->secureMode = mode;
    secure->session = nullptr;
    if (mode == 0)
        return 1;
    const SecureEngine* engine = library.secureEngine;
    secure->secureInit = engine ? engine->init : nullptr;
    secure->secureCleanup = engine ? engine->cleanup : nullptr;
    secure->secureHandshake = engine ? engine->handshake : nullptr;
    secure->secureEncrypt = engine ? engine->encrypt : nullptr;
    secure->secureDecrypt = engine ? engine->decrypt : nullptr;
    secure->sessionActive = 0;
    secure->helloSent = 0;
    secure->secureReady = 0;
    secure->encryptOutgoing = 1;
    return 1;
}

} // namespace orvan
