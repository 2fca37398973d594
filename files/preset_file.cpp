// SPDX-License-Identifier: GPL-3.0-or-later
#include "preset_file.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "atomic_file.hpp"
#include "file_error.hpp"
#include "input_file.hpp"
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

/// How much of the text the parser last read a message shows, in characters from its end.
constexpr std::size_t TOKEN_SHOWN = 40;

/// The end of `text` in printable form: its last TOKEN_SHOWN characters behind an ellipsis when it
/// is longer, with every byte that is no part of a UTF-8 character written as <0xNN>.
std::string printable_token(std::string_view text) {
    constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
    // Each character is a UTF-8 sequence or a byte that starts none.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();
         i += std::max<std::size_t>(1, utf8_sequence_length(text, i))) {
        starts.push_back(i);
    }
    std::string shown;
    std::size_t k = 0;
    if (starts.size() > TOKEN_SHOWN) {
        shown = "\u2026";
        k = starts.size() - TOKEN_SHOWN;
    }
    for (; k < starts.size(); ++k) {
        const std::size_t i = starts[k];
        if (const std::size_t length = utf8_sequence_length(text, i); length > 0) {
            shown += text.substr(i, length);
        } else {
            const auto byte = static_cast<unsigned char>(text[i]);
            shown += std::string("<0x") + HEX_DIGITS[byte >> 4] + HEX_DIGITS[byte & 0xF] + ">";
        }
    }
    return shown;
}

/// The parser's message without its "[json.exception.parse_error.101] " tag. The parser quotes the
/// text it read last, which can be a whole string or number of the file, bytes that are no UTF-8
/// included: only its end is kept, in printable form.
std::string parser_detail(const nlohmann::json::exception& error) {
    std::string message = error.what();
    const auto tag_end = message.find("] ");
    if (tag_end != std::string::npos) {
        message.erase(0, tag_end + 2);
    }
    // Syntax errors quote the token that failed, numbers out of range the whole number.
    std::size_t begin = std::string::npos;
    for (const std::string_view quoting : {"; last read: '", "number overflow parsing '"}) {
        if (const auto found = message.find(quoting); found != std::string::npos) {
            begin = found + quoting.size();
            break;
        }
    }
    if (begin == std::string::npos) {
        return message;
    }
    // The token is quoted up to the end of the message or up to what the parser expected instead,
    // a short name in plain ASCII ("; expected ']'"). The token itself may hold the same words.
    std::size_t end = message.rfind("'; expected ");
    const bool names_expected =
        end != std::string::npos && end >= begin && message.size() - end <= 48 &&
        std::all_of(message.begin() + static_cast<std::ptrdiff_t>(end), message.end(),
                    [](char c) { return c >= ' ' && c <= '~'; });
    if (!names_expected) {
        end = message.size() - 1;
    }
    if (end < begin || message[end] != '\'') {
        return message.substr(0, begin) + "\u2026'";
    }
    return message.substr(0, begin) +
           printable_token(std::string_view(message).substr(begin, end - begin)) +
           message.substr(end);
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
