// SPDX-License-Identifier: GPL-3.0-or-later
#include "event_hook.hpp"

#include <utility>

namespace tessvane {

// Passes each filtered event to the stored function, whose result tells Qt whether to stop it.
EventHook::EventHook(Handler event_handler) : handler(std::move(event_handler)) {}

bool EventHook::eventFilter(QObject* watched, QEvent* event) { return handler(*watched, *event); }

}  // namespace tessvane
