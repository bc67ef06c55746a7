/*
 * Turns the pet folders on disk into an in-memory map and hands that map out as addresses, sorted
 * views and JSON. A scan lists both folders, makes a job for each candidate, loads the jobs on
 * several threads and merges the results in job order. The new map then replaces the old one under
 * the caller's mutex, with a revision counter showing whether someone changed the map while the
 * scan was reading. Insert and forget raise the same counter, so new code that edits the map must
 * raise it too.
 */
#include "library/pet_library.h"

#include <dirent.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <set>
#include <thread>

#include "base/log.h"
#include "json/fields.h"
#include "json/json.h"
#include "library/loader.h"
#include "library/source_file.h"
#include "library/text.h"
#include "locale/locale.h"
#include "locale/name_order.h"

namespace library {

namespace {

json::Value row_value(const RowInfo& r) {
    json::Value o = json::Value::object();
    o["frames"] = r.frames;
    o["bottom"] = r.bottom;
    o["top"] = r.top;
    o["left"] = r.left;
    o["right"] = r.right;
    return o;
}

// A missing animation means the fixed grid, so that form carries nothing but its kind; the
// animated form spells out its own grid and delays.
json::Value layout_value(const PetLayout& layout) {
    json::Value o = json::Value::object();
    if (!layout.animation) {
        o["kind"] = "codex";
        return o;
    }
    const AnimationLayout& a = *layout.animation;
    o["kind"] = "animation";
    o["cellW"] = a.cell_w;
    o["cellH"] = a.cell_h;
    o["cols"] = a.cols;
    json::Value delays = json::Value::array();
    for (auto d : a.delays) delays.push_back(d);
    o["delays"] = std::move(delays);
    o["faces"] = std::string(facing_word(a.faces));
    o["pixelated"] = a.pixelated;
    return o;
}

// Subfolders of `folder` (no links), sorted by name bytes; an unreadable
// folder gives none.
std::vector<std::string> list_subfolder_names(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = ::readdir(dir)) {
        // The view points into the directory entry, which the next readdir may overwrite, so the
        // name has to be copied before the loop goes on.
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        bool is_dir = e->d_type == DT_DIR;
        // Some file systems don't report the entry type. lstat doesn't follow links, so a link to
        // a folder stays out here too.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            is_dir = ::lstat((folder / std::string(name)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (is_dir) names.emplace_back(name);
    }
    ::closedir(dir);
    // readdir promises no order. Sorting keeps the job order, and with it the order of the
    // problems, the same from scan to scan.
    std::sort(names.begin(), names.end());
    return names;
}

// Follows links, unlike the folder listing: a link ending at a regular file passes, and a dangling
// one fails with stat.
bool is_regular(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Two routes to one folder through links resolve to the same path and so share a key. Moving or
// renaming the folder gives a new key, which no longer matches its hidden entry or its cache
// folder.
std::string codex_key(const fs::path& folder) {
    std::string text;
    if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
        text = resolved;
        std::free(resolved);
    } else {
        text = folder.string();
    }
    return "c_" + sha256_hex(utf8_lossy(text)).substr(0, 12);
}

// One lock for the whole process, whichever library is scanned.
std::mutex& scan_serial() {
    static std::mutex m;
    return m;
}

}  // namespace

std::optional<fs::path> default_codex_dir() {
    // A variable set to the empty string counts as unset, here and for HOME, so it can't lead to a
    // relative path.
    if (const char* codex_home = std::getenv("CODEX_HOME"); codex_home && *codex_home)
        return fs::path(codex_home) / "pets";
    fs::path home;
    if (const char* env = std::getenv("HOME"); env && *env) {
        home = env;
    } else {
        struct passwd pw {};
        struct passwd* found = nullptr;
        std::vector<char> buf(16384);
        // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested.
        // pw_dir points into buf, and the assignment copies it before the buffer goes away.
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
            *found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty()) return std::nullopt;
    return home / ".codex" / "pets";
}

