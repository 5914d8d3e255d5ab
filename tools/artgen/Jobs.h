#pragma once
// Runs the rasterising commands, several at a time.

#include <string>
#include <vector>

namespace artgen {

// The most of a job's first line said that a line tells.
constexpr size_t kMostSaidLine = 512;

struct Job {
    std::vector<std::string> argv;  // argv[0] is looked up on PATH
    std::string label;              // what failed, in the error text, as a line shows it
    // A file the job reads that is the tool's own step (the SVG made of a drawing), as its
    // argument names it, and the input the line names in its place (the drawing): a person
    // knows the drawing, not the step.
    std::string step, source;
};

// Runs every job with at most `parallel` at once; `environment` entries ("NAME=value") are
// added to the program's own. A job fails when it exits other than with 0 or says anything on
// standard error, which is kept from the tool's own. False with the failed jobs listed in
// *error, a line each with the first line the job said, escaped, cut past kMostSaidLine bytes,
// the job's step named as its source.
bool runJobs(const std::vector<Job>& jobs, int parallel, const std::vector<std::string>& environment,
             std::string* error);

// The size recorded in a PNG file's header, read alone; false when it is not a PNG, not a
// regular file, or cannot be read.
bool pngSize(const std::string& path, int* width, int* height);

}  // namespace artgen
