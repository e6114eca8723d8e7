// Where the patch is downloaded, and the starting of the patch and the game.
// Plain functions over updaterState: they use its `processes`, write
// `patchPath` and `patchProcess`, and read `dialog`.
#pragma once

// Fills updaterState.patchPath with
// <local application data>/temp/PLX/OrvanPatch.exe (platform separators),
// creating the folders on the way. 1 when the path is complete, 0 when the
// data folder is unknown or the path does not fit.
int preparePatchPath();

// Starts a process from a command line, passed on as it is. 0 when it was
// created (its handle is kept in patchProcess), -1 when not.
int startProcess(const char* commandLine);

// Starts the game ("Orvan", found the way the system finds a command).
// Failure is not reported.
void startGame();

// Starts the downloaded patch at `path`: through the shell's elevation verb
// on systems that have the elevation prompt (major version 6 and later),
// else directly. 1 when started elevated, 0 when started directly, -1 when it
// could not be started (elevation refused included).
int runPatch(const char* path);
