// SPDX-License-Identifier: GPL-3.0-or-later
#include <exception>
#include <iostream>
#include <random>
#include <string_view>
#include <vector>

#include "batch.hpp"
#include "options.hpp"

namespace {

constexpr int EXIT_USAGE = 2;

int fail(const std::exception& error, int status) {
    std::cerr << "tessvane-render: error: " << error.what() << '\n';
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessvane::cli;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    try {
        const Options options = parse_options(arguments);
        if (options.help) {
            std::cout << help_text();
            return EXIT_SUCCESS;
        }
        if (options.version) {
            std::cout << "tessvane-render " << TESSVANE_VERSION << '\n';
            return EXIT_SUCCESS;
        }
        const Batch batch = plan_batch(options, std::random_device{}());
        if (batch.drawn_seed) {
            std::cerr << "tessvane-render: seed " << *batch.drawn_seed << std::endl;
        }
        run_batch(batch, std::cout);
        return EXIT_SUCCESS;
    } catch (const UsageError& error) {
        return fail(error, EXIT_USAGE);
    } catch (const std::exception& error) {
        return fail(error, EXIT_FAILURE);
    }
}
