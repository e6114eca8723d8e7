#include "updater/posix_process_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

bool isDirectory(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Makes every missing level of an absolute path. The per-user data folders
// are private to their user.
bool makeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        std::string level = path.substr(0, slash);
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return isDirectory(path.c_str());
}

std::string homeFolder()
{
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

// Words separated by blanks or tabs; a word may be enclosed in '"' to hold
// blanks of its own.
std::vector<std::string> splitCommandLine(const char* commandLine)
{
    std::vector<std::string> words;
    const char* at = commandLine;
    for (;;) {
        while (*at == ' ' || *at == '\t')
            ++at;
        if (!*at)
            return words;
        std::string word;
        if (*at == '"') {
            const char* end = strchr(at + 1, '"');
            if (!end)
                end = at + strlen(at);
            word.assign(at + 1, end);
            at = *end ? end + 1 : end;
        } else {
            const char* end = at + strcspn(at, " \t");
            word.assign(at, end);
            at = end;
        }
        words.push_back(word);
    }
}

// A file named by a path is run whatever its mode: the download leaves a
// patch without the execute bit, and on Windows no such bit exists.
bool makeExecutable(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (info.st_mode & S_IXUSR)
        return true;
    return chmod(path.c_str(), (info.st_mode & 07777) | S_IXUSR) == 0;
}

// The program a word names: a path as it is, else a file of that name in the
// current directory, else the first executable of that name in PATH. Empty
// when there is none.
std::string findProgram(const std::string& word)
{
    if (word.find('/') != std::string::npos)
        return makeExecutable(word) ? word : std::string();
    std::string local = "./" + word;
    if (isRegularFile(local))
        return makeExecutable(local) ? local : std::string();
    const char* searchPath = getenv("PATH");
    std::string folders = searchPath ? searchPath : "";
    size_t start = 0;
    for (;;) {
        size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) {
            std::string candidate = folder + "/" + word;
            if (isRegularFile(candidate) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string::npos)
            return std::string();
        start = end + 1;
    }
}

} // namespace

long PosixProcessSystem::localAppDataFolder(char* path)
{
    // A relative XDG_DATA_HOME is to be ignored, as an unset one is.
    const char* dataHome = getenv("XDG_DATA_HOME");
    std::string folder;
    if (dataHome && dataHome[0] == '/') {
        folder = dataHome;
    } else {
        std::string home = homeFolder();
        if (home.empty())
            return -1;
        folder = home + "/.local/share";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.size() >= size_t(MaxPathLength) || !makeFolders(folder))
        return -1;
    memcpy(path, folder.c_str(), folder.size() + 1);
    return 0;
}

int PosixProcessSystem::appendPath(char* path, const char* more)
{
    while (*more == '/')
        ++more;
    size_t length = strlen(path);
    size_t moreLength = strlen(more);
    bool separator = length > 0 && path[length - 1] != '/' && moreLength > 0;
    if (length + separator + moreLength >= size_t(MaxPathLength))
        return 0;
    if (separator)
        path[length++] = '/';
    memcpy(path + length, more, moreLength + 1);
    return 1;
}

void PosixProcessSystem::makeDirectory(const char* path)
{
    mkdir(path, 0777);
}

int PosixProcessSystem::majorVersion()
{
    // The major version only chooses between the elevation prompt and a plain
    // start. There is no prompt here: the patch runs with the user's rights,
    // as the updater does, so the answer is one that picks the plain start.
    return 0;
}

int PosixProcessSystem::createProcess(const char* commandLine, ProcessHandle* process)
{
    std::vector<std::string> words;
    std::string program;
    if (isRegularFile(commandLine)) {
        words.push_back(commandLine);
        program = findProgram(words[0]);
    } else {
        words = splitCommandLine(commandLine);
        if (words.empty())
            return 0;
        program = findProgram(words[0]);
    }
    if (program.empty())
        return 0;

    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments.data(), environ) != 0)
        return 0;

    children_[nextChild_] = Child{child, 0, 0};
    nextChild_ = (nextChild_ + 1) % KeptChildren;
    *process = ProcessHandle(child);
    return 1;
}

int PosixProcessSystem::shellExecuteElevated(const char*, void*, ProcessHandle*)
{
    return 0;
}

ProcessPoll PosixProcessSystem::pollProcess(ProcessHandle process, unsigned long* code)
{
    if (process <= 0)
        return ProcessUnknown;
    for (Child& child : children_) {
        if (child.id != pid_t(process))
            continue;
        if (!child.ended) {
            int status = 0;
            pid_t waited;
            do
                waited = waitpid(child.id, &status, WNOHANG);
            while (waited < 0 && errno == EINTR);
            if (waited == 0)
                return ProcessRunning;
            if (waited != child.id)
                return ProcessUnknown;
            child.ended = 1;
            child.code = WIFSIGNALED(status) ? 128u + unsigned(WTERMSIG(status)) : unsigned(WEXITSTATUS(status));
        }
        *code = child.code;
        return ProcessEnded;
    }
    return ProcessUnknown;
}
