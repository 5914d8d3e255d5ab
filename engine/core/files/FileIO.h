#pragma once
// The file layer below FileUtils, in one include: bounded reads (FileRead.h), atomic writes
// and the rule of what may be written at a name (FileWrite.h), kept copies of damaged files
// (KeptCopies.h), with the bounds and names they share (FilesConfig.h).

#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/KeptCopies.h"
