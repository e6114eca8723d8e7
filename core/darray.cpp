/*
 * Implements DArray over one block of allocator memory. createDArray sizes it for growBy elements,
 * and insertElement widens it by growBy and shifts the tail. destroyDArray hands each element to
 * freeElement before freeing the block and the header.
 */
#include "core/darray.h"

#include "core/allocator.h"

#include <cstring>

namespace orvan {

DArray* createDArray(int elementSize, int growBy, void (*freeElement)(void* element))
{
    DArray* array = static_cast<DArray*>(allocate(sizeof(DArray)));
    if (!array)
        return nullptr;
    // growBy is also the first capacity: elementSize 12 with growBy 0 gives 8 slots of 96 bytes.
    if (growBy == 0)
        growBy = 8;
    array->count = 0;
    array->capacity = growBy;
    array->elementSize = elementSize;
    array->growBy = growBy;
    array->freeElement = freeElement;
    array->items = static_cast<unsigned char*>(allocate(size_t(growBy) * size_t(elementSize)));
    if (!array->items) {
        release(array);
        return nullptr;
    }
    return array;
}

int elementCount(const DArray* array)
{
    return array->count;
}

void* elementAt(DArray* array, int index)
{
    if (index < 0 || index >= array->count)
        return nullptr;
    return array->items + size_t(index) * size_t(array->elementSize);
}

void insertElement(DArray* array, const void* element, int index)
{
    if (array->count == array->capacity) {
        int capacity = array->capacity + array->growBy;
        void* items = reallocate(array->items, size_t(capacity) * size_t(array->elementSize));
        // Capacity and count stay untouched here, and reallocate keeps the old block valid.
        if (!items)
            return;
        array->items = static_cast<unsigned char*>(items);
        array->capacity = capacity;
    }
    int oldCount = array->count++;
    size_t size = size_t(array->elementSize);
    unsigned char* slot = array->items + size_t(index) * size;
    // The slots overlap, hence memmove: inserting at index 1 into 3 elements moves elements 1 and
    // 2 into slots 2 and 3.
    if (index < oldCount)
        memmove(slot + size, slot, size_t(oldCount - index) * size);
    memcpy(slot, element, size);
}

void appendElement(DArray* array, const void* element)
{
    if (array)
        insertElement(array, element, array->count);
}

void destroyDArray(DArray* array)
{
    if (!array)
        return;
    if (array->freeElement)
        for (int index = 0; index < array->count; ++index)
            array->freeElement(array->items + size_t(index) * size_t(array->elementSize));
    release(array->items);
    release(array);
}

} // namespace orvan
