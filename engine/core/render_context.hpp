// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include "grid_memory.hpp"
#include "worker_pool.hpp"

namespace tessvane {

/// What renders run on: the workers that share their passes (threads started once) and the
/// memory their grids and an image encoder's scratch come from (blocks kept for the next render
/// of the size). Whoever runs renders owns one (the window, a command-line run, a test) and
/// passes it down; nothing of it is shared with other contexts, so renders in two contexts never
/// wait for each other's locks or take each other's memory.
///
/// Several threads may render in one context at once: they share its workers and its memory.
/// Grids made in a context keep its memory alive, so they may outlive it.
class RenderContext {
public:
    /// A context with as many workers as the process may run on (its CPU affinity).
    RenderContext() : RenderContext(available_processors()) {}
    /// A context with `workers` workers (the calling thread counted); throws
    /// std::invalid_argument for 0.
    explicit RenderContext(std::size_t workers) : workers_(workers) {}

    WorkerPool& workers() { return workers_; }
    const GridMemory& memory() const { return memory_; }

private:
    GridMemory memory_;
    WorkerPool workers_;
};

}  // namespace tessvane
