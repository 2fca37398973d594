// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace tessvane {

/// While an object of this type lives, the messages that Qt and the libraries under it (libpng,
/// libjpeg, the image plug-ins) print on the thread that made it are dropped and counted instead:
/// the work that caused them reports one error of its own, which names the file and tells the
/// reason in this program's words. Messages of other threads, and all messages once no such
/// object lives on a thread, go where they went before.
///
/// The first object installs this program's Qt message handler, which forwards to the one before
/// it; every program that gets Qt parts (the window, tessvane-render's Qt module, the tests) thus
/// routes Qt's messages through it. Objects nest. Defined with the Qt parts.
class QuietQtMessages {
public:
    QuietQtMessages();
    ~QuietQtMessages();
    QuietQtMessages(const QuietQtMessages&) = delete;
    QuietQtMessages& operator=(const QuietQtMessages&) = delete;

    /// The warnings and errors dropped on this thread since this object was made.
    std::size_t faults() const;

private:
    std::size_t faults_before_;
};

}  // namespace tessvane
