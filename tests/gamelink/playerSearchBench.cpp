// searchPlayerObject over this process's own address space against the physical limit: a plain scan,
// in place, of the same committed readable blocks. Prints ratios from one run; asserts nothing.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "gamelink/gameMemory.h"
#include "tests/gamelink/testMemory.h"

namespace {

const std::uint32_t block = 0x10000u;
const std::uint32_t limit = 0x05000000u;
const int rounds = 15;

bool wholeBlockReadable(std::uint32_t base)
{
    std::uint64_t cursor = base;
    while (cursor < std::uint64_t(base) + block) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(at<void>(static_cast<std::uint32_t>(cursor)), &info, sizeof info) != sizeof info) return false;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_NOACCESS | PAGE_GUARD))) return false;
        if (!(info.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE
                              | PAGE_EXECUTE_WRITECOPY)))
            return false;
        cursor = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

template <typename F>
double medianMs(F f)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

unsigned countInPlace(const std::uint32_t* words)
{
    unsigned hits = 0;
    for (std::uint32_t i = 0; i < block / 4; i += 2) hits += (words[i + 1] == 0x40A68000u && words[i] == 0);
    return hits;
}

}  // namespace

int main()
{
    // One player record to find, in memory of its own below the limit.
    TestArena arena = reserveArena(0x01000000u, limit, block);
    if (!arena.base || !commitPages(arena.base, block)) return 1;
    const double marker = playerMarker();
    *at<double>(arena.base + 0x80) = marker;

    std::vector<std::uint32_t> readable, unreadable;
    for (std::uint32_t base = 0; base < limit; base += block) (wholeBlockReadable(base) ? readable : unreadable).push_back(base);

    std::uint32_t address = 0;
    bool found = false;
    const double searchMs = medianMs([&] { found = searchPlayerObject(address); });

    volatile unsigned sink = 0;
    const double scanMs = medianMs([&] {
        unsigned hits = 0;
        for (std::uint32_t base : readable) hits += countInPlace(at<const std::uint32_t>(base));
        sink = hits;
    });

    // The search's part on readable blocks: one checked read each and the compare in the buffer.
    std::vector<std::uint32_t> buffer(block / 4);
    const double readableMs = medianMs([&] {
        unsigned hits = 0;
        for (std::uint32_t base : readable)
            if (readGameMemory(base, buffer.data(), block)) hits += countInPlace(buffer.data());
        sink = hits;
    });
    // What the unreadable blocks would cost with a bare ReadProcessMemory each (Wine mostly "succeeds").
    const double bareUnreadableMs = medianMs([&] {
        SIZE_T done = 0;
        for (std::uint32_t base : unreadable) ReadProcessMemory(GetCurrentProcess(), at<void>(base), buffer.data(), block, &done);
    });

    const double unmappedShare = searchMs > 0 ? std::max(0.0, searchMs - readableMs) / searchMs : 0.0;
    std::printf("blocks: %zu readable, %zu not readable of 1280; search found=%d at 0x%08X (planted 0x%08X)\n",
                readable.size(), unreadable.size(), found ? 1 : 0, unsigned(address), unsigned(arena.base + 0x80));
    std::printf("searchPlayerObject      %8.3f ms (median of %d)\n", searchMs, rounds);
    std::printf("plain in-place scan     %8.3f ms\n", scanMs);
    std::printf("ratio search/scan       %8.2f x\n", scanMs > 0 ? searchMs / scanMs : 0.0);
    std::printf("share on unreadable     %8.1f %% (search minus its readable-block work %.3f ms)\n", 100.0 * unmappedShare,
                readableMs);
    std::printf("bare ReadProcessMemory on the unreadable blocks would take %.3f ms\n", bareUnreadableMs);
    (void)sink;
    releaseArena(arena);
    return found ? 0 : 2;
}
