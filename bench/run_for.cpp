// run_for: runs a command and reports what it cost, to the microsecond.
//
//   run_for REPORT SECONDS COMMAND [ARG...]
//
// Stops the command with SIGTERM after SECONDS (0: lets it end by itself),
// then writes "WALL_US CPU_US MAXRSS_KB" to the file REPORT (CPU: user +
// system of the command and every child it waited for). /usr/bin/time
// reports CPU in hundredths of a second, too coarse for a client that sleeps.
// The exit status is the command's.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long nowUs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

long long microseconds(const timeval& time)
{
    return time.tv_sec * 1000000LL + time.tv_usec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: run_for REPORT SECONDS COMMAND [ARG...]\n");
        return 2;
    }
    const char* reportName = argv[1];
    double seconds = atof(argv[2]);
    long long start = nowUs();
    pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    long long deadline = seconds > 0 ? start + static_cast<long long>(seconds * 1e6) : 0;
    for (;;) {
        pid_t ended = wait4(child, &status, deadline ? WNOHANG : 0, &usage);
        if (ended == child)
            break;
        if (ended < 0 && errno != EINTR)
            return 2;
        if (deadline && nowUs() >= deadline) {
            kill(child, SIGTERM);
            deadline = 0;
        } else if (deadline) {
            usleep(1000);
        }
    }
    long long wall = nowUs() - start;
    FILE* report = fopen(reportName, "w");
    if (!report)
        return 2;
    fprintf(report, "%lld %lld %ld\n", wall, microseconds(usage.ru_utime) + microseconds(usage.ru_stime),
            usage.ru_maxrss);
    fclose(report);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}
