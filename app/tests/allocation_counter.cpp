// Preloaded into the real program by the steady-frame allocation test: counts every call of
// operator new, split into the ones the OpenGL driver makes (a frame of the call stack lies in
// Mesa or its LLVM, which compiles shader variants when the view first needs them) and all the
// others. At exit the two counts go to the file ALLOCATION_COUNT_FILE names: "ours driver".
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<long> gOurs{0};
std::atomic<long> gDriver{0};
thread_local bool gInside = false;
std::atomic_flag gTableLock = ATOMIC_FLAG_INIT;

// Which code an address lies in, remembered per address (dladdr is slow): 1 ours, 2 driver.
constexpr std::size_t kSlots = 1 << 16;
void* gAddresses[kSlots];
unsigned char gKinds[kSlots];

bool lookUpDriverFrame(void* address);

void lockTable()
{
    while (gTableLock.test_and_set(std::memory_order_acquire)) {
    }
}

void unlockTable() { gTableLock.clear(std::memory_order_release); }

// 0 when the address is not in the table (or the probe run is full).
unsigned char cachedKind(void* address, std::size_t& freeSlot)
{
    std::size_t slot = (reinterpret_cast<std::uintptr_t>(address) >> 2) % kSlots;
    freeSlot = kSlots;
    for (std::size_t probe = 0; probe < 16; ++probe, slot = (slot + 1) % kSlots) {
        if (gAddresses[slot] == address)
            return gKinds[slot];
        if (!gAddresses[slot]) {
            freeSlot = slot;
            return 0;
        }
    }
    return 0;
}

bool driverFrame(void* address)
{
    std::size_t slot = kSlots;
    lockTable();
    const unsigned char kind = cachedKind(address, slot);
    unlockTable();
    if (kind)
        return kind == 2;
    // dladdr runs without the table lock: it takes the loader's lock, which another thread
    // holds inside dlopen while it allocates and so waits for the table.
    const bool driver = lookUpDriverFrame(address);
    lockTable();
    if (cachedKind(address, slot) == 0 && slot < kSlots) {
        gAddresses[slot] = address;
        gKinds[slot] = driver ? 2 : 1;
    }
    unlockTable();
    return driver;
}

bool lookUpDriverFrame(void* address)
{
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return false;
    const char* name = std::strrchr(info.dli_fname, '/');
    name = name ? name + 1 : info.dli_fname;
    return std::strstr(name, "LLVM") || std::strstr(name, "_dri") || std::strstr(name, "gallium") ||
           std::strstr(name, "libGLX_mesa") || std::strstr(name, "libEGL_mesa") || std::strstr(name, "glapi");
}

void count()
{
    if (gInside) {  // backtrace and dladdr may allocate themselves
        ++gOurs;
        return;
    }
    gInside = true;
    void* frames[24];
    const int n = backtrace(frames, 24);
    bool driver = false;
    for (int i = 1; i < n && !driver; ++i)
        driver = driverFrame(frames[i]);
    ++(driver ? gDriver : gOurs);
    gInside = false;
}

void* allocate(std::size_t size)
{
    count();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

__attribute__((destructor)) void report()
{
    const char* file = std::getenv("ALLOCATION_COUNT_FILE");
    if (!file)
        return;
    if (FILE* out = std::fopen(file, "w")) {
        std::fprintf(out, "%ld %ld\n", gOurs.load(), gDriver.load());
        std::fclose(out);
    }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    count();
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    count();
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
