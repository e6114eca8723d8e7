#include "tests/http/file_size_limit.h"

// Windows limits no file's size per process.
FileSizeLimit::FileSizeLimit(long) {}

FileSizeLimit::~FileSizeLimit() {}
