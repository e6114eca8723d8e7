// POST bodies: the post record and its parts, the four body forms, and the
// SendBody state that writes a body piece by piece across passes.
//
// Sizes of bodies, files and of what has gone out are 64-bit: a disk file may
// pass 2 GiB. Memory parts (fields, memory files, XML documents) are counted
// in ints, as the caller's memory is.
#pragma once

#include "core/darray.h"
#include "http/request.h"

#include <cstdint>
#include <cstdio>

namespace orvan {

enum PostPartKind : int {
    StringField = 0,
    DiskFile = 1,
    MemoryFile = 2,
    XmlDocument = 3,
};

// The bytes of an XML document (the part's own copy) and their count.
struct XmlText {
    char* bytes;
    int length;
};

struct StringFieldPart {
    char* fieldValue;
    int valueLength;
    int urlEncode;
    int escapeCount; // bytes that the form encoding turns into "%XX"
};

struct DiskFilePart {
    char* filePath; // opened with "rb"
    char* fileName; // the name the server is told
    char* contentType;
};

struct MemoryFilePart {
    const char* fileData; // the caller's memory
    int fileLength;
    char* fileName;
    char* contentType;
};

struct XmlDocumentPart {
    XmlText document;
};

// A DArray element of HttpPost::parts. The strings are the part's own copies,
// freed by the array's element-release function.
struct PostPart {
    PostPartKind partKind;
    char* fieldName;
    union {
        StringFieldPart field;
        DiskFilePart disk;
        MemoryFilePart memory;
        XmlDocumentPart xml;
    };
};

struct HttpPost {
    DArray* parts; // of PostPart, in body order
    PostProgressCallback callback;
    void* callbackParam;
    int hasFiles; // multipart body; set for a DIME body as well
    int xmlMode;  // XML body; the value 1 also asks for a pause pass before the body
    int useDime;
    int freeWithRequest;
};

// One per part, in the request's postStates while the body is being sent.
struct PostPartState {
    PostPart part;
    int64_t sent;     // -1 until the part's header has gone out; then content bytes handed over (read, for a disk file)
    FILE* file;       // DiskFile only
    int64_t fileSize; // DiskFile only: measured when the request starts
    char* readBuffer; // the stream's buffer, from the allocator hooks
};

enum PostStepResult : int {
    PostFailed = 0,  // the request has ended
    PostDone = 1,    // the whole body has gone out
    PostPending = 2, // bytes are queued or the socket would block: go on next pass
    PostPaused = 3,  // a pass of its own before the body (continueWait)
};

// Results of writePart, the writers and sendOrQueue.
enum PostWrite : int {
    WriteFailed = 0,
    Written = 1,  // sendOrQueue: all sent
    WritePending = 2, // sendOrQueue: the rest is queued in sendBuffer
};

// The multipart boundary, fixed: "--" + it opens a part, "--" + it + "--"
// closes the body.
constexpr const char* PostBoundary = "Qr4G823s23d---<<><><<<>--7d118e0536";
// Every part header (form, multipart or DIME) is built in an area of this size.
constexpr int PartHeaderArea = 2048;
// Disk files are read and sent in blocks of this size.
constexpr int FileBlockSize = 4096;

// The zero bytes that make n a multiple of 4 (DIME pads every field so).
inline int64_t dimePad(int64_t n)
{
    return (4 - n % 4) % 4;
}

// Letters, digits and "_@-.*" go through the form encoding unchanged; a blank
// becomes "+", every other byte "%XX".
inline bool isFormSafe(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_' || byte == '@' || byte == '-' || byte == '.' || byte == '*';
}

// 1 when what the body writes goes through the secure engine.
inline bool sealsOutgoing(const HttpRequest* request)
{
    return isSecureTransport(request) && request->secureBlock.secureReady;
}

// On a secure request the body's progress counts plain bytes as they are
// sealed (sendData counts the plain bytes it sends on any other).
inline void countSealedBytes(HttpRequest* request, int count)
{
    if (request->state == SendBody && !request->posting.continueWait)
        request->posting.postBytesSent += count;
}

// The form the parts make, for the header of a part and the size rule.
enum PostForm : int {
    FormBody,
    MultipartBody,
    XmlBody,
    DimeBody,
};
PostForm postForm(const HttpPost* post);

// Prepares the request's post: one state per part, disk files opened and
// measured, postTotalSize computed. False when a file cannot be opened or
// measured, memory runs out, or the parts make no settled body (a field in a
// DIME or XML body, an XML document in a multipart body, more than one part in
// an XML body, a DIME file of 4 GiB or more): the request must not start.
// Nothing prepared is left behind then.
bool preparePost(HttpRequest* request);
// Closes the parts' files and frees the states; frees the post too when it is
// marked freeWithRequest (and detaches it).
void releasePost(HttpRequest* request);
// The Content-Type of the request's post; "" without one.
const char* postContentType(HttpRequest* request);
// The body's length in bytes; 0 without a post.
int64_t computePostSize(HttpRequest* request);

// One pass of writing the body; see post_sending.cpp.
PostStepResult sendPostStep(HttpRequest* request);
int writePart(PostPartState* state, HttpRequest* request, int isFirst, int isLast);
int writeStringValue(PostPartState* state, HttpRequest* request);
int writeXmlPart(PostPartState* state, HttpRequest* request);
int writeDiskFile(PostPartState* state, HttpRequest* request);
int writeMemoryFile(PostPartState* state, HttpRequest* request);
// Sends the bytes, or queues in sendBuffer what the socket does not take now
// (on a secure request: seals them into sendBuffer and flushes). A failure
// has ended the request.
int sendOrQueue(HttpRequest* request, const char* bytes, int count);

// The header of a part as the body's form writes it, into `area` of
// PartHeaderArea bytes; its length, or -1 when it would not fit.
int buildPartHeader(const HttpPost* post, const PostPart* part, int64_t contentSize, int isFirst, int isLast,
                    char* area);
// The bytes of a part's content: a disk file's as measured at the start.
int64_t partContentSize(const PostPartState* state);
// Frees what a part refers to (the parts array's element-release function).
void freePostPart(void* element);

} // namespace orvan
