// Line rewriting of part programs (comment, uncomment, renumbering of N words) and the user
// parameters a program declares with "$$" markers. Pure functions over the editor's 8-bit text: the
// program editor hands them the selected lines and replaces those lines with the result in one step.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "include/cmd_params.h"

namespace textops {

// The lines of a text, each with its line end ("\r\n", "\n" or "\r"); a last line without one is
// included when it is not empty.
std::vector<std::string_view> SplitLines(std::string_view text);
// The text with every line end it has ("\r\n", "\n" or "\r") replaced by lineEnd.
std::string WithLineEnds(std::string_view text, std::string_view lineEnd);

// "//" in front of a line, unless after its leading blanks it is a comment already ("//" or REM in
// any case) or a G29 block (G in either case, then a number whose value is 29).
std::string CommentLine(std::string_view line);
// The line without the "//" or REM (any case, three letters) after its leading blanks.
std::string UncommentLine(std::string_view line);
std::string CommentLines(std::string_view lines);
std::string UncommentLines(std::string_view lines);

inline constexpr int kMinDigits = 2;
inline constexpr int kMaxDigits = 9;
// Numbers the lines with "N <number> " from start by step, zero-padded to the digit count (kept
// within 2 to 9). An old N word (N, blanks, digits, blanks) is replaced; a word that merely begins
// with N (NEXT) stays. Comment lines and lines without printable text get no number; empty lines are
// kept. Lines of any length are handled.
std::string RenumberLines(std::string_view lines, int start, int step, int digits);

}  // namespace textops

// One user parameter of a part program.
struct USER_PAR {
    std::string label;
    int number = -1;
    double value = INVALID_VALUE;
    int stale = 0;
};

// The user parameters of one program, as its markers declare them and the user has set them.
class CUserParams {
public:
    static constexpr int kMaxNumber = 100;
    static constexpr const char* kParamMarker = "$$UserParam:";
    static constexpr const char* kCaptionMarker = "$$UserParamCaption:";
    static constexpr const char* kBitmapMarker = "$$UserBMP:";

    // Blanks and control characters are skipped; then the text between double quotes (ending at a
    // control character too); empty unless a quote follows the blanks.
    static std::string ParseQuotedText(std::string_view text);
    // The text after a parameter marker: a quoted label, ";", P and the number, ";", the value. The
    // offset of the value part, or -1 when the label is empty or the number is not 0 to 99.
    static int ParseUserParam(std::string_view text, USER_PAR& parameter);

    // Rescans the markers of the program's text; parameters no longer declared go, values set for
    // numbers still declared stay. folder is the program's folder (with its separator).
    void Scan(std::string_view text, const std::string& folder);
    // Parses one parameter after its marker: 0 when rejected, else the offset of its value part.
    int Add(std::string_view text);

    bool HasUserParams() const { return !m_params.empty(); }
    // The run shows the dialog until it has been confirmed once.
    bool NeedDialog() const { return HasUserParams() && m_changed; }
    // values[number] = value for each parameter whose number is below count.
    void GetValues(double* values, int count) const;
    void Set(const std::vector<USER_PAR>& params) { m_params = params; }
    void Confirmed() { m_changed = false; }

    const std::vector<USER_PAR>& Params() const { return m_params; }
    const std::string& Bitmap() const { return m_bitmap; }
    const std::string& Caption() const { return m_caption; }

private:
    std::vector<USER_PAR> m_params;
    std::string m_bitmap;
    std::string m_caption;
    bool m_changed = true;
};
