/*
 * Turns environment variables, the password database and /proc into the folder paths the rest of
 * the program uses. The three app folders share one path: the override is asked first, then the
 * XDG variable, then the home folder, and the result is worked out and created again at each call,
 * so a changed environment takes effect at once. Only the resource root and the set of logged
 * failures are kept between calls, each under its own mutex.
 */
#include "core/files/PlatformPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "core/base/Log.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"

namespace ge2d::files {

namespace {

std::mutex g_rootMutex;
std::string g_resourceRoot;  // empty: the executable's folder
std::mutex g_toldMutex;
std::set<std::string> g_toldFolders;  // folders whose creation failure was logged

std::string withSlash(std::string path) {
    // An empty path stays empty: a slash added to it would name the filesystem root.
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// XDG variables must hold absolute paths; anything else is ignored.
std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value && value[0] == '/') ? std::string(value) : std::string();
}

std::string homeFolder() {
    std::string home = absoluteEnv("HOME");
    if (!home.empty()) return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    // A user without an entry gives 0 with `found` null, so both are checked. pw_dir points into
    // `buf` and is copied into the returned string before `buf` goes.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return "/tmp";
}

// <KOLVA_HOME>/<sub>/ or <$xdgVar or ~/fallback>/kolva/, created on first use.
std::string appFolder(const char* sub, const char* xdgVar, const char* fallback) {
    std::string base = homeOverride();
    std::string path;
    if (!base.empty()) {
        path = withSlash(base) + sub + "/";
    } else {
        std::string xdg = absoluteEnv(xdgVar);
        if (xdg.empty()) xdg = withSlash(homeFolder()) + fallback;
        path = withSlash(xdg) + kAppFolderName + "/";
    }
    if (!makeFolders(path)) {
        // Saved first, since the lock, the insert and the logging may change errno.
        const int error = errno;
        std::lock_guard<std::mutex> lock(g_toldMutex);
        if (g_toldFolders.insert(path).second)
            logMessage("FILEUTILS: cannot create folder \"%s\" (%s)", path.c_str(), std::strerror(error));
    }
    return path;
}

std::string workingFolder() {
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? withSlash(cwd) : std::string("./");
}

}  // namespace

std::string homeOverride() {
    const char* value = std::getenv(kHomeOverrideEnv);
    if (!value || !*value) return std::string();
    return value[0] == '/' ? std::string(value) : workingFolder() + value;
}

std::string documentsFolder() {
    return appFolder("data", "XDG_DATA_HOME", ".local/share");
}
std::string cachesFolder() {
    return appFolder("cache", "XDG_CACHE_HOME", ".cache");
}
std::string configFolder() {
    return appFolder("config", "XDG_CONFIG_HOME", ".config");
}

std::string executableFolder() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string exe(buf, static_cast<size_t>(n));
    // For "/opt/k/game" the last slash is at 6, so the first 7 characters, "/opt/k/", are kept.
    return exe.substr(0, exe.rfind('/') + 1);
}

std::string resourceRoot() {
    {
        std::lock_guard<std::mutex> lock(g_rootMutex);
        if (!g_resourceRoot.empty()) return g_resourceRoot;
    }
    // Looked up once, at the first call that finds no root set; later calls reuse it.
    static const std::string exeFolder = executableFolder();
    return exeFolder;
}

void setResourceRoot(const std::string& path) {
    std::string root = withSlash(path);
    // An empty root skips this and is stored empty, which resourceRoot takes as unset.
    if (!root.empty() && root[0] != '/') root = workingFolder() + root;
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_resourceRoot = root;
}

}  // namespace ge2d::files
