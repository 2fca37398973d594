// SPDX-License-Identifier: GPL-3.0-or-later
#include "preset_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "atomic_file.hpp"
#include "file_error.hpp"
#include "input_file.hpp"
#include "palette.hpp"
#include "preset_text.hpp"
#include "settings_file.hpp"
#include "utf8.hpp"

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

/// Deeper values are refused: printing a value back to text (as a member's value is stored)
/// recurses once a level, and a hundred thousand levels, 200 KB of brackets, overflow the stack.
constexpr int MAX_DEPTH = 512;

/// Where and why `text` stops being JSON, in our own words: the parser's messages are English
/// prose that changes between its versions and quotes the input, bytes that are no UTF-8
/// included. `byte` is the parser's count of the bytes it read, the offending one last.
std::string syntax_fault(std::string_view text, std::size_t byte) {
    const std::size_t at = byte == 0 ? 0 : byte - 1;
    if (at >= text.size()) {
        return text.find_first_not_of(" \t\r\n") == std::string_view::npos
                   ? std::string("there is no JSON value")
                   : "the text ends at offset " + std::to_string(text.size()) +
                         " before the JSON value does";
    }
    const auto value = static_cast<unsigned char>(text[at]);
    const std::string where = " at offset " + std::to_string(at);
    if (utf8_sequence_length(text, at) == 0) {
        return "byte " + byte_hex(value) + " that is no UTF-8" + where;
    }
    // The parser stops at the byte after a character that is cut short.
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        const Utf8Character cut = decode_utf8(text, at - back);
        if (cut.fault == Utf8Character::Fault::bad_continuation && cut.fault_offset == at) {
            return "a UTF-8 character cut short at offset " + std::to_string(at - back);
        }
    }
    if (value < 0x20 || value == 0x7F) {
        return "control character " + byte_hex(value) + " unescaped or out of place" + where;
    }
    if (value < 0x80) {
        return std::string("unexpected '") + static_cast<char>(value) + "'" + where;
    }
    return "unexpected character" + where;
}

/// An entry of a list in a message: a string in quotes, anything else as its JSON text in ASCII,
/// either cut when long.
std::string shown_entry(const nlohmann::json& entry) {
    if (entry.is_string()) {
        return quoted_for_message(entry.get<std::string>());
    }
    constexpr std::size_t SHOWN = 60;
    std::string text = entry.dump(-1, ' ', true);
    if (text.size() > SHOWN) {
        text.resize(SHOWN);
        text += "\u2026";
    }
    return text;
}

/// The list held by the optional member `name`, or throws when it is no list.
const nlohmann::json* optional_list(const nlohmann::json& document, const char* name,
                                    std::string_view source, const char* kind) {
    const auto found = document.find(name);
    if (found == document.end()) {
        return nullptr;
    }
    if (!found->is_array()) {
        throw_preset_error(source, "\"" + std::string(name) + "\" must be a list of " + kind +
                                       ", got a JSON " + found->type_name());
    }
    return &*found;
}

std::vector<Color> read_colors(const nlohmann::json& document, std::string_view source) {
    std::vector<Color> colors;
    const nlohmann::json* list = optional_list(document, "colors", source, "colours \"#rrggbb\"");
    if (list == nullptr) {
        return colors;
    }
    for (const nlohmann::json& entry : *list) {
        const auto color =
            entry.is_string() ? parse_hex_color(entry.get<std::string>()) : std::nullopt;
        if (!color) {
            throw_preset_error(source, "\"colors\" entry " + std::to_string(colors.size() + 1) +
                                           " must be a colour \"#rrggbb\", got " +
                                           shown_entry(entry));
        }
        colors.push_back(*color);
    }
    return colors;
}

std::vector<double> read_shares(const nlohmann::json& document, std::string_view source) {
    std::vector<double> shares;
    const nlohmann::json* list = optional_list(document, "shares", source, "positive numbers");
    if (list == nullptr) {
        return shares;
    }
    for (const nlohmann::json& entry : *list) {
        const double share = entry.is_number() ? entry.get<double>() : 0.0;
        if (!(share > 0.0 && std::isfinite(share))) {
            throw_preset_error(source, "\"shares\" entry " + std::to_string(shares.size() + 1) +
                                           " must be a positive number, got " + shown_entry(entry));
        }
        shares.push_back(share);
    }
    return shares;
}

