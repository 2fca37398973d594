// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <new>

namespace tessvane {

struct FftwFree {
    void operator()(void* memory) const { fftw_free(memory); }
};

/// `count` elements of T from fftw_malloc, aligned as FFTW's fastest plans want them, freed with
/// fftw_free. Throws std::bad_alloc when the memory cannot be had.
template <typename T>
std::unique_ptr<T[], FftwFree> fftw_buffer(std::size_t count) {
    void* memory = fftw_malloc(count * sizeof(T));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return std::unique_ptr<T[], FftwFree>(static_cast<T*>(memory));
}

}  // namespace tessvane
