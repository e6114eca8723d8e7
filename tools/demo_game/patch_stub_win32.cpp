// Stand-in for a patch: raises the version number in "mix\version" by one
// (V105C becomes V106C), the way a real patch leaves the game one version on.
// Started by the updater in the game's folder. It marks its start in
// "orvan_patch_running.txt" and takes a few seconds, so the updater's
// patching view can be watched; what it changed goes to "orvan_patched.txt".
// It ends with code 0, or with the number in "orvan_patch_exit_code.txt" when
// that file is there (the end-to-end runs use 259, the code Windows also
// reports for a process that still runs).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr DWORD PatchingTime = 2500; // milliseconds

// 1 when `version` holds V, three digits and a distribution letter.
int isVersion(const char* version)
{
    if (version[0] != 'V' || version[4] < 'A' || version[4] > 'J')
        return 0;
    for (int i = 1; i <= 3; ++i) {
        if (version[i] < '0' || version[i] > '9')
            return 0;
    }
    return 1;
}

int chosenExitCode()
{
    int code = 0;
    FILE* file = fopen("orvan_patch_exit_code.txt", "rb");
    if (file) {
        if (fscanf(file, "%d", &code) != 1)
            code = 0;
        fclose(file);
    }
    return code;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    FILE* running = fopen("orvan_patch_running.txt", "wb");
    if (running)
        fclose(running);
    Sleep(PatchingTime);

    char version[6] = {};
    FILE* file = fopen("mix\\version", "rb");
    if (!file)
        return 2;
    size_t got = fread(version, 1, 5, file);
    fclose(file);
    if (got != 5 || !isVersion(version))
        return 3;

    int number = atoi(version + 1); // stops at the letter
    if (number >= 999)
        return 4;
    char next[6];
    snprintf(next, sizeof next, "V%03d%c", number + 1, version[4]);
    file = fopen("mix\\version", "wb");
    if (!file || fwrite(next, 1, 5, file) != 5)
        return 5;
    fclose(file);

    FILE* note = fopen("orvan_patched.txt", "ab");
    if (note) {
        fprintf(note, "%s -> %s\n", version, next);
        fclose(note);
    }
    return chosenExitCode();
}
