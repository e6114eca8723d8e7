// The updater on Linux: the dialog in the terminal, processes started the
// POSIX way. The arguments are joined with blanks into the one command line
// that the Windows entry receives.
#include "updater/posix_process_system.h"
#include "updater/terminal_window_system.h"
#include "updater/updater.h"

#include <string>

int main(int argc, char** argv)
{
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    TerminalWindowSystem terminal;
    PosixProcessSystem processes;
    return runUpdater(terminal, processes, commandLine.c_str(), 0);
}
