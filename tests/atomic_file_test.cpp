// SPDX-License-Identifier: GPL-3.0-or-later
#include "atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "file_error.hpp"
#include "fixtures.hpp"

namespace tessvane {
namespace {

using namespace std::string_literals;

// Exercises the writing of whole files: a single replacement, a group that is staged and then
// committed together, and the check made before writing. The tests work in temporary folders and,
// after a success or a failure, compare the folder's names or contents with what should be there,
// because a forgotten temporary file shows up only in such a listing. Failures are provoked with
// real obstacles, such as folders in the way, a file size limit and device files, and the error's
// message is checked along with the state left behind.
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
        // This records a failure without throwing, so the test goes on to check what the write
        // left behind. An exception of another type is not caught here and fails the test by
        // itself.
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
    // Each content replaces the one before it and is shorter, so bytes left over from an older
    // version would show. The `s` suffix keeps the NUL from ending the second one, and the last
    // leaves an empty file.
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
    // The missing parent must not be created on the way to the error.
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
        // The listings are checked at both levels, since a temporary file could be left beside the
        // target or inside the folder that bears its name.
        EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"plain.txt", "taken"}));
        EXPECT_EQ(names_in(folder / "taken"), std::set<std::string>{"inside.txt"});
        EXPECT_EQ(testing::read_file(folder / "plain.txt"), "old\0bytes"s);
        EXPECT_EQ(testing::read_file(folder / "taken" / "inside.txt"), "kept");
    }
}

/// `size` bytes that differ from their neighbours, so that a prefix of them is never mistaken for
/// the whole.
std::string numbered_bytes(std::size_t size, int start) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // As 7 and 251 share no factor, the pattern repeats only after 251 bytes. Two texts with
        // starts 1 and 2 differ at each position, so a mixture of old and new bytes cannot pass
        // for either.
        bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(start)) % 251);
    }
    return bytes;
}

/// The names in /dev that a write aimed at /dev/full could have left or made.
std::set<std::string> names_like_full_in_dev() {
    std::set<std::string> names;
    for (const std::string& name : names_in("/dev")) {
        // Only names containing "full" are kept, because other entries in /dev may come and go
        // while the test runs.
        if (name.find("full") != std::string::npos) {
            names.insert(name);
        }
    }
    return names;
}

TEST(WriteFileAtomically, a_disk_that_fills_midway_leaves_the_old_file_and_no_temporary_file) {
    testing::TemporaryFolder folder;
    const auto path = folder / "old.bin";
    const std::string old_bytes = numbered_bytes(64 * 1024, 1);
    std::ofstream(path, std::ios::binary) << old_bytes;

    const struct {
        std::size_t new_size;
        bool fits;
    } cases[] = {
        {4096 + 1, false},  // the last byte is the one refused
        {40 * 1024, false},
        {4096, true},  // the old file is larger than the limit, yet its replacement fits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.new_size);
        const std::string new_bytes = numbered_bytes(c.new_size, 2);
        {
            // The limit is confined to this block: the old file is 64 KiB, sixteen times the
            // limit, and has to be written again at the end of each round.
            const testing::FileSizeLimit limit(4096);
            if (c.fits) {
                write_file_atomically(path, new_bytes);
            } else {
                try {
                    write_file_atomically(path, new_bytes);
                    ADD_FAILURE() << "no error";
                } catch (const FileError& error) {
                    // The text after the path is the system's own wording for EFBIG, so the cause
                    // of the failed write must reach the user unchanged.
                    EXPECT_EQ(std::string(error.what()),
                              "cannot write '" + path.string() + "': File too large");
                }
            }
        }
        // Compared whole but not printed: a truncated copy shows in the size.
        const std::string content = testing::read_file(path);
        EXPECT_EQ(content.size(), c.fits ? new_bytes.size() : old_bytes.size());
        EXPECT_TRUE(content == (c.fits ? new_bytes : old_bytes));
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"old.bin"});
        // Puts the old content back for the next case, as a write that fits has replaced it.
        std::ofstream(path, std::ios::binary) << old_bytes;
    }
}

