/*
 * Moves a minizip archive to its first or next entry and then reads that entry through one shared
 * helper; when the move fails, its error is returned and the caller's info and name buffer stay
 * untouched.
 */
#include "core/base/UnzipWalk.h"

namespace ge2d {

namespace {
int readCurrent(unzFile file, unz_file_info64* info, char* nameBuffer, uLong nameBufferSize) {
    // Takes the information when the caller passes a null info, as one wanting only the name may.
    unz_file_info64 scratch;
    return unzGetCurrentFileInfo64(file, info ? info : &scratch, nameBuffer, nameBuffer ? nameBufferSize : 0,
                                   nullptr, 0, nullptr, 0);
}
}  // namespace

int unzGoToFirstFileWithInfo(unzFile file, unz_file_info64* info, char* nameBuffer, uLong nameBufferSize) {
    if (!file) return UNZ_PARAMERROR;
    int err = unzGoToFirstFile(file);
    if (err != UNZ_OK) return err;
    return readCurrent(file, info, nameBuffer, nameBufferSize);
}

int unzGoToNextFileWithInfo(unzFile file, unz_file_info64* info, char* nameBuffer, uLong nameBufferSize) {
    if (!file) return UNZ_PARAMERROR;
    int err = unzGoToNextFile(file);
    if (err != UNZ_OK) return err;
    return readCurrent(file, info, nameBuffer, nameBufferSize);
}

}  // namespace ge2d
