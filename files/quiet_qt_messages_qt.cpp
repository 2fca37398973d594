// SPDX-License-Identifier: GPL-3.0-or-later
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "quiet_qt_messages.hpp"

namespace tessvane {

namespace {

thread_local int quiet_depth = 0;
thread_local std::size_t dropped_faults = 0;
/// Set as the handler is installed; a message of another thread may come in between.
std::atomic<QtMessageHandler> previous_handler{nullptr};

void handle_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // A fatal message ends the program, which must still say why.
    if (quiet_depth > 0 && type != QtFatalMsg) {
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            ++dropped_faults;
        }
        return;
    }
    if (const QtMessageHandler previous = previous_handler.load()) {
        previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

QuietQtMessages::QuietQtMessages() : faults_before_(dropped_faults) {
    static std::once_flag installed;
    // Qt hands back its default handler when none was installed before.
    std::call_once(installed, [] { previous_handler = qInstallMessageHandler(handle_message); });
    ++quiet_depth;
}

QuietQtMessages::~QuietQtMessages() { --quiet_depth; }

std::size_t QuietQtMessages::faults() const { return dropped_faults - faults_before_; }

}  // namespace tessvane