TEST(WriteFileAtomically, keeps_the_permissions_of_the_file_it_replaces) {
    testing::TemporaryFolder folder;
    const auto path = folder / "shared.txt";
    write_file_atomically(path, "first");
    // umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A file that replaces nothing gets the usual mode for new files: with a mask of 022, 0666
    // becomes 0644.
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms(0666 & ~mask) & std::filesystem::perms::all);

    const struct {
        unsigned before;
        unsigned after;
    } cases[] = {
        {0640, 0640},
        {0604, 0604},
        {04755, 0755},  // set-user-ID is not handed on: the new file may have another owner
    };
    for (const auto& c : cases) {
        std::filesystem::permissions(path, std::filesystem::perms(c.before));
        // The content is the mode in decimal, for example "416" for 0640, so it differs from case
        // to case and shows that the file was really replaced and not merely left with its old
        // mode.
        write_file_atomically(path, std::to_string(c.before));
        EXPECT_EQ(testing::read_file(path), std::to_string(c.before));
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(c.after))
            << std::oct << c.before;
    }
}

TEST(WriteFileAtomically, writes_through_a_symlink_and_keeps_it) {
    testing::TemporaryFolder folder;
    std::filesystem::create_directory(folder / "real");
    std::ofstream(folder / "real" / "target.txt", std::ios::binary) << "old";
    // A relative target is resolved from the folder that holds the link, not from the working
    // directory. The second link is absolute and points to the first, so writing through it takes
    // two steps.
    std::filesystem::create_symlink("real/target.txt", folder / "link.txt");
    std::filesystem::create_symlink(folder / "link.txt", folder / "link-to-link.txt");

    for (const char* name : {"link.txt", "link-to-link.txt"}) {
        // Each link writes its own name, so the second round cannot pass on what the first one
        // left in the target.
        write_file_atomically(folder / name, name);
        EXPECT_EQ(testing::read_file(folder / "real" / "target.txt"), name);
        EXPECT_EQ(testing::folder_contents(folder.path()),
                  (std::map<std::string, std::string>{
                      {"link.txt", "(symlink to real/target.txt)"},
                      {"link-to-link.txt", "(symlink to " + (folder / "link.txt").string() + ")"},
                      {"real", "(folder)"},
                      {"real/target.txt", name}}));
    }
}

TEST(WriteFileAtomically, writes_character_devices_in_place_and_refuses_other_special_files) {
    testing::TemporaryFolder folder;
    // Opening a pipe for writing waits until something reads it, so a write that did not look at
    // the file type first could hang here.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("pipe", folder / "link-to-pipe");
    std::filesystem::create_directory(folder / "folder");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = folder / "socket";
    // The path has to be strictly shorter than the array to leave room for the terminating NUL
    // that strcpy adds.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    // Binding is what makes the socket appear in the folder, so the listing for comparison is
    // taken after it.
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const auto before = testing::folder_contents(folder.path());

    const struct {
        const char* name;
        std::string reason;
    } refused[] = {
        {"pipe", "it is a named pipe, not a file"},
        {"link-to-pipe", "it is a named pipe, not a file"},
        {"socket", "it is a socket, not a file"},
        {"folder", "it is a folder"},
    };
    for (const auto& c : refused) {
        try {
            write_file_atomically(folder / c.name, "bytes");
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const FileError& error) {
            // The message names the path that was asked for, even for the link, while the reason
            // describes what the link leads to.
            EXPECT_EQ(std::string(error.what()),
                      "cannot write '" + (folder / c.name).string() + "': " + c.reason);
        }
        EXPECT_EQ(testing::folder_contents(folder.path()), before) << c.name;
    }
    ::close(socket);
    // A write that replaced special files by renaming over them would, run as root, replace
    // /dev/full itself.
    ASSERT_FALSE(HasFailure()) << "not trying /dev while special files are replaced";

    std::filesystem::create_symlink("/dev/full", folder / "link-to-full");
    const auto dev_names = names_like_full_in_dev();
    // This write has to succeed; an exception would fail the test.
    write_file_atomically("/dev/null", "bytes");
    // Linux lets /dev/full be opened but answers writes with ENOSPC, which gives a full disk
    // without filling one. The link checks that a device reached through a symlink is written in
    // place as well.
    const std::filesystem::path full_disks[] = {"/dev/full", folder / "link-to-full"};
    for (const auto& path : full_disks) {
        try {
            write_file_atomically(path, "bytes");
            ADD_FAILURE() << "no error for " << path;
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "cannot write '" + path.string() + "': No space left on device");
        }
    }
    for (const char* device : {"/dev/null", "/dev/full"}) {
        // symlink_status does not follow links, so a device replaced by a regular file or by a
        // link would be noticed.
        EXPECT_TRUE(std::filesystem::is_character_file(std::filesystem::symlink_status(device)))
            << device;
    }
    EXPECT_EQ(names_like_full_in_dev(), dev_names);
    EXPECT_TRUE(
        std::filesystem::is_symlink(std::filesystem::symlink_status(folder / "link-to-full")));
}

