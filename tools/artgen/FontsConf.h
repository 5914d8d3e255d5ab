#pragma once
// The fontconfig file the words in art are set through (FONTCONFIG_FILE of rsvg-convert),
// loaded here first: fontconfig only warns of a file it cannot load, then draws with the
// machine's own configuration, so the words would be set in whatever faces the machine has.

#include <string>

namespace artgen {

// Loads `path` with fontconfig as rsvg-convert will and builds its list of faces. True with the
// path to hand on in *handOn: absolute, as fontconfig looks a relative one up in its own
// folder, not the working one. False with one line naming the file as given and why in
// *error: fontconfig's first error or warning (a file that is not XML or is cut short, an
// element it does not know, a wrong root element), or a file that names no font folder, or
// whose folders hold no face it accepts. Fontconfig's own messages during the load are kept
// off standard error.
bool loadFontsConf(const std::string& path, std::string* handOn, std::string* error);

}  // namespace artgen
