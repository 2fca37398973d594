// SPDX-License-Identifier: GPL-3.0-or-later
#include "preset_file.hpp"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "atomic_file.hpp"
#include "file_error.hpp"
#include "preset_text.hpp"

namespace tessvane {

namespace {

struct Member {
    const char* name;
    std::string PatternSettings::*setting;
};

constexpr std::array<Member, 6> MEMBERS = {{
    {"template", &PatternSettings::template_name},
    {"seed", &PatternSettings::seed},
    {"layers", &PatternSettings::layers},
    {"scale", &PatternSettings::scale},
    {"angular_strength", &PatternSettings::angular_strength},
    {"color_count", &PatternSettings::color_count},
}};

[[noreturn]] void throw_preset_error(std::string_view source, const std::string& fault) {
    throw PresetError("cannot load preset '" + std::string(source) + "': " + fault);
}

/// The parser's message without its "[json.exception.parse_error.101] " tag.
std::string parser_detail(const nlohmann::json::exception& error) {
    const std::string message = error.what();
    const auto tag_end = message.find("] ");
    return tag_end == std::string::npos ? message : message.substr(tag_end + 2);
}

}  // namespace

PatternSettings parse_preset(std::string_view json_text, std::string_view source) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(json_text);
    } catch (const nlohmann::json::exception& error) {
        // Besides syntax errors this also catches numbers too large for a double (1e400).
        throw_preset_error(source, "not valid JSON (" + parser_detail(error) + ")");
    }
    if (!document.is_object()) {
        throw_preset_error(source, std::string("the top level is a JSON ") + document.type_name() +
                                       ", not an object");
    }

    std::string missing;
    int missing_count = 0;
    for (const Member& member : MEMBERS) {
        if (!document.contains(member.name)) {
            missing += (missing.empty() ? "\"" : ", \"") + std::string(member.name) + "\"";
            ++missing_count;
        }
    }
    if (missing_count == 1) {
        throw_preset_error(source, "the member " + missing + " is missing");
    }
    if (missing_count > 1) {
        throw_preset_error(source, "the members " + missing + " are missing");
    }

    PatternSettings settings;
    for (const Member& member : MEMBERS) {
        const nlohmann::json& value = document.at(member.name);
        // Anything but a string keeps its JSON text, so that reading the setting later decides
        // whether it is usable (true or [1] are not; 2.7 as layers is).
        settings.*member.setting = value.is_string() ? value.get<std::string>() : value.dump();
    }
    return settings;
}

PatternSettings load_preset_file(const std::filesystem::path& path) {
    QFile file(QFile::decodeName(QByteArray::fromStdString(path.native())));
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError("cannot read '" + path.string() + "': " + file.errorString().toStdString());
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileError("cannot read '" + path.string() + "': " + file.errorString().toStdString());
    }
    return parse_preset(
        std::string_view(content.constData(), static_cast<std::size_t>(content.size())),
        path.string());
}

void save_preset_file(const std::filesystem::path& path, const SettingValues& values) {
    std::string text;
    try {
        text = preset_text(values);
    } catch (const FileError& error) {
        throw FileError("cannot write '" + path.string() + "': " + error.what());
    }
    write_file_atomically(path, text);
}

}  // namespace tessvane