namespace {

// The key stands in the address as it is, except for the characters that
// would end the path ("?", "#") or change how it reads (a blank, "%"); the
// image scheme decodes them again.
std::string address(std::string_view kind, std::string_view key, std::string_view hash) {
    // The key is read in one pass, so the percent sign of an escape isn't escaped again. "l_my
    // cat" becomes "l_my%20cat", while a folder really named "my%20cat" becomes "l_my%2520cat",
    // and the two stay apart after decoding.
    std::string out(kSchemeBase);
    out += kind;
    for (char ch : key) {
        if (ch == '?') out += "%3F";
        else if (ch == '#') out += "%23";
        else if (ch == ' ') out += "%20";
        else if (ch == '%') out += "%25";
        else out.push_back(ch);
    }
    out += "?v=";
    // A hash shorter than eight characters is added whole.
    out += hash.substr(0, 8);
    return out;
}

}  // namespace

std::string sheet_url(std::string_view key, std::string_view hash) { return address("/sheet/", key, hash); }

std::string thumb_url(std::string_view key, std::string_view hash) { return address("/thumb/", key, hash); }

std::string_view content_type(SheetFormat format) {
    switch (format) {
        case SheetFormat::Webp: return "image/webp";
        case SheetFormat::Png: return "image/png";
        case SheetFormat::Gif: return "image/gif";
    }
    // Reached only by a value outside the enumerators.
    return "image/png";
}

std::string_view facing_word(Facing facing) { return facing == Facing::Left ? "left" : "right"; }
std::string_view source_word(PetSource source) { return source == PetSource::Codex ? "codex" : "library"; }

const LibraryPet* find_pet(const PetLibrary& library, std::string_view key) {
    auto it = library.pets.find(key);
    return it == library.pets.end() ? nullptr : &it->second;
}

void insert_pet(PetLibrary& library, LibraryPet pet) {
    // Copied first, because the next call moves the pet into the map, and the key inside it goes
    // along.
    std::string key = pet.view.key;
    library.pets.insert_or_assign(std::move(key), std::move(pet));
    ++library.revision;
}

bool forget_pet(PetLibrary& library, std::string_view key) {
    auto it = library.pets.find(key);
    // An unknown key leaves the revision alone, so a removal that changed nothing doesn't make a
    // running scan start again.
    if (it == library.pets.end()) return false;
    library.pets.erase(it);
    ++library.revision;
    return true;
}

std::vector<PetView> library_snapshot(const PetLibrary& library) {
    return library_snapshot(library, locale::NameOrder(locale::system_locale().collation));
}

std::vector<PetView> library_snapshot(const PetLibrary& library, const locale::NameOrder& order) {
    // One collation key for each name, then a stable sort (ties keep key order).
    struct Entry {
        PetSource source;
        std::string key;
        // Points into the map, so the library must not change until the views are copied out
        // below. Sorting these entries avoids moving whole views about.
        const PetView* view;
    };
    std::vector<Entry> entries;
    entries.reserve(library.pets.size());
    for (const auto& [key, pet] : library.pets)
        entries.push_back({pet.view.source, order.key(pet.view.display_name), &pet.view});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // The enum values set the group order: Library is 0 and Codex is 1, so renumbering them
        // would reorder the list.
        if (a.source != b.source) return a.source < b.source;
        return a.key < b.key;
    });
    std::vector<PetView> out;
    out.reserve(entries.size());
    for (const Entry& e : entries) out.push_back(*e.view);
    return out;
}

