#pragma once
// The files the SDK writes for itself and reads back on later starts (its kept advert
// configuration, its update of the promotion list, its cached pictures). Every read of one
// opens without blocking, takes a regular file only and stops at the bound its caller
// states; a file that cannot be read whole within that bound (longer, a named pipe, a
// device, unreadable) is kept aside under its first free copy name (files::keepAside:
// "<path>.bad", "<path>.bad.2", ...) with one log line saying why, so that no later write
// of the SDK replaces bytes it could not read. One that cannot be kept aside either (every
// copy name taken, the folder refusing) is said once and held for the rest of the run, in the
// run's own files (`ownFiles`, the runtime's: WQRuntime::ownFiles): no read, write or keeping
// aside of the SDK's touches it again. Any thread.

#include <cstddef>
#include <string>

namespace ge2d::files {
class OwnFiles;
}

// Reads the file into *out when it holds at most `most` bytes. False when it is missing
// (nothing said) or could not be read whole: then it is kept aside, the log line reading
// "<what> <how the read ended>" ("kept configuration is not a regular file").
bool wqReadOwnFile(ge2d::files::OwnFiles& ownFiles, const std::string& path, size_t most,
                   const std::string& what, std::string* out);

// Before a whole write over a file of the SDK's that this run has not read: a file there
// that could not be read whole within `most` bytes is kept aside first, as above (nothing of
// it is read). False when it is there and could not be kept: write nothing over it.
bool wqMayWriteOver(ge2d::files::OwnFiles& ownFiles, const std::string& path, size_t most,
                    const std::string& what);

// Keeps aside a file of the SDK's that cannot be used (`why`, for the log line), as above;
// false when it could not be (said once; the file is held from then on) or was held already.
bool wqKeepAside(ge2d::files::OwnFiles& ownFiles, const std::string& path, const std::string& why);
