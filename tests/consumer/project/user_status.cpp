// The user's own names, as any program may have them, in the program that
// links the library: consumer BASE-URL.
#include "downloads.h"
#include "user_status.h"

#include <cstdio>

const char* statusName(Status status)
{
    return status == Ok ? "Ok" : "Failed";
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Status status = checkDownloads(argv[1]) == 0 ? Ok : Failed;
    std::printf("consumer: %s\n", statusName(status));
    return status == Ok ? 0 : 1;
}
