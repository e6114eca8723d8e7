/*
 * Both helpers only open the file and close it at once; the result says whether the open
 * succeeded.
 */
#include "updater/game_files.h"

#include "core/file.h"

using namespace orvan;

int fileExists(const char* name)
{
    FILE* file = openFile(name, "rb");
    if (!file)
        return 0;
    fclose(file);
    return 1;
}

int createEmptyFile(const char* name)
{
    FILE* file = openFile(name, "wb");
    if (!file)
        return 0;
    fclose(file);
    return 1;
}
