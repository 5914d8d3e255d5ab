/*
 * Takes URL text apart and builds it, on plain strings, apart from the folder test, which consults
 * the file system. Encoding and decoding mirror each other: a path turned into a file URL by
 * fileURLForPath comes back through filePathFromURL. A path obtained that way can then be given to
 * isInsideFolders, which resolves it before comparing. Failure shows as an empty string or false,
 * and output parameters are written only on success.
 */
#include "platform/WebURL.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/util/Utils.h"

namespace ge2d::web {

namespace {

// The parameter is unsigned because std::isalnum is undefined for negative values, which bytes
// above 127 would be as plain char.
bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Lexically normal, links resolved as far as the path exists.
std::string resolved(const std::string& path) {
    std::error_code error;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
    // Empty stands for failure; isInsideFolders then refuses the path or skips the folder.
    if (error) return std::string();
    return p.lexically_normal().string();
}

}  // namespace

std::string urlScheme(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::string();
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        // The first character must be a letter; digits, '+', '-' and '.' count only after it. So
        // "1a:x" has no scheme.
        bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return std::string();
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

std::string percentEncodePath(const std::string& path) {
    return escapeBytes(
        path, [](unsigned char c) { return !isUnreserved(c) && c != '/'; }, "%", true);
}

bool percentDecode(const std::string& text, std::string* out) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // Two characters must follow the '%': "%4" fails, while "%41" gives 4 * 16 + 1 = 65, 'A'.
        if (i + 2 >= text.size()) return false;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        // A decoded zero byte would end the path early in calls that take C strings.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        result += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    *out = result;
    return true;
}

std::string baseURLFor(const std::string& text, const std::string& resourceRoot) {
    std::string path;
    if (!text.empty() && text[0] == '/') {
        path = text;
    } else {
        // Trailing slashes come off so the join has exactly one: "/res/" and "web" give
        // "/res/web", then "/res/web/" below.
        std::string root = resourceRoot;
        while (!root.empty() && root.back() == '/') root.pop_back();
        path = root + "/" + text;
    }
    std::string url = percentEncodePath(path);
    if (url.empty() || url.back() != '/') url += '/';
    return url;
}

std::string fileURLForPath(const std::string& absolutePath) {
    return "file://" + percentEncodePath(absolutePath);
}

bool filePathFromURL(const std::string& url, std::string* path) {
    if (urlScheme(url) != "file") return false;
    // Skips "file:", five characters in whatever case, since urlScheme has already matched it.
    std::string rest = url.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        rest = rest.substr(2);
        // A longer host such as "localhostx" leaves "x/..." here, which the next check refuses.
        if (rest.compare(0, 9, "localhost") == 0) rest = rest.substr(9);
        if (rest.empty() || rest[0] != '/') return false;  // another host
    }
    // The query and fragment are cut before decoding, so an encoded %3F or %23 stays in the file
    // name.
    size_t end = rest.find_first_of("?#");
    if (end != std::string::npos) rest.resize(end);
    std::string decoded;
    if (!percentDecode(rest, &decoded) || decoded.empty() || decoded[0] != '/') return false;
    *path = decoded;
    return true;
}

bool isInsideFolders(const std::string& path, const std::vector<std::string>& folders) {
    if (path.empty() || path[0] != '/') return false;
    std::string target = resolved(path);
    if (target.empty()) return false;
    for (const std::string& folder : folders) {
        std::string root = resolved(folder);
        if (root.empty()) continue;
        // The closing slash makes the prefix end at a whole folder name: "/res/" does not match
        // "/res2/a". The folder itself does not count as inside.
        if (root.back() != '/') root += '/';
        if (target.compare(0, root.size(), root) == 0 && target.size() > root.size()) return true;
    }
    return false;
}

}  // namespace ge2d::web