json::Value pet_view_value(const PetView& v) {
    json::Value o = json::Value::object();
    o["key"] = v.key;
    o["id"] = v.id;
    o["displayName"] = v.display_name;
    o["description"] = v.description;
    o["kind"] = json::optional_string(v.kind);
    o["version"] = v.version;
    o["source"] = std::string(source_word(v.source));
    o["layout"] = layout_value(v.layout);
    json::Value rows = json::Value::array();
    for (const RowInfo& r : v.rows) rows.push_back(row_value(r));
    o["rows"] = std::move(rows);
    if (v.run_facing) {
        json::Value run = json::Value::object();
        run["row1"] = std::string(facing_word(v.run_facing->row1));
        run["row2"] = std::string(facing_word(v.run_facing->row2));
        run["base"] = v.run_facing->base;
        o["runFacing"] = std::move(run);
    } else {
        o["runFacing"] = nullptr;
    }
    o["sheetUrl"] = v.sheet_url;
    o["thumbUrl"] = v.thumb_url;
    o["dir"] = v.dir;
    o["added"] = v.added;
    return o;
}

json::Value pet_list_value(const std::vector<PetView>& views) {
    json::Value list = json::Value::array();
    for (const PetView& v : views) list.push_back(pet_view_value(v));
    return list;
}

// Appends to what `out` already holds.
void write_pet_view(std::string& out, const PetView& view) { out += json::write_compact(pet_view_value(view)); }

std::string write_pet_view(const PetView& view) { return json::write_compact(pet_view_value(view)); }

std::string write_pet_list(const std::vector<PetView>& views) { return json::write_compact(pet_list_value(views)); }

json::Value library_changed_payload(const std::vector<PetView>& views) { return pet_list_value(views); }

// --- the scan ----------------------------------------------------------------

namespace {

struct LoadJob {
    fs::path folder;
    fs::path private_dir;  // empty: the library pet's own, found when loading
    std::string key;
    PetSource source;
    // Empty until run_loads has filled it; the merge in scan_folders reads it without a check.
    std::optional<base::Result<LibraryPet>> result;
};

// The cores this process may run on. An analysis holds a decoded sheet
// (some 14 MB for a large one), so a machine with very many cores still
// analyses at most sixteen at once.
std::size_t load_threads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::size_t cores = 0;
    // A process pinned to 2 of 64 cores gets 2 here. If the call fails, the hardware count stands
    // in, raised to 1 because it may be 0 for unknown. run_loads subtracts one from the result,
    // which would wrap round at 0.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<std::size_t>(CPU_COUNT(&set));
    if (cores == 0) cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min<std::size_t>(cores, 16);
}

// Loads every job; sheets that need a new analysis are decoded on every
// core at once, so a first start with many new pets is not held up by one
// core. Results keep their job's place.
void run_loads(std::vector<LoadJob>& jobs) {
    auto work = [&jobs](std::atomic<std::size_t>& next) {
        // The atomic increment gives each index to one thread, so no two threads write the same
        // job and no lock is needed. The vector must keep its size while they run.
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            LoadJob& job = jobs[i];
            const fs::path private_dir = job.private_dir.empty() ? pet_private_dir(job.folder) : job.private_dir;
            job.result = load_pet_folder(job.folder, private_dir, job.key, job.source);
        }
    };
    std::atomic<std::size_t> next{0};
    // A pet whose sheet needs analysing takes a tenth of a second or more, so
    // even a few pets are worth a thread each.
    const std::size_t helpers = jobs.size() < 4 ? 0 : std::min<std::size_t>(load_threads() - 1, jobs.size() / 2);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work, std::ref(next));
    work(next);
    // The threads hold references to `jobs` and `next`, so they must end before this returns;
    // joining also makes their results visible to the caller.
    for (std::thread& t : threads) t.join();
}

}  // namespace

