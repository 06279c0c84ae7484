// Runs a program and prints its peak resident memory once it has ended, measured from a process
// small enough not to count. The kernel's figure for a child includes the memory of whatever
// it was forked from before it ran the program: spawned straight from the benchmark report's
// Python, every program would weigh at least as much as the report does by then.
//
// Usage: peak-memory <program> [arguments...]. The program's standard streams are its own;
// "peak_rss_kib <n>" follows on standard output, and the program's exit status is returned.
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: peak-memory <program> [arguments...]\n");
        return 2;
    }
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::perror(argv[1]);
        return 127;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait4");
        return 2;
    }
    std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
