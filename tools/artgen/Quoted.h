#pragma once
// Outside text in artgen's lines (a name of the manifest, a word, a drawing's path, what a
// rasteriser said): escaped as every tool's line escapes it (ge2d::quotedEscaped), and cut past
// kMostQuoted bytes with a mark that says so, so that a line stays one short line a terminal
// shows as it is, whatever an input holds.

#include <cstddef>
#include <string>

namespace artgen {

// The bytes of outside text a line quotes; the rest is cut.
constexpr size_t kMostQuoted = 200;

// The text between double quotes, escaped; past kMostQuoted bytes its start, then a mark of what
// was cut: `"abc"[... 1048376 bytes cut ...]`.
std::string inQuotes(const std::string& text);
// The same without the quotes.
std::string escaped(const std::string& text);
// A message of one or more lines as artgen prints them: each line as every tool's
// (toolcommand::boundedLine), escaped and at most toolcommand::kMostLineBytes long.
std::string printable(const std::string& message);

}  // namespace artgen
