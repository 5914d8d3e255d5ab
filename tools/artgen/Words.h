#pragma once
// The words drawn into art, per language (assets/art/words.txt): one key a line,
// "key|english|chinese|traditional chinese".

#include <map>
#include <string>

namespace artgen {

// The three languages of the language sheets, by the suffix the drawings see ("lang-en").
const char* const kLanguages[] = {"en", "zh", "zht"};

struct Words {
    std::string file;  // as named, for the lines that name it
    // key -> language -> text
    std::map<std::string, std::map<std::string, std::string>> texts;

    // Empty when the key or the language is unknown.
    std::string text(const std::string& key, const std::string& language) const;
};

// Reads the text of the word table `file`. False with "\"FILE\" line LINE: reason" in *error: a
// line that is not UTF-8 is one (its words would reach the rasteriser as they are), and so is a
// key given twice (naming both lines).
bool parseWords(const std::string& text, const std::string& file, Words* out, std::string* error);

}  // namespace artgen
