// Building posts: what the builder refuses, and that a refusal or an
// exhausted allocator leaves the post exactly as it was.
#include "http/post_body.h"
#include "tests/http_post/post_support.h"
#include "tests/support/allocation_faults.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvan;

namespace {

int partCount(HttpPost* post)
{
    return elementCount(post->parts);
}

// One builder call expected to be refused; the name labels the trace and add returns the adding
// call's result.
struct Refusal {
    const char* name;
    std::function<int(HttpPost*)> add;
};

const std::string longText(size_t length)
{
    return std::string(length, 'n');
}

} // namespace

TEST(PostBuilder, RefusesWhatWouldBreakAHeaderAndLeavesThePostAsItWas)
{
    const char data[] = "data";
    const Refusal refusals[] = {
        {"CR in a field name", [](HttpPost* p) { return addPostField(p, "a\rb", "v", 1); }},
        {"LF in a field name", [](HttpPost* p) { return addPostField(p, "a\nb", "v", 0); }},
        {"quote in a field name", [](HttpPost* p) { return addPostField(p, "a\"b", "v", 1); }},
        {"no field name", [](HttpPost* p) { return addPostField(p, nullptr, "v", 1); }},
        {"no value", [](HttpPost* p) { return addPostField(p, "a", nullptr, 1); }},
        {"quote in a file name", [&](HttpPost* p) { return addPostMemoryFile(p, "f", data, 4, "x\".bin", "t/t"); }},
        {"LF in a content type",
         [&](HttpPost* p) { return addPostMemoryFile(p, "f", data, 4, "x.bin", "t/t\nX-Injected: 1"); }},
        {"CR in a disk file's name", [](HttpPost* p) { return addPostDiskFile(p, "f", "x.bin", "x\r.bin", "t/t"); }},
        {"quote in a disk file's type", [](HttpPost* p) { return addPostDiskFile(p, "f", "x.bin", "x", "t\"/t"); }},
        {"LF in a disk file's field name", [](HttpPost* p) { return addPostDiskFile(p, "f\n", "x.bin", "x", "t"); }},
        {"negative memory length", [&](HttpPost* p) { return addPostMemoryFile(p, "f", data, -1, "x", "t"); }},
        // 41 + 38 + 5 fixed bytes of a multipart field header, plus the name.
        {"field header over 2048 bytes",
         [](HttpPost* p) { return addPostField(p, longText(2048 - 84).c_str(), "v", 1); }},
        // 113 fixed bytes of a file header, plus name, file name and type.
        {"file header over 2048 bytes",
         [&](HttpPost* p) {
             return addPostMemoryFile(p, longText(900).c_str(), data, 4, longText(900).c_str(),
                                      longText(2048 - 113 - 1800).c_str());
         }},
    };
    // Counts live allocations across all cases, so a refusal that kept any memory shows up as
    // outstanding after freePost.
    AllocationFaults faults;
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        HttpPost* post = createPost();
        // One accepted part first: a refused call must leave exactly that part, and hasFiles at 0
        // even when the refused part was a file.
        ASSERT_EQ(addPostField(post, "kept", "1", 1), 1);
        EXPECT_EQ(refusal.add(post), 0);
        EXPECT_EQ(partCount(post), 1);
        EXPECT_EQ(post->hasFiles, 0);
        freePost(post);
        EXPECT_EQ(faults.outstanding(), 0);
    }
    // The longest that fit are taken.
    HttpPost* post = createPost();
    // 84 fixed bytes plus a 1963-byte name make 2047, one byte under the header that was refused;
    // the file case likewise gives 113 + 900 + 900 + 134 = 2047.
    EXPECT_EQ(addPostField(post, longText(2047 - 84).c_str(), "v", 1), 1);
    EXPECT_EQ(addPostMemoryFile(post, longText(900).c_str(), data, 4, longText(900).c_str(),
                                longText(2047 - 113 - 1800).c_str()),
              1);
    EXPECT_EQ(partCount(post), 2);
    freePost(post);
}

TEST(PostBuilder, CountsTheBytesTheFormEncodingEscapesInEncodedValuesOnly)
{
    HttpPost* post = createPost();
    ASSERT_EQ(addPostField(post, "a", "x y", 1), 1);
    ASSERT_EQ(addPostField(post, "b", "\xE9", 1), 1);
    ASSERT_EQ(addPostField(post, "c", "az_@-.*09&=%+\"", 1), 1);
    ASSERT_EQ(addPostField(post, "d", "%%", 0), 1);
    // Only bytes written as percent escapes are counted: the space in x y becomes + and counts 0,
    // E9 counts 1, the five of & = % + and the quote count 5, and an unencoded value counts 0
    // whatever it holds.
    const int expected[] = {0, 1, 5, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<PostPart*>(elementAt(post->parts, i))->field.escapeCount, expected[i]) << i;
    freePost(post);
}

// Every allocation of building a multipart post fails in turn: each adding
// call either succeeds or leaves the post as it was, and freeing it leaves
// nothing allocated.
TEST(PostBuilder, ExhaustedMemoryLeavesNothingHalfBuilt)
{
    const char data[] = "memory file";
    bool clean = false;
    // The nth allocation fails on each pass; the loop stops at the first n beyond every allocation
    // the building makes, seen as a pass with no failure, with 200 as a bound.
    for (long n = 1; !clean && n < 200; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        AllocationFaults faults;
        faults.failNth(n);
        HttpPost* post = createPost();
        if (post) {
            // Each adding call returns 1 or 0, so the running sum is the number of parts that
            // should exist; a call that failed must have added none.
            int expected = 0;
            expected += addPostField(post, "field", "value", 1);
            EXPECT_EQ(partCount(post), expected);
            expected += addPostMemoryFile(post, "memory", data, int(sizeof data), "m.bin", "application/x-m");
            EXPECT_EQ(partCount(post), expected);
            expected += addPostDiskFile(post, "disk", "d.bin", "d.bin", "text/plain");
            EXPECT_EQ(partCount(post), expected);
            expected += addPostXml(post, "<x/>", 4);
            EXPECT_EQ(partCount(post), expected);
            freePost(post);
        }
        // A fresh AllocationFaults each pass, so failures() counts this pass alone.
        clean = faults.failures() == 0;
        EXPECT_EQ(faults.outstanding(), 0);
    }
    EXPECT_TRUE(clean);
}
