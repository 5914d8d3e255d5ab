#pragma once
// What the program tells a new user at start, once, on standard error, before it runs: a
// save or preference folder it cannot write in ("saves will not be kept", "preferences
// ... will not be kept"), and a KOLVA_LANGUAGE the game has no texts for (it plays in
// English). None stops the run. It also removes the
// unfinished temporary files a killed run left in the saves' and the cache folders, before
// anything writes there; the preferences' folder is cleared by its store as it loads. The
// player's own files are named in `ownFiles`, the run's, before any is read.

namespace ge2d::files {
class OwnFiles;
}

namespace kolva {

void checkStartEnvironment(ge2d::files::OwnFiles& ownFiles);

}  // namespace kolva