ScanResult scan_folders(const LibraryFolders& folders, const std::vector<std::string>& hidden_codex) {
    std::error_code ec;
    fs::create_directories(folders.library_dir, ec);  // a failure only means no library pets

    std::vector<LoadJob> jobs;
    for (const std::string& name : list_subfolder_names(folders.library_dir)) {
        // A library key contains the folder name itself, so a name that isn't UTF-8 is passed
        // over, without a problem entry.
        if (!is_valid_utf8(name) || name.front() == '.') continue;
        jobs.push_back({folders.library_dir / name, {}, "l_" + name, PetSource::Library, std::nullopt});
    }
    if (folders.codex_dir) {
        const std::set<std::string, std::less<>> hidden(hidden_codex.begin(), hidden_codex.end());
        for (const std::string& name : list_subfolder_names(*folders.codex_dir)) {
            fs::path folder = *folders.codex_dir / name;
            // An outside folder without pet.json is passed over silently, whereas a library folder
            // without one still goes to the loader.
            if (!is_regular(folder / "pet.json")) continue;
            std::string key = codex_key(folder);
            // Dropped before loading, so a hidden pet costs no decoding and can't turn up among
            // the problems.
            if (hidden.count(key)) continue;
            fs::path cache = folders.codex_cache_dir / key;
            jobs.push_back({std::move(folder), std::move(cache), std::move(key), PetSource::Codex, std::nullopt});
        }
    }
    run_loads(jobs);

    ScanResult result;
    std::set<std::string, std::less<>> library_ids;
    for (LoadJob& job : jobs) {
        base::Result<LibraryPet>& pet = *job.result;
        if (!pet.ok()) {
            result.problems.push_back({job.key, job.folder, pet.error().message, job.source});
            continue;
        }
        if (job.source == PetSource::Library) {
            // Library jobs were queued first, so this set is complete before the first outside pet
            // is checked. A library folder that failed to load adds no id and doesn't hold back an
            // outside pet with the same one.
            library_ids.insert(pet->view.id);
        } else if (library_ids.count(pet->view.id)) {
            continue;  // the library's copy wins
        }
        result.pets.insert_or_assign(job.key, std::move(pet).value());
    }
    return result;
}

void scan_library(std::mutex& lock, PetLibrary& library, const std::vector<std::string>& hidden_codex) {
    // Taken before the library lock and held for the whole call. The caller must not hold `lock`,
    // a plain mutex that is locked again below.
    std::lock_guard serial(scan_serial());
    // Scan without the library lock and swap the result in, unless the map
    // changed meanwhile (an import, a removal): then scan again, since the
    // listing may predate that change.
    for (int attempt = 0; attempt < 3; ++attempt) {
        LibraryFolders folders;
        std::uint64_t revision = 0;
        {
            // Folders and revision are copied in one hold of the lock, before any listing starts,
            // so a later change of the map shows up as a different revision.
            std::lock_guard guard(lock);
            folders = library.folders;
            revision = library.revision;
        }
        ScanResult result = scan_folders(folders, hidden_codex);
        std::lock_guard guard(lock);
        // If 7 was read above and an import has since made it 8, swapping this result in could
        // lose the imported pet. The check and the swap share one hold of the lock, so no change
        // fits between them.
        if (library.revision != revision) continue;
        library.pets = std::move(result.pets);
        library.problems = std::move(result.problems);
        ++library.revision;
        return;
    }
    // Changes keep racing the scan: finish it under the lock.
    std::lock_guard guard(lock);
    // This overload takes no mutex; locking again here would deadlock. Other users of the lock
    // wait until the scan ends.
    scan_library(library, hidden_codex);
}

std::vector<LibraryProblem> problems_to_log(PetLibrary& library) {
    std::vector<PetView> pets = library_snapshot(library);
    // A change in the pets alone is enough: if a pet is added while two folders stay broken, both
    // problems are returned again.
    if (pets == library.logged.pets && library.problems == library.logged.problems) return {};
    library.logged = {std::move(pets), library.problems};
    return library.problems;
}

void log_problems(const std::vector<LibraryProblem>& problems, const std::string& target) {
    for (const LibraryProblem& p : problems) LOG_WARN(target, "skipped {}: {}", p.folder.string(), p.sentence);
}

// Leaves `logged` as it was, so problems_to_log can compare the new state with it. The revision
// rises even if the disk hadn't changed.
void scan_library(PetLibrary& library, const std::vector<std::string>& hidden_codex) {
    ScanResult result = scan_folders(library.folders, hidden_codex);
    library.pets = std::move(result.pets);
    library.problems = std::move(result.problems);
    ++library.revision;
}

}  // namespace library
