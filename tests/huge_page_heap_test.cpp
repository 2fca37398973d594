// SPDX-License-Identifier: GPL-3.0-or-later
#include "huge_page_heap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

bool huge_pages_offered() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return !modes.empty() && modes.find("[never]") == std::string::npos;
}

/// The number after `field` (as "THPeligible:" or "AnonHugePages:") for the mapping holding
/// `address`, from /proc/self/smaps; -1 when there is none.
long mapping_field(const void* address, const std::string& field) {
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= wanted && wanted < end;
        } else if (inside && line.rfind(field, 0) == 0) {
            return std::stol(line.substr(field.size()));
        }
    }
    return -1;
}

/// Page faults that wanted a huge page and got small ones, system-wide.
long huge_page_fallbacks() {
    std::ifstream counters("/proc/vmstat");
    std::string name;
    long count = 0;
    while (counters >> name >> count) {
        if (name == "thp_fault_fallback") {
            return count;
        }
    }
    return 0;
}

TEST(HugePageHeap, LaterAllocationsOfAnyThreadLandOnHugePages) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the heap is not the C library's";
#endif
    if (!huge_pages_offered()) {
        GTEST_SKIP() << "the system offers no huge pages";
    }
    const long fallbacks = huge_page_fallbacks();
    tessvane::cli::use_huge_pages_for_heap();
    // A compressor-sized block, too large for any space freed before; and a block of another
    // thread, which would otherwise come from an arena of that thread's own.
    const auto medium = std::make_unique<char[]>(300 << 10);
    std::unique_ptr<char[]> from_thread;
    std::thread([&from_thread] { from_thread = std::make_unique<char[]>(64 << 10); }).join();
    EXPECT_EQ(mapping_field(medium.get(), "THPeligible:"), 1);
    EXPECT_EQ(mapping_field(from_thread.get(), "THPeligible:"), 1);
    // Eligible is not enough: a page touched before the advice leaves its 2 MiB on small pages.
    std::fill_n(medium.get(), 300 << 10, 'x');
    if (huge_page_fallbacks() != fallbacks) {
        GTEST_SKIP() << "the system had no huge page to give";
    }
    EXPECT_GT(mapping_field(medium.get(), "AnonHugePages:"), 0);
}

}  // namespace
