// Measures the deepest stack use of one engine call. Every call of every path
// in support/engine_paths.cpp runs on a thread of its own whose stack was
// painted with a pattern beforehand; after the call, the lowest word that no
// longer holds the pattern marks how deep the call went, measured from the
// frame of the function that made it. The figure covers everything the call
// runs on that thread: the engine, the maths library, and a logger that
// formats every line into a 1 KiB stack buffer as liblog does.
//
//   lumivex_stack_probe [--limit BYTES]     default 16384
//
// Prints the deepest call of each path and exits 1 when a call went deeper
// than the limit or a path did not run as expected. scripts/check-stack.sh
// runs it for x86-64 and, under qemu-aarch64, for arm64.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lumivex.h"
#include "support/engine_paths.h"

#if defined(__SANITIZE_ADDRESS__)
#define LUMIVEX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVEX_UNDER_ASAN 1
#endif
#endif

namespace lumivex {
namespace {

constexpr size_t kStackBytes = 512 * 1024;
constexpr uint64_t kPaint = 0x5AC3A55A3CC35AA5u;

struct Job {
    bool isInit;
    ItmContext* context;
    int32_t initParam;
    const FrameMetadata* metadata;
    uint32_t frameFlag;
    float brightnessRatio;
    int32_t result;
    uintptr_t frame;  // where the calling function's frame starts
};

// The entry points through pointers the compiler cannot see through, so the
// call below is a real call from threadMain's frame.
int32_t (*volatile gInit)(ItmContext*, int32_t) = initItm;
int32_t (*volatile gFrame)(ItmContext*, const FrameMetadata*, uint32_t, float) = inverseToneMapping;

void* threadMain(void* arg) {
    Job& job = *static_cast<Job*>(arg);
    job.frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    job.result = job.isInit ? gInit(job.context, job.initParam)
                            : gFrame(job.context, job.metadata, job.frameFlag, job.brightnessRatio);
    return nullptr;
}

class PaintedStack {
public:
    PaintedStack() {
        base_ = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (base_ == MAP_FAILED) {
            std::perror("mmap");
            std::exit(2);
        }
    }
    ~PaintedStack() { munmap(base_, kStackBytes); }

    // Runs the job on a freshly painted stack; returns the bytes it used
    // below the frame of threadMain.
    size_t run(Job& job) {
        auto* words = static_cast<uint64_t*>(base_);
        const size_t count = kStackBytes / sizeof(uint64_t);
        for (size_t i = 0; i < count; ++i) words[i] = kPaint;

        pthread_attr_t attr;
        pthread_t thread;
        if (pthread_attr_init(&attr) != 0 || pthread_attr_setstack(&attr, base_, kStackBytes) != 0 ||
            pthread_create(&thread, &attr, threadMain, &job) != 0 || pthread_join(thread, nullptr) != 0) {
            std::fprintf(stderr, "could not run a thread on the painted stack\n");
            std::exit(2);
        }
        pthread_attr_destroy(&attr);

        size_t lowest = 0;
        while (lowest < count && words[lowest] == kPaint) ++lowest;
        const uintptr_t touched = reinterpret_cast<uintptr_t>(&words[lowest]);
        if (lowest == 0) {
            std::fprintf(stderr, "the call reached the bottom of the %zu-byte stack\n", kStackBytes);
            std::exit(2);
        }
        return job.frame > touched ? job.frame - touched : 0;
    }

private:
    void* base_;
};

class PaintedCalls final : public test::EngineCalls {
public:
    int32_t init(ItmContext* context, int32_t initParam) override {
        Job job{};
        job.isInit = true;
        job.context = context;
        job.initParam = initParam;
        note(stack_.run(job), deepestInit);
        return job.result;
    }
    int32_t frame(ItmContext* context, const FrameMetadata* metadata, uint32_t frameFlag,
                  float brightnessRatio) override {
        Job job{};
        job.context = context;
        job.metadata = metadata;
        job.frameFlag = frameFlag;
        job.brightnessRatio = brightnessRatio;
        note(stack_.run(job), deepestFrame);
        return job.result;
    }

    size_t deepestFrame = 0;
    size_t deepestInit = 0;
    int calls = 0;

private:
    void note(size_t bytes, size_t& deepest) {
        ++calls;
        if (bytes > deepest) deepest = bytes;
    }
    PaintedStack stack_;
};

}  // namespace
}  // namespace lumivex

int main(int argc, char** argv) {
    size_t limit = 16384;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc) {
            limit = std::strtoul(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: %s [--limit BYTES]\n", argv[0]);
            return 2;
        }
    }
#if defined(LUMIVEX_UNDER_ASAN)
    (void)limit;
    std::printf("stack probe: built with AddressSanitizer, whose frames are not the engine's; not measured\n");
    return 0;
#else

    using namespace lumivex;
    auto ctx = std::make_unique<ItmContext>();
    size_t worstFrame = 0, worstInit = 0;
    const char* worstPath = "";
    bool failed = false;
    std::printf("%-24s %8s %26s %14s\n", "path", "calls", "inverseToneMapping bytes", "initItm bytes");
    for (const test::EnginePath& path : test::enginePaths()) {
        std::memset(ctx.get(), 0x5A, sizeof(ItmContext));
        PaintedCalls calls;
        const char* failure = path.run(calls, *ctx);
        std::printf("%-24s %8d %26zu %14zu\n", path.name, calls.calls, calls.deepestFrame, calls.deepestInit);
        if (failure != nullptr) {
            std::fprintf(stderr, "path %s did not run as expected: %s\n", path.name, failure);
            failed = true;
        }
        if (calls.deepestFrame > worstFrame) {
            worstFrame = calls.deepestFrame;
            worstPath = path.name;
        }
        if (calls.deepestInit > worstInit) worstInit = calls.deepestInit;
    }
    std::printf("deepest inverseToneMapping call: %zu bytes (path %s); deepest initItm call: %zu bytes; limit %zu\n",
                worstFrame, worstPath, worstInit, limit);
    if (worstFrame > limit || worstInit > limit) {
        std::fprintf(stderr, "stack probe: a call used more than %zu bytes of stack\n", limit);
        failed = true;
    }
    return failed ? 1 : 0;
#endif
}