TEST(StagedFiles, nothing_changes_until_commit_and_everything_then) {
    // Whether the files are committed, dropped, or the last one fails to stage.
    enum class End { commit, drop, fail_last };
    for (const End end : {End::commit, End::drop, End::fail_last}) {
        SCOPED_TRACE(static_cast<int>(end));
        testing::TemporaryFolder folder;
        std::ofstream(folder / "old.txt", std::ios::binary) << "old";
        std::filesystem::create_directory(folder / "in-the-way");
        const auto before = testing::folder_contents(folder.path());
        {
            // The inner block ends the life of `files` before the final checks, so in the cases
            // without a commit they see what its destructor has left.
            StagedFiles files;
            files.add(folder / "old.txt", "new");
            files.add(folder / "fresh.bin", "\0fresh"s);
            files.add("/dev/null", "discarded");
            // Staging must not be visible under the final names: the old file still reads as
            // before and the new one does not exist yet.
            EXPECT_EQ(testing::read_file(folder / "old.txt"), "old");
            EXPECT_FALSE(std::filesystem::exists(folder / "fresh.bin"));
            if (end == End::fail_last) {
                // A folder in the way is reported when the file is added, not at the commit. The
                // files staged before it must then vanish without a trace too.
                expect_write_error(folder / "in-the-way",
                                   [&] { files.add(folder / "in-the-way", "x"); });
            }
            if (end == End::commit) {
                files.commit();
            }
        }
        if (end == End::commit) {
            EXPECT_EQ(testing::read_file(folder / "old.txt"), "new");
            EXPECT_EQ(testing::read_file(folder / "fresh.bin"), "\0fresh"s);
            // The listing also shows that the commit leaves no temporary file behind.
            EXPECT_EQ(names_in(folder.path()),
                      (std::set<std::string>{"fresh.bin", "in-the-way", "old.txt"}));
        } else {
            EXPECT_EQ(testing::folder_contents(folder.path()), before);
        }
    }
}

TEST(StagedFiles, a_rename_that_fails_takes_back_those_done_before_it) {
    testing::TemporaryFolder folder;
    std::ofstream(folder / "a.txt", std::ios::binary) << "old a";
    // The second name refers to the same file as a.txt, which later tells the original apart from
    // a copy with equal content.
    std::filesystem::create_hard_link(folder / "a.txt", folder / "a-link.txt");
    const auto before = testing::folder_contents(folder.path());
    StagedFiles files;
    files.add(folder / "a.txt", "new a");
    files.add(folder / "b.txt", "new b");
    files.add(folder / "c.txt", "new c");
    // Made after staging, so that only the rename can find it: a folder holding a file cannot be
    // replaced by a file.
    std::filesystem::create_directories(folder / "c.txt" / "inside");
    // Taking back means two different things here: a.txt must get its old file again, while b.txt,
    // which did not exist, must disappear.
    expect_write_error(folder / "c.txt", [&] { files.commit(); });
    // The test made this folder itself, after the listing was taken, so it has to go before the
    // comparison.
    std::filesystem::remove_all(folder / "c.txt");
    // `files` is still alive at this point, so commit itself must have undone the renames; its
    // destructor cannot have helped.
    EXPECT_EQ(testing::folder_contents(folder.path()), before);
    // The same file as before, not a copy of it: its other name still shares it.
    std::ofstream(folder / "a-link.txt", std::ios::binary | std::ios::app) << "!";
    // The "!" was appended through the other name. A restored copy would still read "old a".
    EXPECT_EQ(testing::read_file(folder / "a.txt"), "old a!");
}

TEST(CheckWritable, refuses_names_longer_than_the_file_system_takes) {
    testing::TemporaryFolder folder;
    const std::string longest(255, 'n');
    // A single name of 255 bytes is the longest that common Linux file systems take, and it must
    // pass without an error. One byte more is refused below.
    check_writable(folder / longest);
    for (const std::filesystem::path& path :
         {folder / (longest + "x"), folder.path() / std::string(4090, 'd') / "x"}) {
        // In the second path the last name is only "x"; it is the parent's name of 4,090 bytes
        // that is too long, so checking the last name alone would not be enough.
        expect_write_error(path, [&] { check_writable(path); });
    }
}

}  // namespace
}  // namespace tessvane
