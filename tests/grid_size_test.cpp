// SPDX-License-Identifier: GPL-3.0-or-later
#include "grid_size.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "blur.hpp"
#include "cosine_transform.hpp"
#include "errors.hpp"
#include "field.hpp"
#include "renderer.hpp"

namespace tessvane {
namespace {

constexpr std::size_t TWO_TO_THE_32 = std::size_t{1} << 32;

TEST(GridSize, counts_elements_up_to_what_memory_can_address) {
    EXPECT_EQ(grid_elements(0), 0u);
    EXPECT_EQ(grid_elements(2048, 3), 2048u * 2048u * 3u);
    // The largest side whose doubles still fit the address space.
    EXPECT_EQ(grid_elements(1518500249), std::size_t{1518500249} * 1518500249);
    EXPECT_THROW(grid_elements(1518500250), SizeOutOfRange);
    EXPECT_THROW(grid_elements(TWO_TO_THE_32), SizeOutOfRange);
}

// Each of these was accepted before: an element count that wrapped around to 0 gave an empty
// grid of a huge size, a longer one failed in the allocator, and a transform length beyond int
// reached FFTW as a negative number.
TEST(GridSize, the_engine_refuses_sizes_it_cannot_hold_or_transform_before_allocating) {
    GeneralGenerator generator(1);
    // A scale large enough that the kernel length alone is no reason to refuse.
    const RenderableSettings settings(
        SettingValues{"Ocean", 1, 1, 1.0e3, 0.0, 2, {}, {}, {}, {}, {}, {}, {}});
    const struct {
        const char* what;
        std::function<void()> make;
        const char* message;
    } cases[] = {
        {"field", [] { Field field(TWO_TO_THE_32); }, "a grid of 4294967296 x 4294967296 pixels"},
        {"image", [] { Image image(TWO_TO_THE_32); }, "a grid of 4294967296 x 4294967296 pixels"},
        {"image of 3 billion", [] { Image image(3'000'000'000); }, "too large to hold in memory"},
        {"bounded blur lines",
         [&] { multi_layer_field(std::size_t{1} << 30, settings, generator); },
         "its blur takes lines of at most 1073741823 pixels"},
        {"transform", [] { RealFft fft(std::size_t{1} << 31); }, "at most 2147483647"},
        {"transfer", [] { blur_transfer(1.0, std::size_t{1} << 30); }, "at most 2147483647"},
    };
    for (const auto& c : cases) {
        try {
            c.make();
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const SizeOutOfRange& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.what << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace tessvane
