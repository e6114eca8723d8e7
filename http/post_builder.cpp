// Building a post: the public operations of http/http.h. A part is added
// whole or not at all: its copies are made first, its header is tried in
// every form it could be sent in, and only then is it appended.
#include "core/allocator.h"
#include "http/post_body.h"
#include "http/text_copy.h"

#include <cstring>

namespace orvan {

namespace {

constexpr int PartsGrowBy = 4;


int countEscapes(const char* value)
{
    int count = 0;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(value); *at; ++at)
        count += !isFormSafe(*at) && *at != ' ';
    return count;
}

// Names, file names and content types are written between quotes or as a
// header's value: a CR or LF would start a header line of their own, a quote
// would end the quoted text early.
bool fitsInHeader(const char* text)
{
    return text && !strpbrk(text, "\r\n\"");
}

// The header of a part must fit its area in every form the post could take
// by the time it is sent: the form, multipart and DIME headers differ.
bool headerFitsEveryForm(const PostPart* part)
{
    char area[PartHeaderArea];
    HttpPost forms[3] = {};
    forms[1].hasFiles = 1;
    forms[2].hasFiles = 1;
    forms[2].useDime = 1;
    for (const HttpPost& form : forms) {
        if (buildPartHeader(&form, part, 0, 0, 0, area) < 0 || buildPartHeader(&form, part, 0, 1, 1, area) < 0)
            return false;
    }
    return true;
}

// Appends the part when its header fits; otherwise frees its copies. The
// array cannot grow silently: room is checked before the append.
int addPart(HttpPost* post, PostPart* part)
{
    DArray* parts = post->parts;
    bool room = parts->count < parts->capacity;
    if (!room) {
        void* grown = reallocate(parts->items, size_t(parts->capacity + parts->growBy) * size_t(parts->elementSize));
        if (grown) {
            parts->items = static_cast<unsigned char*>(grown);
            parts->capacity += parts->growBy;
            room = true;
        }
    }
    if (!room || !headerFitsEveryForm(part)) {
        freePostPart(part);
        return 0;
    }
    appendElement(parts, part);
    return 1;
}

bool copyName(PostPart* part, const char* name)
{
    part->fieldName = duplicateString(name);
    return part->fieldName != nullptr;
}

} // namespace

void freePostPart(void* element)
{
    PostPart* part = static_cast<PostPart*>(element);
    release(part->fieldName);
    switch (part->partKind) {
    case StringField: release(part->field.fieldValue); break;
    case DiskFile:
        release(part->disk.filePath);
        release(part->disk.fileName);
        release(part->disk.contentType);
        break;
    case MemoryFile:
        release(part->memory.fileName);
        release(part->memory.contentType);
        break;
    case XmlDocument: release(part->xml.document.bytes); break;
    }
    memset(part, 0, sizeof *part);
}

HttpPost* createPost()
{
    HttpPost* post = static_cast<HttpPost*>(allocate(sizeof(HttpPost)));
    if (!post)
        return nullptr;
    memset(post, 0, sizeof *post);
    post->parts = createDArray(sizeof(PostPart), PartsGrowBy, &freePostPart);
    if (!post->parts) {
        release(post);
        return nullptr;
    }
    return post;
}

void freePost(HttpPost* post)
{
    if (!post)
        return;
    destroyDArray(post->parts);
    release(post);
}

int addPostField(HttpPost* post, const char* name, const char* value, int urlEncode)
{
    if (!post || !value || !fitsInHeader(name))
        return 0;
    PostPart part = {};
    part.partKind = StringField;
    part.field.valueLength = int(strlen(value));
    part.field.urlEncode = urlEncode ? 1 : 0;
    // Only an encoded value grows by the escapes; an unencoded one goes as it is.
    part.field.escapeCount = urlEncode ? countEscapes(value) : 0;
    part.field.fieldValue = duplicateString(value);
    if (!copyName(&part, name) || !part.field.fieldValue) {
        freePostPart(&part);
        return 0;
    }
    return addPart(post, &part);
}

int addPostDiskFile(HttpPost* post, const char* name, const char* path, const char* fileName,
                    const char* contentType)
{
    if (!post || !path || !path[0] || !fitsInHeader(name) || !fitsInHeader(fileName) || !fitsInHeader(contentType))
        return 0;
    PostPart part = {};
    part.partKind = DiskFile;
    part.disk.filePath = duplicateString(path);
    part.disk.fileName = duplicateString(fileName);
    part.disk.contentType = duplicateString(contentType);
    if (!copyName(&part, name) || !part.disk.filePath || !part.disk.fileName || !part.disk.contentType) {
        freePostPart(&part);
        return 0;
    }
    if (!addPart(post, &part))
        return 0;
    post->hasFiles = 1;
    return 1;
}

int addPostMemoryFile(HttpPost* post, const char* name, const void* data, int length, const char* fileName,
                      const char* contentType)
{
    if (!post || length < 0 || (!data && length > 0) || !fitsInHeader(name) || !fitsInHeader(fileName) ||
        !fitsInHeader(contentType))
        return 0;
    PostPart part = {};
    part.partKind = MemoryFile;
    part.memory.fileData = static_cast<const char*>(data);
    part.memory.fileLength = length;
    part.memory.fileName = duplicateString(fileName);
    part.memory.contentType = duplicateString(contentType);
    if (!copyName(&part, name) || !part.memory.fileName || !part.memory.contentType) {
        freePostPart(&part);
        return 0;
    }
    if (!addPart(post, &part))
        return 0;
    post->hasFiles = 1;
    return 1;
}

int addPostXml(HttpPost* post, const char* document, int length)
{
    if (!post || !document || length < 0)
        return 0;
    PostPart part = {};
    part.partKind = XmlDocument;
    // An XML part has no name of its own; the DIME record names it "cid:id0".
    part.fieldName = duplicateString("");
    part.xml.document.bytes = static_cast<char*>(allocate(size_t(length) + 1));
    if (!part.fieldName || !part.xml.document.bytes) {
        freePostPart(&part);
        return 0;
    }
    memcpy(part.xml.document.bytes, document, size_t(length));
    part.xml.document.bytes[length] = '\0';
    part.xml.document.length = length;
    if (!addPart(post, &part))
        return 0;
    post->xmlMode = 1;
    return 1;
}

int usePostDime(HttpPost* post)
{
    if (!post)
        return 0;
    post->useDime = 1;
    post->hasFiles = 1;
    return 1;
}

void setPostProgress(HttpPost* post, PostProgressCallback callback, void* param)
{
    if (!post)
        return;
    post->callback = callback;
    post->callbackParam = param;
}

void setPostFreeWithRequest(HttpPost* post, int freeWithRequest)
{
    if (post)
        post->freeWithRequest = freeWithRequest ? 1 : 0;
}

} // namespace orvan
