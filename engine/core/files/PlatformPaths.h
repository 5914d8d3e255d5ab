#pragma once
// Where the desktop build keeps what a phone keeps in its app folders:
//   documents (saves)      $XDG_DATA_HOME/kolva/   (default ~/.local/share/kolva/)
//   caches                 $XDG_CACHE_HOME/kolva/  (default ~/.cache/kolva/)
//   preferences            $XDG_CONFIG_HOME/kolva/ (default ~/.config/kolva/)
// With KOLVA_HOME set, all three live under it instead (data/, cache/, config/), so tests
// and tools never touch a real profile; a relative KOLVA_HOME is taken from the working
// folder. Each folder ends in "/" and is created (mode 0700) on first use; a folder that
// cannot be created is logged once and its path is still returned.
// The resource root (the folder that holds "res/") is the executable's folder unless the
// program sets another one.

#include <string>

namespace ge2d::files {

std::string documentsFolder();
std::string cachesFolder();
std::string configFolder();

// KOLVA_HOME as an absolute path (a relative one joined to the working folder); empty
// when it is not set.
std::string homeOverride();

// The folder of the running executable, ending in "/"; "./" when it cannot be found.
std::string executableFolder();

// The resource root, ending in "/". Thread-safe: the texture loader thread reads it.
std::string resourceRoot();
// Sets the resource root; an empty path goes back to the executable's folder. A relative
// path is taken from the current working directory at the time of the call.
void setResourceRoot(const std::string& path);

}  // namespace ge2d::files
