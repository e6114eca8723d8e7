// The server's side of an SSL 3.0 connection, written from the protocol in
// the test's own few lines, so that the engine can be driven with no socket:
// it makes the server's records and reads the client's flight (the pre-master
// secret comes back through the test key's private exponent).
#pragma once

#include "secure/rc4.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::string;

Bytes fromHex(const char* hex);

Bytes handshakeMessage(uint8_t type, const Bytes& body);
Bytes record(uint8_t type, const Bytes& body);

// Ways a test certificate can differ from the layout the engine accepts.
struct CertificateShape {
    bool version3 = true;
    bool rsaOid = true;
    int algorithmIdentifierExtra = 0; // bytes added inside the algorithm identifier
    bool shortBitStringLength = false; // 03 xx instead of 81 xx / 82 xx xx
};
// A DER certificate carrying the key (big-endian modulus without a leading
// zero, exponent) in the layout of X.509 version 3, with a dummy signature.
Bytes certificate(const Bytes& modulus, const Bytes& exponent, const CertificateShape& shape = {});

// The test's fixed 1024-bit key (exponent 65537) and a 2048-bit modulus.
const Bytes& testModulus1024();
const Bytes& testModulus2048();

class EnginePeer {
public:
    explicit EnginePeer(const Bytes& clientHelloRecord);

    Bytes serverHello(uint16_t suite = 4, uint8_t compression = 0) const;
    Bytes certificateMessage(const std::vector<Bytes>& certificates) const;
    Bytes certificateMessage() const; // the test key's certificate alone
    Bytes serverHelloDone() const;
    // The three messages as three records, or in one.
    Bytes firstFlight(bool oneRecord) const;

    // Reads the client's ClientKeyExchange, ChangeCipherSpec and Finished
    // after `firstFlightMessages` (the handshake messages as they were
    // sent); empty when all is well, else what was wrong.
    std::string acceptClientFlight(const Bytes& flight, const Bytes& firstFlightMessages);

    Bytes changeCipherSpec() const;
    // The server's Finished, sealed; `flip` changes one byte of its content.
    Bytes finished(bool flip = false);
    // One record sealed under the server's write key with its MAC.
    Bytes sealed(uint8_t type, const Bytes& plain);
    // Opens one application-data record the client sealed; empty on a bad MAC.
    bool openClientRecord(const Bytes& record, Bytes* plain);

    Bytes serverRandom;

private:
    void writeMac(const uint8_t* secret, uint64_t* sequence, uint8_t type, const Bytes& plain, uint8_t mac[16]) const;
    Bytes finishedBody(const char* sender) const;

    Bytes clientHelloMessage;
    Bytes clientRandom;
    Bytes transcript; // every handshake message so far, in order
    Bytes master;
    uint8_t clientMac[16], serverMac[16], clientKey[16], serverKey[16];
    orvan::Rc4State readState{}, writeState{}; // the server's: it reads with the client's key
    uint64_t readSequence = 0, writeSequence = 0;
};
