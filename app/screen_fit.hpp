// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QDialog;

namespace tessvane {

/// Keeps `dialog` within the available area of the screen it opens on (its parent's): its
/// content, apart from its row of buttons, is put in a scroll area, and each time the dialog is
/// shown or its content grows, the dialog takes the size the content asks for, bounded by that
/// area, and is moved into it. Content larger than the area scrolls; the buttons stay in view.
/// Call once the dialog's layout is complete.
void fit_to_screen(QDialog& dialog);

}  // namespace tessvane
