#pragma once
// Walking the entries of a zip archive while reading each entry's information in the
// same step, for lookups that scan every name of an archive.

#include <minizip/unzip.h>

namespace ge2d {

// Moves to the first entry and reads its information (and its name into nameBuffer,
// up to nameBufferSize bytes, when a buffer is given). Returns the read's result;
// UNZ_PARAMERROR for a null archive.
int unzGoToFirstFileWithInfo(unzFile file, unz_file_info64* info, char* nameBuffer, uLong nameBufferSize);
// Moves to the next entry and reads it as above. UNZ_END_OF_LIST_OF_FILE after the last
// entry (the position stays on the last one) or when there is no current entry.
int unzGoToNextFileWithInfo(unzFile file, unz_file_info64* info, char* nameBuffer, uLong nameBufferSize);

}  // namespace ge2d
