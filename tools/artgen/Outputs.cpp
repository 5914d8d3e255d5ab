#include "Outputs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "Quoted.h"
#include "ToolCommand.h"
#include "core/files/FileWrite.h"

namespace artgen {

namespace {

// The folders whose files the build takes whole: the sheets' frames and the loose images.
const char* const kImageFolders[] = {"frames/common", "frames/english", "frames/chinese", "frames/cnt",
                                     "loose"};
// The folders of its steps: the SVG files it rasterises and the word checks' sheets.
const char* const kStepFolders[] = {"svg/frames/common",
                                    "svg/frames/english",
                                    "svg/frames/chinese",
                                    "svg/frames/cnt",
                                    "svg/loose",
                                    "svg/sheets",
                                    "sheets"};
// The folders on the way to those, each before the folders in it.
const char* const kWayFolders[] = {"frames", "svg", "svg/frames"};

const char* const kRecord = "made.txt";
// A record names each file once: far less than this.
constexpr size_t kMostRecordBytes = 16 << 20;

bool isOneOf(const std::string& folder, const char* const* begin, const char* const* end) {
    return std::any_of(begin, end, [&](const char* f) { return folder == f; });
}

bool isImageFolder(const std::string& folder) {
    return isOneOf(folder, std::begin(kImageFolders), std::end(kImageFolders));
}

bool isFileFolder(const std::string& folder) {
    return isImageFolder(folder) || isOneOf(folder, std::begin(kStepFolders), std::end(kStepFolders));
}

bool isOwnFolder(const std::string& folder) {
    return isFileFolder(folder) || isOneOf(folder, std::begin(kWayFolders), std::end(kWayFolders));
}

// What stands at a name, as a line says it; empty for a file of its own (a regular file of the
// user it runs as, of one link).
std::string notOwn(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (st.st_uid != ::geteuid()) return "it is another user's file";
    if (st.st_nlink != 1) return "it has another name too";
    return "";
}

// The names in a folder, but "." and "..", in order.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    while (const dirent* entry = dir ? ::readdir(dir.get()) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A line of the record that names a file of its folders; any other names nothing it removes.
bool isRecordedName(const std::string& line) {
    const size_t slash = line.rfind('/');
    std::string why;
    return slash != std::string::npos && isFileFolder(line.substr(0, slash)) &&
           toolcommand::isPlainFileName(line.substr(slash + 1), &why);
}

}  // namespace

bool Outputs::prepare(const std::vector<std::string>& names, std::string* error) {
    struct stat st {};
    // Its folders, each checked before those in it: a link among them led its removals and
    // writes elsewhere.
    std::vector<std::string> folders(std::begin(kWayFolders), std::end(kWayFolders));
    folders.insert(folders.end(), std::begin(kImageFolders), std::end(kImageFolders));
    folders.insert(folders.end(), std::begin(kStepFolders), std::end(kStepFolders));
    std::sort(folders.begin(), folders.end());
    for (const std::string& folder : folders) {
        const std::string path = _out + "/" + folder;
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        *error = "cannot use " + inQuotes(path) + " as its folder (" + notOwn(st) + ")";
        return false;
    }
    std::set<std::string> named(names.begin(), names.end()), recorded, removable;
    const std::string record = _out + "/" + kRecord;
    if (::lstat(record.c_str(), &st) == 0) {
        std::string text, why;
        if (!S_ISREG(st.st_mode) || !toolcommand::readFile(record, kMostRecordBytes, &text, &why)) {
            *error =
                "cannot read " + inQuotes(record) + " (" + (S_ISREG(st.st_mode) ? why : notOwn(st)) + ")";
            return false;
        }
        for (size_t start = 0, end; start < text.size(); start = end + 1) {
            end = std::min(text.find('\n', start), text.size());
            const std::string line = text.substr(start, end - start);
            if (isRecordedName(line)) recorded.insert(line);
        }
    }
    for (const std::set<std::string>* set : {&named, &recorded}) {
        for (const std::string& name : *set) {
            const std::string path = _out + "/" + name;
            if (::lstat(path.c_str(), &st) != 0) continue;
            const std::string why = notOwn(st);
            if (why.empty()) {
                removable.insert(name);
            } else if (set == &named) {
                *error = "cannot write " + inQuotes(path) + " (" + why + ")";
                return false;
            }
        }
    }
    // The build packs and stages these folders whole: a file it did not make there would be
    // shipped as art. A temporary of the program's is a write's, cleared below if it is dead.
    for (const char* folder : kImageFolders) {
        for (const std::string& name : namesIn(_out + "/" + folder)) {
            if (removable.count(folder + ("/" + name)) || ge2d::files::isTemporaryName(name.c_str()))
                continue;
            *error = inQuotes(_out + "/" + folder + "/" + name) +
                     " was not made by artgen, and its image folders hold only the images it draws";
            return false;
        }
    }
    // What a killed run of its own left half written.
    for (const std::string& folder : folders)
        if (isFileFolder(folder) && ::lstat((_out + "/" + folder).c_str(), &st) == 0)
            ge2d::files::removeDeadTemporaries(_out + "/" + folder, "ARTGEN", ge2d::files::FolderOf::player);
    if (::lstat(_out.c_str(), &st) == 0)
        ge2d::files::removeDeadTemporaries(_out, "ARTGEN", ge2d::files::FolderOf::player);
    std::string unremoved;
    for (const std::string& name : removable) {
        const std::string path = _out + "/" + name;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT && unremoved.empty())
            unremoved = "cannot remove " + inQuotes(path) + " (" + std::strerror(errno) + ")";
    }
    if (!unremoved.empty()) {
        *error = unremoved;
        return false;
    }
    for (const std::string& folder : folders)
        if (isFileFolder(folder) && !toolcommand::makeOutputFolder(_out + "/" + folder, error)) return false;
    _claimed = named;
    return writeRecord(_claimed, error);
}

