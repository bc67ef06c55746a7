/*
 * Turns the sentence a failed load left behind into a short reason and builds the notice around
 * it. plain_reason tries the forms in turn: a system error with its number, a picture of the wrong
 * size, then a table of sentence openings, and last a general answer. The matching is on exact
 * text, so a loader sentence that is reworded falls through to a later form unless the table
 * changes with it.
 */
#include "library/problem_words.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>

#include "library/loader.h"
#include "library/source_file.h"

namespace library {

namespace {

// A reason completes "because ..." in the notice, which adds the full stop, so it is a clause with
// a small first letter and no end mark.
struct Wording {
    std::string_view start;   // of the loader's sentence
    std::string_view reason;  // what the person reads
};

// In order: the first row that matches wins, so the narrower rows about
// pet.json come before the one that takes every other pet.json sentence.
constexpr std::array kWordings{
    Wording{"pet.json is larger than", "its pet.json is too large"},
    Wording{"pet.json must be a regular file", "its pet.json isn't a plain file"},
    Wording{"pet.json says spriteVersionNumber", "its pet.json doesn't match its picture"},
    Wording{"spritesheet has 11 rows but pet.json", "its pet.json doesn't match its picture"},
    Wording{"animation data in pet.json doesn't match", "its pet.json doesn't match its picture"},
    Wording{"pet.json", "its pet.json is damaged"},
    Wording{"spriteVersionNumber must be", "its pet.json is damaged"},
    Wording{"spritesheetPath must be a relative path", "its pet.json is damaged"},
    Wording{"spritesheetPath must stay inside", "its pet.json names a picture outside its folder"},
    Wording{"missing spritesheet", "its picture is missing"},
    Wording{"spritesheet must be a regular file", "its picture isn't a plain file"},
    Wording{"spritesheet is larger than", "its picture is too large"},
    Wording{"the image is too large", "its picture is too large"},
    Wording{"could not decode the GIF: a frame is too large", "its picture is too large"},
    Wording{"the animation has too many frames", "its picture is too large"},
    Wording{"the animation has no frames", "its picture is empty"},
    Wording{"the animation is fully transparent", "its picture is empty"},
    Wording{"expected a WebP, PNG or GIF image", "its picture isn't a PNG, WebP or GIF image"},
    Wording{"PNG:", "its picture is damaged"},
    Wording{"WebP:", "its picture is damaged"},
    Wording{"GIF:", "its picture is damaged"},
    Wording{"could not decode", "its picture is damaged"},
};

constexpr std::string_view kOsError = " (os error ";

// The error number of an input-output sentence ("<text> (os error <n>)").
std::optional<int> os_error_number(std::string_view sentence) {
    const std::size_t at = sentence.rfind(kOsError);
    // The marker ends in a blank, so a closing bracket at the end of the sentence must come after
    // it and the length below can't go negative. For "Permission denied (os error 13)" that is 31
    // - 1 - 17 - 11 = 2 digits.
    if (at == std::string_view::npos || !sentence.ends_with(')')) return std::nullopt;
    const std::string_view digits = sentence.substr(at + kOsError.size(), sentence.size() - 1 - at - kOsError.size());
    int number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // No digits, a number too big for int, or anything left over before the bracket means this
    // isn't a system error sentence.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

// "this <w>×<h> image isn't animated …": too large past the larger Codex
// sheet in either side, else a size no pet sheet has.
std::optional<std::string_view> sheet_size_reason(std::string_view sentence) {
    constexpr std::string_view kStart = "this ";
    constexpr std::string_view kTimes = "\u00D7";
    if (!sentence.starts_with(kStart) || sentence.find(" image isn't animated") == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = sentence.substr(kStart.size());
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    auto [after_width, e1] = std::from_chars(rest.data(), rest.data() + rest.size(), width);
    if (e1 != std::errc()) return std::nullopt;
    // from_chars stops at the first character that isn't a digit, which is where the
    // multiplication sign has to stand.
    rest = rest.substr(static_cast<std::size_t>(after_width - rest.data()));
    if (!rest.starts_with(kTimes)) return std::nullopt;
    rest = rest.substr(kTimes.size());
    auto [after_height, e2] = std::from_chars(rest.data(), rest.data() + rest.size(), height);
    if (e2 != std::errc()) return std::nullopt;
    // A side exactly at the limit still passes, so such a picture gets the second reason.
    if (width > kSheetWidth || height > kSheetHeightV2) return "its picture is too large";
    return "its picture has the wrong size for a pet";
}

}  // namespace

std::string plain_system_text(std::string_view sentence) {
    const std::size_t at = sentence.rfind(kOsError);
    std::string text(at == std::string_view::npos ? sentence : sentence.substr(0, at));
    // Lowers the first letter so the text can follow a colon, but leaves a word that starts with
    // two capitals, such as "GIF", alone.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z')))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string plain_reason(std::string_view sentence) {
    // Comes first, so the number decides whatever the text before it says. Error 13 on Linux gives
    // "it can't be read: permission denied", while ENOENT gets its own wording.
    if (const std::optional<int> number = os_error_number(sentence)) {
        if (*number == ENOENT) return "a file it needs is missing";
        return "it can't be read: " + plain_system_text(sentence);
    }
    if (auto size = sheet_size_reason(sentence)) return std::string(*size);
    // "could not decode the GIF: a frame is too large" also starts with "could not decode", so its
    // row has to stay above that one.
    for (const Wording& w : kWordings) {
        if (sentence.starts_with(w.start)) return std::string(w.reason);
    }
    return "its files don't make a pet Purrlocke can show";
}

std::string problem_folder_name(const LibraryProblem& problem) {
    fs::path folder = problem.folder;
    // A path with a slash at its end has an empty file name; its parent is the same folder without
    // the slash, so "pets/cat/" still gives "cat".
    if (!folder.has_filename()) folder = folder.parent_path();
    return path_text(folder.filename());
}

std::string problem_notice(const LibraryProblem& problem) {
    return "Purrlocke couldn't load the pet in the folder \u201C" + problem_folder_name(problem) + "\u201D because " +
           plain_reason(problem.sentence) + ". Mend the folder and the pet comes back by itself, or remove the pet.";
}

}  // namespace library
