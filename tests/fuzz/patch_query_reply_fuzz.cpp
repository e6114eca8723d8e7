// The patch-query reply: byte 0 chooses the request's outcome (bit 0 set: a
// failed request), the rest is the reply body. Checked against an
// independent reading of the keys: the first occurrence of each key, its
// value up to the next backslash and at most 2047 characters, numbers read
// as atoi reads them but held within an int. One callback per reply, and the
// query's record released after it.
#include "patch_query/patch_query.h"
#include "core/allocator.h"
#include "tests/fuzz/fuzz_support.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using namespace orvan;

namespace {

struct Report {
    int calls = 0;
    int available = -1, mandatory = -1, fileId = -1;
    std::string versionName, downloadUrl;
};

void onReport(int available, int mandatory, const char* versionName, int fileId, const char* downloadUrl, void* param)
{
    Report* report = static_cast<Report*>(param);
    ++report->calls;
    report->available = available;
    report->mandatory = mandatory;
    report->fileId = fileId;
    report->versionName = versionName;
    report->downloadUrl = downloadUrl;
}

// The value after the first occurrence of `key`, or false when absent.
bool valueOf(const std::string& text, const std::string& key, std::string* value)
{
    size_t found = text.find(key);
    if (found == std::string::npos)
        return false;
    size_t from = found + key.size();
    size_t end = text.find('\\', from);
    *value = text.substr(from, (end == std::string::npos ? text.size() : end) - from).substr(0, 2047);
    return true;
}

int integerOf(const std::string& text, const std::string& key)
{
    std::string value;
    if (!valueOf(text, key, &value))
        return 0;
    size_t at = 0;
    while (at < value.size() && (value[at] == ' ' || (value[at] >= '\t' && value[at] <= '\r')))
        ++at;
    bool negative = at < value.size() && value[at] == '-';
    if (at < value.size() && (value[at] == '-' || value[at] == '+'))
        ++at;
    long long number = 0;
    for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at)
        number = number * 10 + (value[at] - '0') > INT_MAX ? INT_MAX + 1LL : number * 10 + (value[at] - '0');
    if (negative)
        return number > INT_MAX ? INT_MIN : int(-number);
    return number > INT_MAX ? INT_MAX : int(number);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    countAllocations();
    HttpResult result = (data[0] & 1) ? NotFound : Ok;
    std::vector<char> body(data + 1, data + size);
    body.push_back('\0');
    std::string text(body.data()); // the reply is read as text, up to a NUL

    auto* query = static_cast<PatchQueryRequest*>(allocate(sizeof(PatchQueryRequest)));
    FUZZ_CHECK(query != nullptr);
    Report report;
    query->callback = &onReport;
    query->param = &report;
    query->request = 0;
    query->next = nullptr;
    FUZZ_CHECK(onPatchQueryReply(0, result, body.data(), int64_t(size - 1), query) == 1);
    FUZZ_CHECK(report.calls == 1);
    FUZZ_CHECK(outstandingAllocations() == 0);

    bool available = result == Ok && integerOf(text, "\\newver\\") != 0;
    FUZZ_CHECK(report.available == (available ? 1 : 0));
    if (!available) {
        FUZZ_CHECK(report.mandatory == 0 && report.fileId == 0);
        FUZZ_CHECK(report.versionName.empty() && report.downloadUrl.empty());
        return 0;
    }
    std::string versionName, downloadUrl;
    valueOf(text, "\\newvername\\", &versionName);
    valueOf(text, "\\dlurl\\", &downloadUrl);
    FUZZ_CHECK(report.mandatory == (integerOf(text, "\\lockout\\") != 0 ? 1 : 0));
    FUZZ_CHECK(report.fileId == integerOf(text, "\\fpfileid\\"));
    FUZZ_CHECK(report.versionName == versionName);
    FUZZ_CHECK(report.downloadUrl == downloadUrl);
    return 0;
}
