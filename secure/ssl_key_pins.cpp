// Server key pins: for a few hosts, the SHA-256 of the only RSA modulus
// their certificate may carry. A fixed table: pins are few, and the library
// allocates nothing for them.
#include "http/http.h"
#include "secure/ssl_key_pins.h"

#include <cstring>

namespace orvan {

namespace {

constexpr int MaxPins = 16;
constexpr int MaxHostLength = 255;

struct KeyPin {
    int inUse;
    char host[MaxHostLength + 1];
    uint8_t digest[32];
};

KeyPin pins[MaxPins];

int sameHost(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? char(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? char(*b + 32) : *b;
        if (x != y)
            return 0;
    }
    return *a == *b;
}

KeyPin* findPin(const char* host)
{
    for (KeyPin& pin : pins) {
        if (pin.inUse && sameHost(pin.host, host))
            return &pin;
    }
    return nullptr;
}

} // namespace

int pinServerKey(const char* host, const uint8_t digest[32])
{
    if (!host || !host[0] || strlen(host) > size_t(MaxHostLength))
        return 0;
    KeyPin* pin = findPin(host);
    if (!digest) {
        if (pin)
            pin->inUse = 0;
        return 1;
    }
    for (int i = 0; !pin && i < MaxPins; ++i) {
        if (!pins[i].inUse)
            pin = &pins[i];
    }
    if (!pin)
        return 0;
    strcpy(pin->host, host);
    memcpy(pin->digest, digest, 32);
    pin->inUse = 1;
    return 1;
}

int serverKeyAllowed(const char* host, const uint8_t modulusDigest[32])
{
    const KeyPin* pin = host ? findPin(host) : nullptr;
    if (!pin)
        return 1;
    uint8_t difference = 0;
    for (int i = 0; i < 32; ++i)
        difference |= uint8_t(pin->digest[i] ^ modulusDigest[i]);
    return difference == 0;
}

} // namespace orvan
