// The texts of a data file that the load does not read whole and clean, made
// from a clean file's text: shared by the tests of the load and of the check.
#pragma once

#include <sstream>
#include <string>
#include <vector>

// text with its line number line (from 0) replaced by by, lines in CR LF.
inline std::string replace_line(const std::string& text, int line, const std::string& by)
{
    std::istringstream in(text);
    std::string result, current;
    for (int n = 0; std::getline(in, current); n++) result += (n == line ? by + "\r" : current) + "\n";
    return result;
}

struct load_case {
    const char* what;
    std::string text;
    int numbers; // read within a double's range; 167: all of them, with more after them
    int lacking_from; // the first position 1-167 where no number is read, nor after it; 0: none
};

// clean: a file of 167 clean numbers in CR LF lines; short_text: three numbers and a word.
inline std::vector<load_case> incomplete_load_cases(const std::string& clean, const std::string& short_text)
{
    std::string without_last = clean.substr(0, clean.rfind("\r\n", clean.size() - 3) + 2);
    size_t second_line_end = clean.find("\r\n", clean.find("\r\n") + 2) + 2;
    return {
        {"three numbers and a word", short_text, 3, 4},
        {"text after the last number", clean + "x\r\n", 167, 0},
        {"a 168th number", clean + "1\r\n", 167, 0},
        {"text instead of the last number", without_last + "abc\r\n", 166, 167},
        {"a number beyond a double's range", replace_line(clean, 10, "1e400"), 166, 0}, // read, as an infinity
        {"a number too small for a double", replace_line(clean, 10, "1e-400"), 166, 0}, // read, as zero
        {"notes after a Ctrl-Z", clean + "\x1A" + "notes", 167, 0},
        {"an infinity in lower case first", replace_line(clean, 0, "+inf"), 0, 1},
        {"a Ctrl-Z after the second number", clean.substr(0, second_line_end) + "\x1A" + clean.substr(second_line_end), 2, 3},
    };
}
