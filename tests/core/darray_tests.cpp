/*
 * Exercises the growable array of fixed-size elements: creation with an element size, a growth
 * step and an optional per-element release callback, then append, insert, indexed access and
 * destroy. The helpers read elements back as ints, so every array here is built with sizeof(int)
 * elements. The last test uses the allocation fault hooks to fail creation and growth, and checks
 * that nothing stays allocated.
 */
#include "core/darray.h"
#include "tests/support/allocation_faults.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orvan;

namespace {

// elementAt gives nullptr outside 0..count-1, so this helper is only called with indexes known to
// be in range.
int valueAt(DArray* array, int index)
{
    return *static_cast<int*>(elementAt(array, index));
}

std::vector<int> contents(DArray* array)
{
    std::vector<int> values;
    for (int i = 0; i < elementCount(array); ++i)
        values.push_back(valueAt(array, i));
    return values;
}

std::vector<int> released;
// The release callback receives only the element pointer, so the values are collected in a
// file-level vector that the test using it clears first.
void recordRelease(void* element)
{
    released.push_back(*static_cast<int*>(element));
}

} // namespace

TEST(DArray, GrowsByTheStepOnlyWhenFull)
{
    DArray* array = createDArray(sizeof(int), 0, nullptr);
    ASSERT_NE(array, nullptr);
    // A step of 0 behaves as 8 here: capacity 8 holds eight elements, and the ninth append grows
    // it to 16.
    EXPECT_EQ(array->capacity, 8);
    for (int i = 0; i < 8; ++i)
        appendElement(array, &i);
    EXPECT_EQ(array->capacity, 8);
    int ninth = 8;
    appendElement(array, &ninth);
    EXPECT_EQ(array->capacity, 16);
    EXPECT_EQ(contents(array), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    destroyDArray(array);

    DArray* stepThree = createDArray(sizeof(int), 3, nullptr);
    for (int i = 0; i < 4; ++i)
        appendElement(stepThree, &i);
    // Four elements overflow the first step of 3 slots, so the capacity rises by one more step to
    // 6.
    EXPECT_EQ(stepThree->capacity, 6);
    destroyDArray(stepThree);
}

TEST(DArray, InsertMovesLaterElementsUp)
{
    DArray* array = createDArray(sizeof(int), 2, nullptr);
    int a = 1, b = 2, fresh = 9, last = 7;
    appendElement(array, &a);
    appendElement(array, &b);
    insertElement(array, &fresh, 0);
    EXPECT_EQ(contents(array), (std::vector<int>{9, 1, 2}));
    // An index equal to the count appends: {9,1,2} becomes {9,1,2,7}, then inserting at 2 shifts 2
    // and 7 up to give {9,1,9,2,7}.
    insertElement(array, &last, elementCount(array));
    insertElement(array, &fresh, 2);
    EXPECT_EQ(contents(array), (std::vector<int>{9, 1, 9, 2, 7}));
    EXPECT_EQ(elementAt(array, -1), nullptr);
    EXPECT_EQ(elementAt(array, elementCount(array)), nullptr);
    destroyDArray(array);
}

TEST(DArray, DestroyReleasesEachElementInOrder)
{
    released.clear();
    DArray* array = createDArray(sizeof(int), 0, &recordRelease);
    for (int i = 10; i < 13; ++i)
        appendElement(array, &i);
    destroyDArray(array);
    EXPECT_EQ(released, (std::vector<int>{10, 11, 12}));
    appendElement(nullptr, &released); // a missing array is ignored
}

TEST(DArray, ExhaustedMemoryLeavesNothingOrTheOldContents)
{
    AllocationFaults faults;
    faults.failNth(2); // the storage after the record
    EXPECT_EQ(createDArray(sizeof(int), 0, nullptr), nullptr);
    EXPECT_EQ(faults.outstanding(), 0);

    faults.failNth(0);
    DArray* array = createDArray(sizeof(int), 1, nullptr);
    int one = 1, two = 2;
    appendElement(array, &one);
    faults.failNth(1); // the growth
    appendElement(array, &two);
    // The failed growth leaves the contents, count and capacity as they were, and the second value
    // is simply not added.
    EXPECT_EQ(contents(array), (std::vector<int>{1}));
    EXPECT_EQ(array->capacity, 1);
    destroyDArray(array);
    EXPECT_EQ(faults.outstanding(), 0);
}
