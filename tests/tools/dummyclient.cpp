// Stands in for a running client in process tests: it is copied under the
// client's name and waits until it is ended. With "--ignore-term" it ignores
// SIGTERM, like a client that hangs while closing.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--ignore-term") == 0)
        std::signal(SIGTERM, SIG_IGN);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
