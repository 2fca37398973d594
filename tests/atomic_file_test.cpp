// SPDX-License-Identifier: GPL-3.0-or-later
#include "atomic_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "file_error.hpp"
#include "fixtures.hpp"

namespace tessvane {
namespace {

using namespace std::string_literals;

std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

/// Expects `write` to throw FileError whose message names `path` and gives a reason.
template <typename Write>
void expect_write_error(const std::filesystem::path& path, Write write) {
    const std::string prefix = "cannot write '" + path.string() + "': ";
    try {
        write();
        ADD_FAILURE() << "no error writing " << path;
    } catch (const FileError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.substr(0, prefix.size()), prefix);
        EXPECT_GT(message.size(), prefix.size()) << "no reason given";
    }
}

TEST(WriteFileAtomically, creates_then_replaces_the_whole_content) {
    testing::TemporaryFolder folder;
    const auto path = folder / "out.bin";
    const std::string contents[] = {"first version, the longer one\n", "\0\xFF\r\n"s, ""};
    for (const std::string& content : contents) {
        write_file_atomically(path, content);
        EXPECT_EQ(testing::read_file(path), content);
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"out.bin"});
    }
}

TEST(WriteFileAtomically, fails_into_a_folder_that_does_not_exist) {
    testing::TemporaryFolder folder;
    const auto path = folder / "absent" / "out.txt";
    expect_write_error(path, [&] { write_file_atomically(path, "text"); });
    EXPECT_TRUE(names_in(folder.path()).empty());
}

TEST(WriteFileAtomically, failure_leaves_what_was_there_and_no_temporary_file) {
    // Tests may run as root, which ignores read-only folders; these targets fail for everyone.
    testing::TemporaryFolder folder;
    std::ofstream(folder / "plain.txt", std::ios::binary) << "old\0bytes"s;
    std::filesystem::create_directory(folder / "taken");
    std::ofstream(folder / "taken" / "inside.txt", std::ios::binary) << "kept";

    const std::filesystem::path targets[] = {
        folder / "taken",                // an existing folder
        folder / "plain.txt" / "x.txt",  // a regular file in place of the parent folder
    };
    for (const auto& target : targets) {
        expect_write_error(target, [&] { write_file_atomically(target, "new content"); });
        EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"plain.txt", "taken"}));
        EXPECT_EQ(names_in(folder / "taken"), std::set<std::string>{"inside.txt"});
        EXPECT_EQ(testing::read_file(folder / "plain.txt"), "old\0bytes"s);
        EXPECT_EQ(testing::read_file(folder / "taken" / "inside.txt"), "kept");
    }
}

}  // namespace
}  // namespace tessvane
