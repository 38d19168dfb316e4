// initItm and inverseToneMapping allocate nothing on any path. This program
// replaces the allocator (malloc, calloc, realloc, the aligned forms and every
// operator new) with one that counts, and counts only while an engine call
// runs, so GoogleTest allocates as it likes around them.
//
// Under AddressSanitizer the sanitizer owns malloc and a replacement would
// clash with it; there the sanitizer's allocation hook does the counting
// instead. It sees every allocation the replacement would (operator new
// included), so the same tests run in every build.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "lumivex.h"
#include "support/engine_paths.h"
#include "support/witness_logger.h"

#if defined(__SANITIZE_ADDRESS__)
#define LUMIVEX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVEX_UNDER_ASAN 1
#endif
#endif

#if defined(LUMIVEX_UNDER_ASAN)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

enum Kind { kMalloc, kCalloc, kRealloc, kAligned, kNew, kKinds };
const char* const kKindNames[kKinds] = {"malloc", "calloc", "realloc", "aligned alloc", "operator new"};

// Plain values: the allocator must not allocate to count.
bool gCounting = false;
long gCounts[kKinds] = {};
size_t gFirstSize = 0;

void note(Kind kind, size_t size) {
    if (!gCounting) return;
    long total = 0;
    for (long c : gCounts) total += c;
    if (total == 0) gFirstSize = size;
    ++gCounts[kind];
}

// Counts the allocations made between construction and stop().
class AllocationWindow {
public:
    AllocationWindow() {
        std::memset(gCounts, 0, sizeof gCounts);
        gFirstSize = 0;
        gCounting = true;
    }
    ~AllocationWindow() { gCounting = false; }
    void stop() { gCounting = false; }
};

long totalAllocations() {
    long total = 0;
    for (long c : gCounts) total += c;
    return total;
}

std::string describeAllocations() {
    std::string s;
    for (int k = 0; k < kKinds; ++k) {
        if (gCounts[k] == 0) continue;
        s += (s.empty() ? "" : ", ") + std::to_string(gCounts[k]) + " x " + kKindNames[k];
    }
    return s + " (the first of " + std::to_string(gFirstSize) + " bytes)";
}

// Keeps the compiler from dropping an allocation whose result is unused.
void escape(void* p) { asm volatile("" : : "r"(p) : "memory"); }

#if defined(LUMIVEX_UNDER_ASAN)
// The hook cannot tell malloc from operator new; it counts them all as malloc.
void onMalloc(const volatile void*, size_t size) { note(kMalloc, size); }
void onFree(const volatile void*) {}
const bool gHooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
#endif

}  // namespace

#if !defined(LUMIVEX_UNDER_ASAN)
// The replacement forwards to glibc's own allocator entry points.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) noexcept {
    note(kMalloc, size);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    note(kCalloc, count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) noexcept {
    note(kRealloc, size);
    return __libc_realloc(p, size);
}
void free(void* p) noexcept { __libc_free(p); }
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    note(kAligned, size);
    return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    note(kAligned, size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    note(kAligned, size);
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}  // extern "C"

