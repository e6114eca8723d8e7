// Stand-in for the game: notes in "orvan_started.txt" (in its current folder,
// the game's) that it was started and with which command line, then ends.
#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    FILE* note = fopen("orvan_started.txt", "ab");
    if (!note)
        return 1;
    fprintf(note, "Orvan started [%s]\n", commandLine);
    fclose(note);
    return 0;
}
