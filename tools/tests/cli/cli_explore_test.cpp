// The explore command of the lumivex program: the address it prints, a port
// in use, and Ctrl-C.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "media/png_io.h"
#include "testing/raw_connections.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

// Waits for the URL line on the started tool's standard output; its port, or 0.
int waitForPort(const StartedTool& tool) {
    // The closing slash matters because the output is read while the program may still be writing
    // it: a port cut short, such as 41 of 41234, has no slash after it and does not match yet.
    const std::regex line("lumivex explore: http://127\\.0\\.0\\.1:([0-9]+)/");
    // 1000 rounds with 10 ms sleeps wait at least 10 s before giving up with 0, which callers take
    // as "no address printed".
    for (int k = 0; k < 1000; ++k) {
        std::smatch m;
        const std::string out = readText(tool.capture / "stdout");
        if (std::regex_search(out, m, line)) return std::stoi(m[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Sets TMPDIR for the programs started in its scope.
class TemporaryFolderSetting {
public:
    explicit TemporaryFolderSetting(const fs::path& folder) {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("TMPDIR")) previous_ = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderSetting() {
        // An empty previous_ stands for "nothing to put back", so the variable is removed rather
        // than set to an empty string.
        if (previous_.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", previous_.c_str(), 1);
    }

private:
    std::string previous_;
};

// Both ports are held until the loop is over, so each later explore has to fail at its own bind.
// The first explore is stopped last and must still end with status 0, undisturbed by the failed
// ones.
TEST(ExploreCommand, APortInUseIsOneLineAndExitStatus1) {
    TempDir work, capture;
    // The port held by another explore, and by a plain socket.
    const StartedTool first = startTool({"explore", "--no-samples", "--port", "0"}, work.path(), capture.path());
    const int firstPort = waitForPort(first);
    ASSERT_NE(firstPort, 0);
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    // The zeroed sin_port asks the system for a free port; getsockname below reads back which one
    // it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    // In and out argument: it must hold the buffer's size before getsockname is called.
    socklen_t size = sizeof address;
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size), 0);

    // sin_port is in network byte order and needs ntohs; firstPort was parsed from text and is
    // already a plain number.
    for (const int port : {firstPort, static_cast<int>(ntohs(address.sin_port))}) {
        // A fresh capture folder for each run, so that the wait below does not end on text left by
        // the run before.
        TempDir second;
        const StartedTool tool =
            startTool({"explore", "--no-samples", "--port", std::to_string(port)}, work.path(), second.path());
        // One that binds after all would serve on: it is stopped, and fails the test.
        for (int k = 0; k < 500 && readText(second / "stderr").empty() && readText(second / "stdout").empty(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Text on standard output means the program is serving; without the signal, waitForTool
        // would wait for a program that has no reason to end.
        if (!readText(second / "stdout").empty()) kill(tool.pid, SIGTERM);
        const ProgramRun run = waitForTool(tool);
        EXPECT_EQ(run.exitCode, 1);
        // Comparing the whole stream, not searching in it, is what proves that the error is a
        // single line.
        EXPECT_EQ(run.err,
                  "lumivex: error: cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use\n");
        EXPECT_EQ(run.out, "");
    }
    close(holder);
    kill(first.pid, SIGTERM);
    EXPECT_EQ(waitForTool(first).exitCode, 0);
}

TEST(ExploreCommand, EndsCleanlyOnSigintAndSigtermLeavingNoFiles) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Three separate folders let the listings below be exact: the captured stdout and stderr
        // would otherwise show up beside the picture or the server's folder.
        TempDir work, temporary, capture;
        writePngFile(makeTestPicture(48, 32), work / "scene.png");
        // Must come before startTool, since the program gets its environment when it starts.
        const TemporaryFolderSetting setting(temporary.path());
        const StartedTool tool = startTool({"explore", "--no-samples", "--port", "0", "scene.png"}, work.path(),
                                           capture.path());
        const int port = waitForPort(tool);
        ASSERT_NE(port, 0) << readText(capture / "stderr");
        httplib::Client client("127.0.0.1", port);
        const httplib::Result page = client.Get("/");
        // A Result without a response is false, and reading its status would then be invalid, so
        // this has to be an ASSERT.
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        const httplib::Result upload = client.Post("/api/upload", readText(work / "scene.png"), "image/png");
        ASSERT_TRUE(upload);
        EXPECT_EQ(upload->status, 200) << upload->body;
        // The upload sits in the server's private folder under TMPDIR.
        const std::vector<std::string> folders = listDirectory(temporary.path());
        // An ASSERT, because the next lines index folders[0].
        ASSERT_EQ(folders.size(), 1u);
        // rfind with position 0 can match only at the start, so this checks for a prefix.
        EXPECT_EQ(folders[0].rfind("lumivex-explore-", 0), 0u) << folders[0];
        EXPECT_EQ(listDirectory(temporary / folders[0]), std::vector<std::string>{"upload-1.png"});

        ASSERT_EQ(kill(tool.pid, signal), 0);
        const ProgramRun run = waitForTool(tool);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Listed only after waitForTool, when the program has ended. The private folder itself
        // must be gone, not just the upload in it.
        EXPECT_EQ(listDirectory(temporary.path()), std::vector<std::string>{});
        EXPECT_EQ(listDirectory(work.path()), std::vector<std::string>{"scene.png"});
    }
}

// --max-pixels reaches the uploads: a picture above it is refused from its
// header (HTTP 400, the size and the limit on the page), one within it taken.
TEST(ExploreCommand, MaxPixelsLimitsUploads) {
    TempDir work, temporary, capture;
    writePngFile(makeTestPicture(48, 32), work / "over.png");
    writePngFile(makeTestPicture(48, 31), work / "within.png");
    const TemporaryFolderSetting setting(temporary.path());
    const StartedTool tool =
        startTool({"explore", "--no-samples", "--port", "0", "--max-pixels", "1535"}, work.path(), capture.path());
    const int port = waitForPort(tool);
    ASSERT_NE(port, 0) << readText(capture / "stderr");
    httplib::Client client("127.0.0.1", port);
    const httplib::Result over = client.Post("/api/upload", readText(work / "over.png"), "image/png");
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 400);
    EXPECT_NE(over->body.find("the picture is 48 x 32 pixels (1536); at most 1535 are read"), std::string::npos)
        << over->body;
    // Sent after the refusal, so it also shows that the server goes on serving.
    const httplib::Result within = client.Post("/api/upload", readText(work / "within.png"), "image/png");
    ASSERT_TRUE(within);
    EXPECT_EQ(within->status, 200) << within->body;
    ASSERT_EQ(kill(tool.pid, SIGTERM), 0);
    EXPECT_EQ(waitForTool(tool).exitCode, 0);
}

TEST(ExploreCommand, ASigtermAsSoonAsTheAddressIsPrintedEndsIt) {
    // The address is printed once the server is bound and its stop in
    // place: a signal at once, each time, ends the program.
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        TempDir work, temporary, capture;
        const TemporaryFolderSetting setting(temporary.path());
        const StartedTool tool = startTool({"explore", "--no-samples", "--port", "0"}, work.path(), capture.path());
        // Polls every 100 microseconds instead of using waitForPort with its 10 ms sleeps, to keep
        // the gap between the printed address and the signal short.
        for (int wait = 0; wait < 100000 && readText(capture / "stdout").empty(); ++wait)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        ASSERT_EQ(kill(tool.pid, SIGTERM), 0);
        // A program that missed the signal is ended so that the test can say so.
        std::atomic<bool> ended{false};
        // The thread uses ended and tool by reference, so it must be joined before they go out of
        // scope. After at least 5 s it sends SIGKILL, which cannot be caught; waitForTool then
        // returns and the exit status check fails instead of the test hanging.
        std::thread watchdog([&] {
            for (int wait = 0; wait < 500 && !ended; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!ended) kill(tool.pid, SIGKILL);
        });
        const ProgramRun run = waitForTool(tool);
        ended = true;
        watchdog.join();
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(listDirectory(temporary.path()), std::vector<std::string>{});
    }
}

TEST(ExploreCommand, SigtermEndsItAtOnceWithSlowClientsConnected) {
    TempDir work, temporary, capture;
    writePngFile(makeTestPicture(48, 32), work / "scene.png");
    const TemporaryFolderSetting setting(temporary.path());
    const StartedTool tool =
        startTool({"explore", "--no-samples", "--port", "0", "scene.png"}, work.path(), capture.path());
    const int port = waitForPort(tool);
    // A failed ASSERT leaves the test at once, so the program is told to stop first.
    if (port == 0) kill(tool.pid, SIGTERM);
    ASSERT_NE(port, 0) << readText(capture / "stderr");
    httplib::Client client("127.0.0.1", port);
    // Puts a file in the private folder, so that the last check covers its removal as well.
    const httplib::Result upload = client.Post("/api/upload", readText(work / "scene.png"), "image/png");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->status, 200);
    {
        const Stallers stallers(port, 20, 20);
        // This client announces a body of 4000 bytes and sends none of it, so the server is left
        // waiting for the rest of the request.
        const int silentBody = connectTo(port);
        (void)sendText(silentBody, "POST /api/upload HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                       "\r\nContent-Length: 4000\r\n\r\n");
        // Gives the server time to take up the connections before the signal comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(tool.pid, SIGTERM), 0);
        std::atomic<bool> ended{false};
        std::thread watchdog([&] {
            // At least 10 s, well beyond the 2 s bound below, so a stop that is merely slow is
            // reported with its time and only a hang is killed.
            for (int wait = 0; wait < 1000 && !ended; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!ended) kill(tool.pid, SIGKILL);
        });
        const ProgramRun run = waitForTool(tool);
        ended = true;
        // The join may add one 10 ms sleep to the time measured below, which is little against 2
        // s.
        watchdog.join();
        // A behavioural bound: the stop waits on no client.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        if (silentBody >= 0) close(silentBody);
    }
    EXPECT_EQ(listDirectory(temporary.path()), std::vector<std::string>{});
}

TEST(ExploreCommand, OffersEveryFileGivenAsReadmesExampleDoes) {
    TempDir work, capture;
    writePngFile(makeTestPicture(48, 32), work / "photo.png");
    writePngFile(makeTestPicture(32, 48), work / "other.png");
    // Given by its full path, while the list is expected to show the file name alone.
    const std::string recording = (fs::path(LUMIVEX_EXAMPLE_DIR) / "pause-and-cut.jsonl").string();
    const StartedTool tool = startTool({"explore", "--no-samples", "--port", "0", "photo.png", recording, "other.png"},
                                       work.path(), capture.path());
    const int port = waitForPort(tool);
    if (port == 0) kill(tool.pid, SIGTERM);
    ASSERT_NE(port, 0) << readText(capture / "stderr");
    httplib::Client client("127.0.0.1", port);
    const httplib::Result listed = client.Get("/api/sources");
    // Stopped before the reply is checked, so a failed ASSERT below does not leave the program
    // running.
    kill(tool.pid, SIGTERM);
    EXPECT_EQ(waitForTool(tool).exitCode, 0);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status, 200);
    std::vector<std::string> seen;
    const nlohmann::json list = nlohmann::json::parse(listed->body);
    for (const auto& source : list["sources"])
        seen.push_back(source["source"].dump() + " " + source["name"].get<std::string>() + " " +
                       source["kind"].get<std::string>());
    // Comparing whole vectors fixes the order too: pictures and recordings share one numbering
    // from 0, in the order of the command line. The extra parentheses keep the commas in the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(seen, (std::vector<std::string>{"0 photo.png picture", "1 pause-and-cut.jsonl recording",
                                              "2 other.png picture"}))
        << listed->body;
}

TEST(ExploreCommand, WarnsWhenListeningBeyondTheLoopbackAddress) {
    TempDir work, capture;
    const StartedTool tool = startTool({"explore", "--no-samples", "--port", "0", "--listen", "0.0.0.0"}, work.path(),
                                       capture.path());
    for (int k = 0; k < 1000 && readText(capture / "stdout").empty(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(kill(tool.pid, SIGTERM), 0);
    const ProgramRun run = waitForTool(tool);
    EXPECT_EQ(run.exitCode, 0);
    // The text searched for stops at the colon because port 0 leaves the number to be chosen at
    // run time.
    EXPECT_NE(run.out.find("http://0.0.0.0:"), std::string::npos) << run.out;
    EXPECT_EQ(run.err,
              "lumivex: warning: --listen 0.0.0.0: the page and every file given are open to anyone who can reach that "
              "address\n");
}

}  // namespace
}  // namespace lumivex::tool::test