namespace {
void* newBlock(size_t size, size_t alignment = 0) {
    note(kNew, size);
    void* p = alignment == 0 ? __libc_malloc(size == 0 ? 1 : size) : __libc_memalign(alignment, size == 0 ? 1 : size);
    return p;
}
void* newOrThrow(size_t size, size_t alignment = 0) {
    void* p = newBlock(size, alignment);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(size_t size) { return newOrThrow(size); }
void* operator new[](size_t size) { return newOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return newBlock(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return newBlock(size); }
void* operator new(size_t size, std::align_val_t a) { return newOrThrow(size, static_cast<size_t>(a)); }
void* operator new[](size_t size, std::align_val_t a) { return newOrThrow(size, static_cast<size_t>(a)); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return newBlock(size, static_cast<size_t>(a));
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return newBlock(size, static_cast<size_t>(a));
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
#endif  // !LUMIVEX_UNDER_ASAN

namespace lumivex {
namespace test {
void PrintTo(const EnginePath& path, std::ostream* os) { *os << path.name; }
}  // namespace test

namespace {

// The counter itself: every way of allocating is seen inside the window, and
// nothing outside it.
TEST(CountingAllocator, SeesEveryAllocationInsideTheWindowOnly) {
#if defined(LUMIVEX_UNDER_ASAN)
    ASSERT_TRUE(gHooked) << "the sanitizer did not take the allocation hooks";
#endif
    struct Case {
        const char* name;
        void (*allocate)();
    };
    const Case cases[] = {
        {"malloc", [] { void* p = std::malloc(24); escape(p); std::free(p); }},
        {"calloc", [] { void* p = std::calloc(3, 8); escape(p); std::free(p); }},
        {"realloc", [] { void* p = std::realloc(nullptr, 40); escape(p); std::free(p); }},
        {"aligned_alloc", [] { void* p = std::aligned_alloc(64, 128); escape(p); std::free(p); }},
        {"new", [] { int* p = new int(3); escape(p); delete p; }},
        {"new[]", [] { int* p = new int[9]; escape(p); delete[] p; }},
        {"aligned new", [] { struct alignas(64) Wide { char c[64]; }; Wide* p = new Wide; escape(p); delete p; }},
        {"nothrow new", [] { int* p = new (std::nothrow) int(1); escape(p); delete p; }},
        {"std::vector", [] { std::vector<int> v(100, 1); escape(v.data()); }},
    };
    for (const Case& c : cases) {
        {
            AllocationWindow window;
            c.allocate();
        }
        EXPECT_GE(totalAllocations(), 1) << c.name << " was not counted";
    }
    AllocationWindow window;
    window.stop();
    void* p = std::malloc(16);
    escape(p);
    std::free(p);
    EXPECT_EQ(totalAllocations(), 0) << "an allocation outside the window was counted";
}

// Every engine call of a path runs inside its own window.
class CountedCalls final : public test::EngineCalls {
public:
    int32_t init(ItmContext* context, int32_t initParam) override {
        int32_t r;
        {
            AllocationWindow window;
            r = initItm(context, initParam);
            window.stop();
            record("initItm");
        }
        return r;
    }
    int32_t frame(ItmContext* context, const FrameMetadata* metadata, uint32_t frameFlag,
                  float brightnessRatio) override {
        int32_t r;
        {
            AllocationWindow window;
            r = inverseToneMapping(context, metadata, frameFlag, brightnessRatio);
            window.stop();
            record("inverseToneMapping");
        }
        return r;
    }

    int calls = 0;
    std::vector<std::string> allocating;

private:
    void record(const char* entry) {
        ++calls;
        if (totalAllocations() != 0) {
            allocating.push_back(std::string(entry) + " call " + std::to_string(calls) + ": " + describeAllocations());
        }
    }
};

class NoHeap : public ::testing::TestWithParam<test::EnginePath> {};

TEST_P(NoHeap, EveryEngineCallOfThePathAllocatesNothing) {
    const test::EnginePath& path = GetParam();
    // The context is the host's memory: garbage until initItm.
    auto ctx = std::make_unique<ItmContext>();
    std::memset(ctx.get(), 0x5A, sizeof(ItmContext));
    CountedCalls calls;
    const char* failure = path.run(calls, *ctx);
    EXPECT_EQ(failure, nullptr) << path.name << ": " << failure;
    EXPECT_GT(calls.calls, 1);
    for (const std::string& a : calls.allocating) ADD_FAILURE() << path.name << ": " << a;
}

INSTANTIATE_TEST_SUITE_P(AllPaths, NoHeap, ::testing::ValuesIn(test::enginePaths().begin(), test::enginePaths().end()),
                         [](const ::testing::TestParamInfo<test::EnginePath>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumivex
