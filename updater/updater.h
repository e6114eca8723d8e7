// The updater's entry and main loop, written against the window-system and
// process interfaces so that the same logic runs behind the Win32 dialog, the
// terminal front end and the tests' recording fakes.
#pragma once

class ProcessSystem;
class WindowSystem;

// The whole run: chooses the language, honours the command line ("-f", a
// forced check) and the marker files, creates the hidden dialog, starts the
// HTTP client and the availability check, runs the polling loop until the
// state machine finishes or the user cancels, then starts the game or (in a
// forced check) reports the outcome. `commandLine` is without the program
// name. Returns 0 at once when `hasPreviousInstance` is set; always 0.
int runUpdater(WindowSystem& windows, ProcessSystem& processes, const char* commandLine, int hasPreviousInstance);

// A button press of the dialog: Yes (1001) and No (1002) become the user's
// choice, Cancel (1010) a cancel request; 1 for those. Anything else (the
// close box and Esc among them) returns 0 and changes nothing: the dialog
// cannot be closed that way.
int onDialogCommand(int commandId);

// Whether the command line asks for a forced check: a '-' directly followed
// by a lowercase 'f' anywhere in it.
bool isForcedCheck(const char* commandLine);
