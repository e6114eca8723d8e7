// The four body forms: their Content-Type, their length computed before the
// request line is written, the part headers, and the preparation and release
// of a request's post.
#include "http/post_body.h"

#include "core/allocator.h"
#include "core/file.h"

#include <cstdio>
#include <cstring>

namespace orvan {

namespace {

// The stream of a disk file reads ahead in blocks of this size, so that the
// 4096-byte blocks of the body do not each cost a system call.
constexpr int FileReadAhead = 65536;

// Fixed bytes of the multipart and DIME size rules. A multipart field header
// with its 41-byte boundary line is 84 bytes besides the name, a file header
// 113 besides name, file name and type; the closing line (43) less the 2
// bytes by which the first boundary line is shorter than the others is 41.
// A DIME record header is 12 bytes; the XML record's padded ID "cid:id0" and
// padded TYPE (the 41-character SOAP envelope namespace) are 8 + 44 = 52.
constexpr int64_t MultipartFieldBytes = 84, MultipartFileBytes = 113, MultipartClosingBytes = 41;
constexpr int64_t DimeRecordHeaderBytes = 12, DimeXmlIdTypeBytes = 52;

// DIME record flags and type formats.
constexpr unsigned char DimeVersion1 = 0x08, DimeMessageBegin = 0x04, DimeMessageEnd = 0x02;
constexpr unsigned char DimeMediaType = 0x10, DimeAbsoluteUri = 0x20;
constexpr const char* DimeXmlId = "cid:id0";
constexpr const char* SoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
// A DIME data length is 32 bits wide.
constexpr int64_t DimeLargestData = 0xFFFFFFFFll;

int64_t formPartSize(const PostPart* part)
{
    if (part->partKind == StringField)
        return int64_t(strlen(part->fieldName)) + 1 + part->field.valueLength + 2 * int64_t(part->field.escapeCount);
    if (part->partKind == XmlDocument)
        return part->xml.document.length;
    return 0;
}

int64_t multipartPartSize(const PostPart* part, int64_t size, bool dime)
{
    int64_t name = int64_t(strlen(part->fieldName));
    switch (part->partKind) {
    case StringField: return size + name + (dime ? DimeRecordHeaderBytes : MultipartFieldBytes);
    case DiskFile:
    case MemoryFile: {
        const char* type = part->partKind == DiskFile ? part->disk.contentType : part->memory.contentType;
        const char* fileName = part->partKind == DiskFile ? part->disk.fileName : part->memory.fileName;
        int64_t typeLength = int64_t(strlen(type));
        int64_t total = size + name + typeLength;
        if (dime)
            return total + DimeRecordHeaderBytes + dimePad(name) + dimePad(typeLength) + dimePad(size);
        return total + MultipartFileBytes + int64_t(strlen(fileName));
    }
    case XmlDocument: return size + (dime ? DimeRecordHeaderBytes : 0) + dimePad(size) + DimeXmlIdTypeBytes;
    }
    return 0;
}

void putBigEndian(unsigned char* at, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        at[i] = static_cast<unsigned char>(value);
}

// A DIME record header and its padded ID and TYPE.
int buildDimeHeader(unsigned char typeFormat, const char* id, const char* type, int64_t dataLength, int isFirst,
                    int isLast, char* area)
{
    int64_t idLength = int64_t(strlen(id)), typeLength = int64_t(strlen(type));
    int64_t total = DimeRecordHeaderBytes + idLength + dimePad(idLength) + typeLength + dimePad(typeLength);
    if (total > PartHeaderArea || idLength > 0xFFFF || typeLength > 0xFFFF)
        return -1;
    unsigned char* at = reinterpret_cast<unsigned char*>(area);
    memset(at, 0, size_t(total));
    at[0] = static_cast<unsigned char>(DimeVersion1 | (isFirst ? DimeMessageBegin : 0) | (isLast ? DimeMessageEnd : 0));
    at[1] = typeFormat;
    putBigEndian(at + 4, uint32_t(idLength), 2);
    putBigEndian(at + 6, uint32_t(typeLength), 2);
    putBigEndian(at + 8, uint32_t(dataLength), 4);
    int offset = int(DimeRecordHeaderBytes);
    memcpy(at + offset, id, size_t(idLength));
    offset += int(idLength + dimePad(idLength));
    memcpy(at + offset, type, size_t(typeLength));
    return int(total);
}

// snprintf's result tells whether the text fit: a header that would be cut
// is refused rather than sent short.
int fitted(int written)
{
    return written >= 0 && written < PartHeaderArea ? written : -1;
}

bool settledForm(const HttpPost* post)
{
    int count = elementCount(post->parts);
    for (int i = 0; i < count; ++i) {
        const PostPart* part = static_cast<const PostPart*>(elementAt(post->parts, i));
        switch (postForm(post)) {
        case DimeBody:
            if (part->partKind == StringField)
                return false;
            break;
        case MultipartBody:
            if (part->partKind == XmlDocument)
                return false;
            break;
        case XmlBody:
            if (count != 1)
                return false;
            break;
        case FormBody:
            if (part->partKind != StringField)
                return false;
            break;
        }
    }
    return true;
}

void closePartFile(PostPartState* state)
{
    if (state->file) {
        fclose(state->file);
        state->file = nullptr;
    }
    release(state->readBuffer);
    state->readBuffer = nullptr;
}

// Some systems open a folder as a stream that cannot be read. One byte is
// read through a stream of its own, so that such a path stops the request
// from starting, while the body's stream reads nothing ahead of the sending
// (a file changed after the start must show there).
bool isReadable(const char* path)
{
    FILE* probe = openFile(path, "rb");
    if (!probe)
        return false;
    bool readable = fgetc(probe) != EOF || !ferror(probe);
    fclose(probe);
    return readable;
}

// Opens and measures a disk file. False when that fails or its size does not
// fit the body's form.
bool openPartFile(PostPartState* state, bool dime)
{
    if (!isReadable(state->part.disk.filePath))
        return false;
    state->file = openFile(state->part.disk.filePath, "rb");
    if (!state->file)
        return false;
    state->readBuffer = static_cast<char*>(allocate(FileReadAhead));
    if (!state->readBuffer || setvbuf(state->file, state->readBuffer, _IOFBF, FileReadAhead) != 0)
        return false;
    state->fileSize = measureFile(state->file);
    return state->fileSize >= 0 && (!dime || state->fileSize <= DimeLargestData);
}

void destroyStates(HttpRequest* request)
{
    DArray* states = request->posting.postStates;
    if (!states)
        return;
    for (int i = 0; i < elementCount(states); ++i)
        closePartFile(static_cast<PostPartState*>(elementAt(states, i)));
    destroyDArray(states);
    request->posting.postStates = nullptr;
}

} // namespace

int64_t partContentSize(const PostPartState* state)
{
    const PostPart* part = &state->part;
    switch (part->partKind) {
    case StringField: return part->field.valueLength;
    case DiskFile: return state->fileSize;
    case MemoryFile: return part->memory.fileLength;
    case XmlDocument: return part->xml.document.length;
    }
    return 0;
}

PostForm postForm(const HttpPost* post)
{
    if (post->useDime)
        return DimeBody;
    if (post->hasFiles)
        return MultipartBody;
    if (post->xmlMode)
        return XmlBody;
    return FormBody;
}

int buildPartHeader(const HttpPost* post, const PostPart* part, int64_t contentSize, int isFirst, int isLast,
                    char* area)
{
    PostForm form = postForm(post);
    if (form == FormBody)
        return fitted(snprintf(area, PartHeaderArea, isFirst ? "%s=" : "&%s=", part->fieldName));
    // The first boundary line has no line break before it: the body starts
    // with it.
    const char* lineStart = isFirst ? "" : "\r\n";
    switch (part->partKind) {
    case StringField:
        return fitted(snprintf(area, PartHeaderArea, "%s--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n",
                               lineStart, PostBoundary, part->fieldName));
    case DiskFile:
    case MemoryFile: {
        const char* type = part->partKind == DiskFile ? part->disk.contentType : part->memory.contentType;
        const char* fileName = part->partKind == DiskFile ? part->disk.fileName : part->memory.fileName;
        if (form == DimeBody)
            return buildDimeHeader(DimeMediaType, part->fieldName, type, contentSize, isFirst, isLast, area);
        return fitted(snprintf(area, PartHeaderArea,
                               "%s--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n"
                               "Content-Type: %s\r\n\r\n",
                               lineStart, PostBoundary, part->fieldName, fileName, type));
    }
    case XmlDocument:
        if (form == DimeBody)
            return buildDimeHeader(DimeAbsoluteUri, DimeXmlId, SoapEnvelopeNamespace, contentSize, isFirst, isLast,
                                   area);
        return 0;
    }
    return -1;
}

const char* postContentType(HttpRequest* request)
{
    if (!request->posting.post)
        return "";
    switch (postForm(request->posting.post)) {
    case DimeBody: return "application/dime";
    case MultipartBody: return "multipart/form-data; boundary=Qr4G823s23d---<<><><<<>--7d118e0536";
    case XmlBody: return "text/xml";
    case FormBody: break;
    }
    return "application/x-www-form-urlencoded";
}

int64_t computePostSize(HttpRequest* request)
{
    HttpPost* post = request->posting.post;
    if (!post)
        return 0;
    int count = elementCount(post->parts);
    int64_t total = 0;
    if (!post->hasFiles) {
        for (int i = 0; i < count; ++i)
            total += formPartSize(static_cast<const PostPart*>(elementAt(post->parts, i)));
        return count > 0 ? total + count - 1 : 0;
    }
    // Disk files are measured by preparePost: the states hold their sizes.
    if (!request->posting.postStates)
        return 0;
    bool dime = post->useDime != 0;
    total = dime ? 0 : MultipartClosingBytes;
    for (int i = 0; i < count; ++i) {
        const PostPartState* state = static_cast<const PostPartState*>(elementAt(request->posting.postStates, i));
        total += multipartPartSize(&state->part, partContentSize(state), dime);
    }
    return total;
}

bool preparePost(HttpRequest* request)
{
    HttpPost* post = request->posting.post;
    request->posting.postPartIndex = 0;
    request->posting.postBytesSent = 0;
    request->posting.postTotalSize = 0;
    request->posting.postSent = 0;
    request->posting.postAwaitsWritable = 0;
    request->posting.postProgressCallback = post->callback;
    request->posting.postParam = post->callbackParam;
    if (!settledForm(post))
        return false;
    int count = elementCount(post->parts);
    // A growth step equal to the number of parts: the array never grows.
    request->posting.postStates = createDArray(sizeof(PostPartState), count > 0 ? count : 1, nullptr);
    if (!request->posting.postStates)
        return false;
    bool dime = post->useDime != 0;
    for (int i = 0; i < count; ++i) {
        PostPartState state = {};
        state.part = *static_cast<const PostPart*>(elementAt(post->parts, i));
        state.sent = -1;
        bool ready = state.part.partKind != DiskFile || openPartFile(&state, dime);
        if (!ready) {
            closePartFile(&state);
            destroyStates(request);
            return false;
        }
        appendElement(request->posting.postStates, &state);
    }
    request->posting.postTotalSize = computePostSize(request);
    request->posting.continueWait = post->xmlMode == 1 ? 1 : 0;
    return true;
}

void releasePost(HttpRequest* request)
{
    destroyStates(request);
    if (request->posting.post && request->posting.post->freeWithRequest) {
        freePost(request->posting.post);
        request->posting.post = nullptr;
    }
}

} // namespace orvan
