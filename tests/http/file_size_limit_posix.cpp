/*
 * Lowers the soft RLIMIT_FSIZE to the given size for the object's lifetime and ignores SIGXFSZ
 * meanwhile; the destructor restores the saved soft limit and handler, and nothing changes when
 * the limit cannot be read or its hard limit is below the size.
 */
#include "tests/http/file_size_limit.h"

#include <csignal>
#include <sys/resource.h>

FileSizeLimit::FileSizeLimit(long bytes)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < rlim_t(bytes)))
        return;
    previous_ = limit.rlim_cur;
    // A write beyond the limit then fails with EFBIG instead of ending the
    // process.
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!active_)
        signal(SIGXFSZ, previousHandler_);
}

FileSizeLimit::~FileSizeLimit()
{
    if (!active_)
        return;
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(previous_);
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, previousHandler_);
}
