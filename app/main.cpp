// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QWidget>

#include "tessvane.hpp"
#include "version.hpp"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessvane"));
    QApplication::setApplicationVersion(QLatin1String(tessvane::VERSION));
    // Names the installed desktop entry, so that desktops show its name and icon for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tessvane.Tessvane"));
    QWidget root;
    tessvane::Tessvane tessvane(root);
    root.show();
    return QApplication::exec();
}
