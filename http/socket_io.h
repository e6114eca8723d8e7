// A request's socket traffic. Nothing here blocks: the socket is
// non-blocking, and what it is ready for comes from the pass's one wait over
// all sockets (socketEvents), never from a test of its own. Winsock's "try
// later" codes (would block, in progress, timed out) are never failures;
// any other socket error ends the request with SocketError.
#pragma once

#include "http/request.h"

namespace orvan {

// Winsock's "try later" codes, as the platform layer translates them.
bool isTryLater(int error);

enum ReceiveStatus : int {
    Received = 0,
    NothingYet = 1,
    Closed = 2, // orderly close (or not connected): the caller decides what it means
    Failed = 3, // the request has ended with SocketError
};

// Receives at most *size - 1 bytes into `destination` and stores a NUL after
// them; on Received *size holds the count. A throttled request receives at
// most throttleChunkSize bytes, at most once per throttleIntervalMs.
ReceiveStatus receiveData(HttpRequest* request, char* destination, int* size);
// Bytes sent (0 when nothing can be sent now), -1 on failure.
int sendData(HttpRequest* request, const char* bytes, int count);
// Sends what sendBuffer holds from readPos on, as far as the socket takes it.
// 1 when everything possible was sent (possibly nothing yet), 0 on failure.
int flushSend(HttpRequest* request);
// Secure requests: opens the records in secureRecvBuffer into recvBuffer,
// keeping recvBuffer's content NUL-terminated. 0 on failure.
int decodeReceived(HttpRequest* request);

// Receives one block of reply text into recvBuffer (through the secure
// engine on a secure request). A decoding failure ends the request with
// SecureChannelError and reports Failed.
ReceiveStatus receiveReplyText(HttpRequest* request, int blockSize);

} // namespace orvan
