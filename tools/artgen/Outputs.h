#pragma once
// What artgen may write and remove under its output folder OUT.
//
// It removes only files it can tell it made: those at the names of this run's outputs and those
// its record, OUT/made.txt (a name under OUT a line), lists from its earlier runs; each only
// while it is a regular file of the user it runs as, of one link (anything else at such a name
// is no file of its own). So an image taken out of the manifest goes with the next run, and
// nothing else does. Its image folders (frames/common, frames/english, frames/chinese,
// frames/cnt and loose), which the build packs and stages whole, hold nothing else: anything
// else there is refused by name before anything is written or removed. In its other folders
// (svg, sheets: its steps, which only it reads) anything else is left as it is, and said.
// The record names every file before the file is written, so a killed run's files go with the
// next run too; the unfinished temporaries a kill leaves go by the engine's rule
// (files::removeDeadTemporaries).

#include <set>
#include <string>
#include <vector>

namespace artgen {

class Outputs {
public:
    // `out` as given on the command line.
    explicit Outputs(std::string out) : _out(std::move(out)) {}

    // Before anything is written: checks that its folders are folders (no link among them),
    // that nothing it did not make stands in its image folders, that each of `names` (paths
    // under OUT: the images, their loose copies, the SVG files drawn) is free or a file of its
    // own; removes every file of its own that its record or `names` names, makes its folders
    // and records `names`. False with the line naming what is in the way, or what failed, in
    // *error.
    bool prepare(const std::vector<std::string>& names, std::string* error);

    // Records more names before they are written (the word checks' sheets, known as they are
    // drawn). False naming one where a file of its own cannot be written.
    bool claim(const std::vector<std::string>& names, std::string* error);

    // A failed run: removes every file this run recorded, and leaves a record of what stays.
    void removeMade();

    // What its other folders hold that it did not make, left as it is: empty, or the words of
    // a line naming the first of them and how many more.
    std::string leftAlone() const;

private:
    bool writeRecord(const std::set<std::string>& names, std::string* error) const;

    std::string _out;
    std::set<std::string> _claimed;  // this run's names
};

}  // namespace artgen
