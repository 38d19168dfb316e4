#include "commands/explore.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "support/tool_error.h"

namespace lumivex::tool {

int runExplore(const ExploreServerOptions& options, std::FILE* report, const std::string& reportName) {
    if (options.address != "127.0.0.1" && options.address != "::1" && options.address != "localhost")
        warnOnce("listen", "--listen " + options.address +
                               ": the page and every file given are open to anyone who can reach that address");
    // The signals that end the server are taken by this thread alone, in
    // sigwait; the server's threads start with them blocked. A peer that
    // goes away mid-response must not end the program.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, s);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    signal(SIGPIPE, SIG_IGN);

    int status = 0;
    {
        // Bound and serving before the address is printed; a stop that
        // comes before serving has begun still ends it.
        ExploreServer server(options);
        server.bind();
        bool served = true;
        std::thread serving([&] {
            served = server.serve();
            // Wakes the waiting thread when serving ends on its own.
            if (!served) kill(getpid(), SIGTERM);
        });
        try {
            printChecked(report, reportName, "lumivex explore: %s (Ctrl-C ends it)\n", server.url().c_str());
            flushChecked(report, reportName);
        } catch (...) {
            server.stop();
            serving.join();
            throw;
        }
        int received = 0;
        sigwait(&ending, &received);
        server.stop();
        serving.join();
        if (!served) {
            status = 1;
            std::fprintf(stderr, "lumivex: error: explore: the server stopped unexpectedly\n");
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return status;
}

}  // namespace lumivex::tool