/// The optional member "seamless": true or false, false when absent.
bool read_seamless(const nlohmann::json& document, std::string_view source) {
    const auto found = document.find("seamless");
    if (found == document.end()) {
        return false;
    }
    if (!found->is_boolean()) {
        throw_preset_error(source, "\"seamless\" must be true or false, got " + shown_entry(*found));
    }
    return found->get<bool>();
}

std::optional<std::int64_t> read_cells(const nlohmann::json& document, std::string_view source) {
    const auto found = document.find("cells");
    if (found == document.end()) {
        return std::nullopt;
    }
    // Whole numbers alone: 2.5 cells has no meaning, unlike 2.7 layers, which a slider may store.
    if (!found->is_number_integer()) {
        throw_preset_error(source, "\"cells\" must be a whole number, got " + shown_entry(*found));
    }
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t{INT64_MAX}) {
        return INT64_MAX;  // out of range either way; check_renderable names it
    }
    return found->get<std::int64_t>();
}

std::optional<double> read_min_feature(const nlohmann::json& document, std::string_view source) {
    const auto found = document.find("min_feature");
    if (found == document.end()) {
        return std::nullopt;
    }
    const double area = found->is_number() ? found->get<double>() : -1.0;
    if (!(area >= 0.0 && std::isfinite(area))) {
        throw_preset_error(
            source,
            "\"min_feature\" must be a number of pixels of at least 0, got " + shown_entry(*found));
    }
    return area;
}

/// The optional member "layer_weights": a list of positive numbers, one a layer.
std::vector<double> read_layer_weights(const nlohmann::json& document, std::string_view source) {
    std::vector<double> weights;
    const nlohmann::json* list =
        optional_list(document, "layer_weights", source, "positive numbers");
    if (list == nullptr) {
        return weights;
    }
    for (const nlohmann::json& entry : *list) {
        const double weight = entry.is_number() ? entry.get<double>() : 0.0;
        if (!(weight > 0.0 && std::isfinite(weight))) {
            throw_preset_error(source, "\"layer_weights\" entry " +
                                           std::to_string(weights.size() + 1) +
                                           " must be a positive number, got " + shown_entry(entry));
        }
        weights.push_back(weight);
    }
    return weights;
}

/// The optional member "drawing_size": a whole number of pixels.
std::optional<std::int64_t> read_drawing_size(const nlohmann::json& document,
                                              std::string_view source) {
    const auto found = document.find("drawing_size");
    if (found == document.end()) {
        return std::nullopt;
    }
    if (!found->is_number_integer()) {
        throw_preset_error(source, "\"drawing_size\" must be a whole number of pixels, got " +
                                       shown_entry(*found));
    }
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t{INT64_MAX}) {
        return INT64_MAX;  // out of range either way; check_renderable names it
    }
    return found->get<std::int64_t>();
}

}  // namespace

PatternSettings parse_preset(std::string_view json_text, std::string_view source) {
    // The parser itself keeps its own stack and frees a document without recursing, so the depth
    // can be checked as containers open, before anything recursive sees the document.
    const auto refuse_deep_values = [source](int depth, nlohmann::json::parse_event_t event,
                                             const nlohmann::json&) {
        // `depth` counts the containers around the one that opens.
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= MAX_DEPTH) {
            throw_preset_error(source, "a value is nested more than " + std::to_string(MAX_DEPTH) +
                                           " levels deep");
        }
        return true;
    };
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(json_text, refuse_deep_values);
    } catch (const nlohmann::json::parse_error& error) {
        throw_preset_error(source, "not valid JSON (" + syntax_fault(json_text, error.byte) + ")");
    } catch (const nlohmann::json::exception&) {
        // The one other failure of a parse: a number too large for a double (1e400).
        throw_preset_error(source, "not valid JSON (a number is too large)");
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
    settings.colors = read_colors(document, source);
    settings.shares = read_shares(document, source);
    settings.seamless = read_seamless(document, source);
    settings.cells = read_cells(document, source);
    settings.min_feature = read_min_feature(document, source);
    settings.layer_weights = read_layer_weights(document, source);
    settings.drawing_size = read_drawing_size(document, source);
    return settings;
}

PatternSettings load_preset_file(const std::filesystem::path& path) {
    return parse_preset(InputFile(path).read_all(MAX_PRESET_FILE_BYTES, "preset"), path.string());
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
