// SPDX-License-Identifier: GPL-3.0-or-later
// Where tessvane-render gets its Qt parts from: Tessvane's Qt module, loaded when a job first
// needs it, so that the jobs that do not (PNG images, presets, palettes) never load Qt and the
// fifty-odd libraries it brings.
#include <dlfcn.h>

#include <array>
#include <system_error>

#include "qt_module.hpp"
#include "qt_parts.hpp"
#include "version.hpp"

namespace tessvane {

namespace {

constexpr const char* MODULE_FILE = TESSVANE_QT_MODULE_FILE;
/// The module's installed folder, relative to the installed program's.
constexpr const char* MODULE_FOLDER_FROM_PROGRAM = TESSVANE_QT_MODULE_FOLDER_FROM_PROGRAM;

QtPartsSource loaded_module() {
    // The module is looked for only where the program itself lies: never in a folder that the
    // environment or the working directory choose. /proc/self/exe is the program's file,
    // whatever argv[0] says.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string name = std::string("Tessvane's Qt module ") + MODULE_FILE;
    if (error) {
        return {nullptr, name +
                             ", which cannot be looked for: the program's own path cannot be "
                             "read from /proc/self/exe (" +
                             error.message() + ")"};
    }
    const std::filesystem::path folder = program.parent_path();
    // Beside the program in a build folder; in its own folder of the libraries once installed.
    const std::array<std::filesystem::path, 2> places = {
        folder / MODULE_FILE,
        (folder / MODULE_FOLDER_FROM_PROGRAM / MODULE_FILE).lexically_normal()};
    for (const std::filesystem::path& place : places) {
        if (!std::filesystem::exists(place, error)) {
            continue;
        }
        const std::string found = "Tessvane's Qt module '" + place.string() + "'";
        // Never closed: objects and exceptions made by the module may live until the end.
        void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            return {nullptr, found + ", which cannot be loaded: " + ::dlerror()};
        }
        const auto entry = reinterpret_cast<QtModuleEntry>(::dlsym(module, QT_MODULE_ENTRY));
        const QtParts* parts = entry != nullptr ? entry(VERSION) : nullptr;
        if (parts == nullptr) {
            return {nullptr, found + ", which does not belong to tessvane-render " + VERSION};
        }
        return {parts, {}};
    }
    return {nullptr, name + ", which is neither in '" + places[0].parent_path().string() +
                         "' nor in '" + places[1].parent_path().string() + "'"};
}

}  // namespace

const QtPartsSource& qt_parts_source() {
    static const QtPartsSource source = loaded_module();
    return source;
}

}  // namespace tessvane
