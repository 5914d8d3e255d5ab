#pragma once
// The values play can reach in each field of the profile "kolva.data" (ProfileLayout.h), and
// the mend of a profile that holds others: a file damaged on the disk, or edited, must not
// open levels, give tickets or pick records that no play could, while every profile the game
// itself saves passes untouched.
//
// What play reaches: level states 0 locked, 1 open, 2 to 4 won with one to three stars;
// level 1 always open; a won level's next one open (a level is played when it is open, and
// a run of any map asked for at start-up ends the same way, so a level may be open or won
// after a locked one). Tickets 0 to the cap, the cap 5 (nothing raises it); the ticket time,
// coins, best daily score and unrated daily runs 0 or more; the sound switch 0 or 1; the
// rating mark 0 or 'o'; the unlock tip 0, or 1 and 2 once levels 1 to 8 are open; upgrade
// steps 0 to 20 and each tower tier the one its steps give (one a 10 steps); the tip
// counters 0 to 5. Reserved bytes are no field: they are kept as they are.

#include <cstddef>
#include <cstdint>
#include <string>

struct ProfileMend {
    int fields = 0;      // fields set back
    int judged = 0;      // fields judged
    bool noise = false;  // most of them out of reach: no profile at all; the start values stand
    std::string first;   // the first field set back and what it held, e.g. "ticket cap 61"
};

// Sets every field of the kProfileSize-byte `block` that holds a value no play can reach to
// its start value (the level after a won one: to open; a tower tier: the one its steps give)
// and keeps every other. Only fields that begin within the first `judged` bytes are judged:
// behind a shorter, older file the block holds the start values its caller put there. When
// more than half of the judged fields are out of reach the bytes are noise, not a profile
// (`noise` set; the block is left for the caller to reset).
ProfileMend MendProfile(uint8_t* block, size_t judged);