bool Outputs::claim(const std::vector<std::string>& names, std::string* error) {
    bool added = false;
    for (const std::string& name : names) {
        if (_claimed.count(name)) continue;
        const std::string path = _out + "/" + name;
        struct stat st {};
        const std::string why = ::lstat(path.c_str(), &st) == 0 ? notOwn(st) : "";
        if (!why.empty()) {
            *error = "cannot write " + inQuotes(path) + " (" + why + ")";
            return false;
        }
        _claimed.insert(name);
        added = true;
    }
    return !added || writeRecord(_claimed, error);
}

void Outputs::removeMade() {
    std::set<std::string> stay;
    for (const std::string& name : _claimed) {
        const std::string path = _out + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !notOwn(st).empty()) continue;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) stay.insert(name);
    }
    std::string error;
    if (!stay.empty()) {
        writeRecord(stay, &error);
        return;
    }
    // Nothing of its own is left to name: the record goes too, while it is its own.
    const std::string record = _out + "/" + kRecord;
    struct stat st {};
    if (::lstat(record.c_str(), &st) == 0 && notOwn(st).empty()) ::unlink(record.c_str());
}

std::string Outputs::leftAlone() const {
    std::vector<std::string> left;
    std::vector<std::string> folders = {"frames", "svg", "sheets"};
    while (!folders.empty()) {
        const std::string folder = folders.back();
        folders.pop_back();
        for (const std::string& name : namesIn(_out + "/" + folder)) {
            const std::string inside = folder + "/" + name;
            // The image folders were found holding only its own files.
            if (isImageFolder(inside) || _claimed.count(inside)) continue;
            if (isOwnFolder(inside)) {
                folders.push_back(inside);
            } else {
                left.push_back(inside);
            }
        }
    }
    if (left.empty()) return "";
    std::sort(left.begin(), left.end());
    return "left " + inQuotes(_out + "/" + left.front()) +
           (left.size() > 1 ? " and " + std::to_string(left.size() - 1) + " more" : "") +
           " as found: artgen did not make " + (left.size() > 1 ? "them" : "it");
}

bool Outputs::writeRecord(const std::set<std::string>& names, std::string* error) const {
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    const std::string record = _out + "/" + kRecord;
    std::string why;
    if (ge2d::files::writeFileAtomically(record, text, "ARTGEN", 0644, &why)) return true;
    *error = "cannot write " + inQuotes(record) + " (" + why + ")";
    return false;
}

}  // namespace artgen
