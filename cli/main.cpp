// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "batch.hpp"
#include "fit_run.hpp"
#include "huge_page_heap.hpp"
#include "options.hpp"
#include "standard_output.hpp"
#include "utf8.hpp"
#include "trials.hpp"
#include "version.hpp"

namespace {

constexpr int EXIT_USAGE = 2;

/// `message` with every byte that is not part of valid UTF-8 written as "\xHH": file names may
/// hold any bytes, and standard error stays text.
std::string escaped(std::string_view message) {
    std::string text;
    for (std::size_t i = 0; i < message.size();) {
        const std::size_t length = tessvane::utf8_sequence_length(message, i);
        if (length == 0) {
            static constexpr char HEX[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(message[i]);
            text += "\\x";
            text += HEX[byte >> 4U];
            text += HEX[byte & 0xFU];
            ++i;
        } else {
            text.append(message.substr(i, length));
            i += length;
        }
    }
    return text;
}

int fail(const char* message, int status) {
    tessvane::cli::TextOutput(STDERR_FILENO)
        << "tessvane-render: error: " << escaped(message) << '\n';
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessvane::cli;
    // Before anything is allocated that could go on huge pages.
    use_huge_pages_for_heap();
    // A file-size limit (ulimit -f) then fails the write that passes it with EFBIG, which is
    // reported like a full disk and leaves no temporary file; by default the signal would end
    // the program in the middle of the write.
    std::signal(SIGXFSZ, SIG_IGN);
    const bool output_closed = claim_standard_descriptors();
    TextOutput out(STDOUT_FILENO, output_closed ? EBADF : 0);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    try {
        const Options options = parse_options(arguments);
        if (options.help) {
            out << help_text();
            flush_checked(out);
            return EXIT_SUCCESS;
        }
        if (options.version) {
            out << "tessvane-render " << tessvane::VERSION << '\n';
            flush_checked(out);
            return EXIT_SUCCESS;
        }
        if (!options.trial_files.empty() || !options.calibration_files.empty()) {
            flush_checked(out);
            if (options.trial_files.empty()) {
                run_calibration(options, out);
            } else {
                run_trials(options, out);
            }
            flush_checked(out);
            return EXIT_SUCCESS;
        }
        if (!options.fit_photos.empty()) {
            const FitRun run = plan_fit(options);
            flush_checked(out);
            tessvane::RenderContext context;
            TextOutput terminal(STDERR_FILENO);
            run_fit(context, run, out, ::isatty(STDERR_FILENO) != 0 ? &terminal : nullptr);
            return EXIT_SUCCESS;
        }
        tessvane::RenderContext context;
        const Batch batch = plan_batch(options, std::random_device{}(), context.workers());
        // A closed standard output is known before anything is written. A run that prints
        // nothing does not need one.
        const bool prints = batch.palette || batch.labelled || !batch.photos.empty();
        if (prints) {
            flush_checked(out);
        }
        if (batch.drawn_seed) {
            TextOutput(STDERR_FILENO) << "tessvane-render: seed " << *batch.drawn_seed << '\n';
        }
        // Progress is for a person watching; a file or a pipe gets none.
        TextOutput terminal(STDERR_FILENO);
        run_batch(context, batch, out, ::isatty(STDERR_FILENO) != 0 ? &terminal : nullptr);
        return EXIT_SUCCESS;
    } catch (const UsageError& error) {
        return fail(error.what(), EXIT_USAGE);
    } catch (const std::bad_alloc&) {
        return fail("not enough memory", EXIT_FAILURE);
    } catch (const std::exception& error) {
        return fail(error.what(), EXIT_FAILURE);
    }
}
