// A dynamic array of fixed-size elements stored by value. Insertion copies
// `elementSize` bytes; `elementAt` points into the storage, so a pointer is
// valid only until the next insertion. Growth adds `growBy` elements at a time.
#pragma once

namespace orvan {

struct DArray {
    int count;
    int capacity;
    int elementSize;
    int growBy;
    void (*freeElement)(void* element);
    unsigned char* items;
};

// `growBy` 0 means 8. Null when memory is exhausted.
DArray* createDArray(int elementSize, int growBy, void (*freeElement)(void* element));
int elementCount(const DArray* array);
// Null for an index outside 0 .. count - 1.
void* elementAt(DArray* array, int index);
// `index` must lie in 0 .. count. When the storage cannot grow the array is
// left as it was and the element is dropped.
void insertElement(DArray* array, const void* element, int index);
// A null array is ignored.
void appendElement(DArray* array, const void* element);
// Calls `freeElement` on every element in index order, then frees the array.
void destroyDArray(DArray* array);

} // namespace orvan
