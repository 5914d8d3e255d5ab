#pragma once
// What the game does with a file of the player's it could not read whole and must not replace
// (its permissions, a failing disk; for some, a file that is no regular file or is longer than
// they read): the saves, the game centre's journal, the paid rewards list. It is left as it
// is, nothing is written over it for the rest of the run, and the player is told.

#include <string>

// One log line tagged with the module each time; once a run for each consequence, one line on
// standard error: kolva: "<path>" <why>; it is left as it is: <consequence>.
void TellUnreadable(const std::string& path, const char* module, const std::string& why,
                    const char* consequence);
