/*
 * Writes a log line on every call, but passes the message to the player only when markTold accepts
 * the consequence text as new.
 */
#include "game/data/UnreadFiles.h"

#include <cstdio>

#include "core/base/Log.h"
#include "core/util/Utils.h"

void TellUnreadable(const std::string& path, const char* module, const std::string& why,
                    const char* consequence) {
    ge2d::logMessage("%s: \"%s\" %s; it is left as it is", module, path.c_str(), why.c_str());
    if (!ge2d::markTold(consequence)) return;
    ge2d::tellUser(ge2d::quotedEscaped(path) + " " + why + "; it is left as it is: " + consequence);
}
