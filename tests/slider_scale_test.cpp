// SPDX-License-Identifier: GPL-3.0-or-later
#include "slider_scale.hpp"

#include <gtest/gtest.h>

namespace tessvane {
namespace {

// Tests the linear mapping between slider positions, 0 to STEPS, and numbers stored as text:
// position 3000 of 10000 on the range 0 to 0.5 is "0.15".
TEST(SliderScale, maps_positions_to_stored_values_and_back) {
    const SliderScale angular{0.0, 0.5};
    const SliderScale scale{3.0, 12.0};
    EXPECT_EQ(angular.value_at(0), "0.0");
    EXPECT_EQ(angular.value_at(SliderScale::STEPS), "0.5");
    EXPECT_EQ(angular.value_at(3000), "0.15");
    EXPECT_EQ(scale.value_at(SliderScale::STEPS / 2), "7.5");
    // Every position's stored value shows at that position again.
    for (int position = 0; position <= SliderScale::STEPS; position += 7) {
        EXPECT_EQ(scale.position_of(scale.value_at(position)), position);
    }
}

// On the range 1 to 5 a value v belongs at (v - 1) / 4 * 10000, rounded: 2.7 gives 4250 and
// 4.99999 gives 9999.975, so 10000. Values outside the range stop at its ends, and unreadable text
// shows at 0.
TEST(SliderScale, shows_other_values_at_the_nearest_position_or_an_end) {
    const SliderScale layers{1.0, 5.0};
    const struct {
        const char* text;
        int position;
    } cases[] = {
        {"3", 5000},   {"2.7", 4250},    {"1.00001", 0}, {"0", 0}, {"-7", 0},
        {"64", 10000}, {"1e300", 10000}, {"abc", 0},     {"", 0},  {"4.99999", 10000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layers.position_of(c.text), c.position) << c.text;
    }
}

}  // namespace
}  // namespace tessvane
