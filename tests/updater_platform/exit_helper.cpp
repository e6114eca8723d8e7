// Stands in for a started program (a patch, or the game): waits, then exits
// with a chosen code. Arguments: exit code (default 3), delay in
// milliseconds (default 300). With UPDATER_PLATFORM_MARKER set it first
// writes its own argv[0] into the file of that name, as evidence that it ran
// and of how it was called.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (const char* marker = getenv("UPDATER_PLATFORM_MARKER")) {
        if (FILE* file = fopen(marker, "w")) {
            fputs(argv[0], file);
            fclose(file);
        }
    }
    int code = argc > 1 ? atoi(argv[1]) : 3;
    int delay = argc > 2 ? atoi(argv[2]) : 300;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return code;
}
