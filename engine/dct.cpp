// SPDX-License-Identifier: GPL-3.0-or-later
#include "dct.hpp"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tessvane {

namespace {

/// FFTW's planner is not thread-safe; every plan is made and destroyed under this lock.
std::mutex& planner_mutex() {
    static std::mutex mutex;
    return mutex;
}

void init_threads_once() {
    static const bool ready = [] {
        fftw_init_threads();
        return true;
    }();
    (void)ready;
}

}  // namespace

struct Dct2d::Plans {
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;

    ~Plans() {
        const std::lock_guard lock(planner_mutex());
        if (forward != nullptr) {
            fftw_destroy_plan(forward);
        }
        if (inverse != nullptr) {
            fftw_destroy_plan(inverse);
        }
    }
};

Dct2d::Dct2d(std::size_t n) : size_(n), plans_(std::make_unique<Plans>()) {
    if (n == 0) {
        throw std::invalid_argument("a cosine transform needs at least one sample");
    }
    const std::lock_guard lock(planner_mutex());
    init_threads_once();
    const int threads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    // Small grids gain nothing from threads.
    fftw_plan_with_nthreads(n >= 256 ? threads : 1);
    // Planning on a scratch buffer: FFTW_ESTIMATE does not touch it, and the plan then serves any
    // grid with the same alignment.
    double* scratch = fftw_alloc_real(n * n);
    if (scratch == nullptr) {
        throw std::bad_alloc();
    }
    const int side = static_cast<int>(n);
    plans_->forward = fftw_plan_r2r_2d(side, side, scratch, scratch, FFTW_REDFT10, FFTW_REDFT10,
                                       FFTW_ESTIMATE);
    plans_->inverse = fftw_plan_r2r_2d(side, side, scratch, scratch, FFTW_REDFT01, FFTW_REDFT01,
                                       FFTW_ESTIMATE);
    fftw_free(scratch);
    if (plans_->forward == nullptr || plans_->inverse == nullptr) {
        throw std::runtime_error("could not plan a cosine transform of size " + std::to_string(n));
    }
}

Dct2d::~Dct2d() = default;
Dct2d::Dct2d(Dct2d&&) noexcept = default;
Dct2d& Dct2d::operator=(Dct2d&&) noexcept = default;

void Dct2d::forward(double* grid) const { fftw_execute_r2r(plans_->forward, grid, grid); }

void Dct2d::inverse(double* grid) const { fftw_execute_r2r(plans_->inverse, grid, grid); }

}  // namespace tessvane
