// Word blocks: G blocks, M blocks, library G calls and the position store before library calls.
// The letters are evaluated against the modal state (position, feed, plane, compensation,
// absolute or incremental words, zero offset) and handed to the calculator as a CALC_BLOCK.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/script/interpreter.h"
#include "executor/execute.h"
#include "include/CVirtualDriver.h"
#include "include/CVirtualMathCalc.h"
#include "include/CVirtualScriptApp.h"
#include "platform/source_word.h"

// Check numbers of the word evaluation: an axis word and a plain word fail at different places.
struct WordChecks {
    int missingExpression;               // entry kind 1 without its interpreter
    int missingRelativeExpression;       // entry kind 3 without its interpreter
    int undefinedIncrementalExpression;  // kind 1 in incremental mode without a base (axis words)
    int undefinedIncrementalConstant;    // kind 2 in incremental mode without a base (axis words)
    int undefinedRelativeExpression;     // kind 3 without a base
    int undefinedRelativeConstant;       // kind 4 without a base
};

namespace {

constexpr WordChecks kAxisChecks{491, 509, 496, 504, 512, 516};
constexpr WordChecks kPlainChecks{532, 540, 0, 0, 543, 547};

constexpr const char* kBaseCondition = "defValue < INVALID_VALUE";

// Axes in the order of m_pos.
constexpr char kAxisLetters[4] = {'X', 'Y', 'Z', 'C'};

// Letters that every block evaluates as plain words; F has a rule of its own.
constexpr char kPlainLetters[] = "ABDEHIJKLOQRSTUVW";

// Where a library G call hands its plain words to the subprogram.
struct LetterParam {
    char letter;
    int param;
};
constexpr LetterParam kLibraryCallParams[] = {
    {'R', 104}, {'I', 105}, {'J', 106}, {'K', 107}, {'H', 108}, {'S', 109}, {'D', 110}, {'T', 111}, {'A', 130},
    {'B', 131}, {'C', 132}, {'E', 133}, {'L', 134}, {'Q', 135}, {'U', 136}, {'V', 137}, {'W', 138},
};

constexpr int kParamFeedOfCall = 103;
constexpr int kParamPlane = 115;

const LETTER_ENTRY& Entry(const OPCODE& r, char letter)
{
    return r.m_block.m_letters[letter - 'A'];
}

bool IsPresent(const LETTER_ENTRY& e)
{
    return e.m_kind != LETTER_ABSENT;
}

// A word written with the prefix d.
bool IsRelative(const LETTER_ENTRY& e)
{
    return e.m_kind == LETTER_INCREMENTAL_CONSTANT || e.m_kind == LETTER_INCREMENTAL_EXPRESSION;
}

// A value as a letter of the block: everything at or above INVALID_VALUE (and NaN) reads as not
// given; a value below the float range is held at its limit instead of overflowing.
float ToLetter(double value)
{
    if (!(value < INVALID_VALUE))
        return INVALID_VALUE_F;
    if (value < -static_cast<double>(FLT_MAX))
        return -FLT_MAX;
    return static_cast<float>(value);
}

bool IsExtraMRange(int g)
{
    return (g >= 10 && g <= 16) || g == 31 || (g >= 53 && g <= 89);
}

// Rounds half away from zero, held within int.
int RoundHalfAway(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = value >= 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5);
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}

}  // namespace

double CExecute::Word(const OPCODE& r, const LETTER_ENTRY& e, double defValue, bool axis, const WordChecks& checks)
{
    const double value = WordValue(r, e, defValue, axis, checks);
    if (!IsPresent(e))
        return value;
    // A written word whose value has no single-precision letter (NaN, infinity, beyond the float
    // range) would read as not given and the block would run without it. The marker of a letter
    // not given keeps that meaning, as library calls pass it on; a value above it, or an increment
    // that leads to it, is no marker but would read as one.
    const bool increment = axis && IsIncrement(e, axis);
    int message = 0;
    if (!(std::fabs(value) <= static_cast<double>(FLT_MAX)))
        message = kMsgWordNotFinite;
    else if (value > INVALID_VALUE || (increment && value == INVALID_VALUE))
        message = kMsgWordAboveMarker;
    if (message != 0) {
        const char letter = static_cast<char>('A' + (&e - r.m_block.m_letters));
        const std::string written = (IsRelative(e) ? "d" : "") + std::string(1, letter);
        std::string text = WordValueText(r, e);
        // An increment may be a number of its own and still lead to one that is none. The message
        // is the executor's, in its language: "cílový bod Z = -6e+38".
        if (increment)
            text += ", cílový bod " + std::string(1, letter) + " = " + source_word::ValueText(value);
        RaiseFault(r, message, {std::string_view(written), std::string_view(text)});
    }
    return value;
}

std::string CExecute::WordValueText(const OPCODE& r, const LETTER_ENTRY& e)
{
    const char letter = static_cast<char>('A' + (&e - r.m_block.m_letters));
    // The word's own value: an incremental word's increment, not the position it leads to.
    double value = e.m_constant;
    if (e.m_kind == LETTER_EXPRESSION || e.m_kind == LETTER_INCREMENTAL_EXPRESSION) {
        if (e.m_expression == nullptr || e.m_expression->Evaluate(m_params, kParamCount, &value) < 0)
            return std::string(1, letter);
    }
    std::string text;
    if (m_host != nullptr && r.m_fileIndex >= 1 && r.m_line >= 1) {
        try {
            if (const auto line = m_host->GetFileLine(m_host->IndexToFile(r.m_fileIndex), r.m_line, nullptr))
                text = source_word::WordText(line.get(), letter);
        } catch (const std::exception&) {
            // An unreadable program leaves the letter to name the word.
        }
    }
    if (text.empty())
        text = (IsRelative(e) ? "d" : "") + std::string(1, letter);
    return text + " = " + source_word::ValueText(value);
}

void CExecute::NameRefusedTargetValues(const OPCODE& r, xexec& error)
{
    // The driver names a target as the line writes it; one written through a parameter, an
    // expression or a macro gets its value as the run evaluated it, before the block rounded it to
    // a float. An increment gets the target it leads to as well.
    if (error.m_code != kDriverTargetRefused || error.m_line != r.m_line || error.m_fileIndex != r.m_fileIndex)
        return;
    const size_t end = error.m_text.find('\n');
    const std::string_view first = std::string_view(error.m_text).substr(0, end);
    for (int k = 0; k < 4; ++k) {
        const char letter = kAxisLetters[k];
        const LETTER_ENTRY& e = Entry(r, letter);
        if (!IsPresent(e))
            continue;
        // "the target Z-5", "the target Z P1", or for a word written with d "the target of the
        // increment dZ P1"; the driver writes a space after the letter only where the word's text is
        // no number (a parameter, an expression, a macro the compiler turned into a constant).
        const std::string target = "the target ";
        const std::string ofIncrement = "of the increment d";
        size_t at = first.find(target + ofIncrement + letter);
        size_t after = at + target.size() + ofIncrement.size() + 1;
        if (at == std::string_view::npos) {
            at = first.find(target + letter);
            after = at + target.size() + 1;
        }
        if (at == std::string_view::npos || after > first.size())
            continue;
        // A number the driver names is the line's own text only for a constant word; for a word
        // the run evaluated, it is the driver's rounded value (the line did not tell which word).
        const bool literal = (after == first.size() || first[after] != ' ') &&
                             (e.m_kind == LETTER_CONSTANT || e.m_kind == LETTER_INCREMENTAL_CONSTANT);
        const bool increment = IsIncrement(e, true);
        std::string values;
        if (!literal)
            values = WordValueText(r, e);
        if (increment)
            values += (values.empty() ? "the target " : ", the target ") + std::string(1, letter) + " = " +
                      source_word::ValueText(m_pos[k]);
        if (!values.empty())
            error.m_text.insert(end == std::string::npos ? error.m_text.size() : end, " (" + values + ")");
        // A word written without d is an increment in incremental mode (G91).
        if (increment && !IsRelative(e))
            error.m_text.insert(at + target.size(), "of the increment ");
        return;
    }
}

bool CExecute::IsIncrement(const LETTER_ENTRY& e, bool axis) const
{
    return IsRelative(e) ||
           (axis && m_incremental != 0 && (e.m_kind == LETTER_CONSTANT || e.m_kind == LETTER_EXPRESSION));
}

double CExecute::WordValue(const OPCODE& r, const LETTER_ENTRY& e, double defValue, bool axis, const WordChecks& checks)
{
    const bool incremental = axis && m_incremental != 0;
    const bool baseDefined = defValue < INVALID_VALUE;
    double value = 0;
    switch (e.m_kind) {
    case LETTER_EXPRESSION:
        if (e.m_expression == nullptr)
            RaiseCheck(r, kMsgMissingRecord, "a.m_expression", checks.missingExpression);
        if (incremental && !baseDefined)
            RaiseCheck(r, kMsgUndefinedBase, kBaseCondition, checks.undefinedIncrementalExpression);
        if (e.m_expression->Evaluate(m_params, kParamCount, &value) < 0)
            ThrowError(r, e.m_expression->GetLastErrorText());
        return incremental ? defValue + value : value;
    case LETTER_CONSTANT:
        if (incremental && !baseDefined)
            RaiseCheck(r, kMsgUndefinedBase, kBaseCondition, checks.undefinedIncrementalConstant);
        return incremental ? defValue + e.m_constant : e.m_constant;
    case LETTER_INCREMENTAL_EXPRESSION:
        if (e.m_expression == nullptr)
            RaiseCheck(r, kMsgMissingRecord, "a.m_expression", checks.missingRelativeExpression);
        if (!baseDefined)
            RaiseCheck(r, kMsgUndefinedBase, kBaseCondition, checks.undefinedRelativeExpression);
        if (e.m_expression->Evaluate(m_params, kParamCount, &value) < 0)
            ThrowError(r, e.m_expression->GetLastErrorText());
        return defValue + value;
    case LETTER_INCREMENTAL_CONSTANT:
        if (!baseDefined)
            RaiseCheck(r, kMsgUndefinedBase, kBaseCondition, checks.undefinedRelativeConstant);
        return defValue + e.m_constant;
    default:
        return defValue;
    }
}

double CExecute::PlainWord(const OPCODE& r, const LETTER_ENTRY& e, double defValue)
{
    return Word(r, e, defValue, false, kPlainChecks);
}

double CExecute::PlainWordValue(const OPCODE& r, const LETTER_ENTRY& e, double defValue)
{
    return WordValue(r, e, defValue, false, kPlainChecks);
}

double CExecute::AxisWord(const OPCODE& r, const LETTER_ENTRY& e, double defValue)
{
    return Word(r, e, defValue, true, kAxisChecks);
}

void CExecute::EvalAxes(const OPCODE& r, CALC_BLOCK& b)
{
    for (int k = 0; k < 4; ++k) {
        const char letter = kAxisLetters[k];
        m_pos[k] = AxisWord(r, Entry(r, letter), m_pos[k]);
        b.Letter(letter) = ToLetter(m_pos[k]);
    }
}

void CExecute::EvalLetters(const OPCODE& r, CALC_BLOCK& b)
{
    for (const char* letter = kPlainLetters; *letter != '\0'; ++letter)
        b.Letter(*letter) = ToLetter(PlainWord(r, Entry(r, *letter), INVALID_VALUE));
    double feed;
    if (m_useForcedFeed != 0) {
        feed = m_forcedFeed;
    } else {
        feed = PlainWord(r, Entry(r, 'F'), m_lastFeed);
        if (!(feed > 0) || !(feed < INVALID_VALUE))
            feed = m_lastFeed;  // a missing, zero or negative feed keeps the last valid one
    }
    m_lastFeed = feed;
    b.Letter('F') = ToLetter(feed);
}

void CExecute::EvalAll(const OPCODE& r, CALC_BLOCK& b)
{
    EvalLetters(r, b);
    b.Letter('C') = ToLetter(PlainWord(r, Entry(r, 'C'), INVALID_VALUE));
    for (int k = 0; k < 3; ++k) {
        const char letter = kAxisLetters[k];
        m_pos[k] = AxisWord(r, Entry(r, letter), m_pos[k]);
        b.Letter(letter) = ToLetter(m_pos[k]);
    }
}

void CExecute::PlainXYZ(const OPCODE& r, CALC_BLOCK& b)
{
    for (int k = 0; k < 3; ++k)
        b.Letter(kAxisLetters[k]) = ToLetter(PlainWord(r, Entry(r, kAxisLetters[k]), INVALID_VALUE));
}

int CExecute::GNumber(const OPCODE& r)
{
    const int main = r.m_block.m_mainNumber;
    if (main != kMainNumberNone)
        return main;
    const LETTER_ENTRY& g = Entry(r, 'G');
    if (!IsPresent(g))
        return m_defaultG;
    return FunctionNumber(r, PlainWordValue(r, g, m_defaultG), "G");
}

int CExecute::MNumber(const OPCODE& r)
{
    const int main = r.m_block.m_mainNumber;
    if (main != kMainNumberNone)
        return main;
    const LETTER_ENTRY& m = Entry(r, 'M');
    return IsPresent(m) ? FunctionNumber(r, PlainWordValue(r, m, 30), "M") : 30;
}

int CExecute::FunctionNumber(const OPCODE& r, double value, const char* letter)
{
    // NaN would round to 0 and infinity to the end of the int range: the block would run as G0 or
    // M0, or as some other function, instead of the one written.
    if (!std::isfinite(value))
        RaiseFault(r, kMsgFunctionNotFinite, {std::string_view(letter)});
    return RoundHalfAway(value);
}

void CExecute::ZeroOffset(const OPCODE& r, CALC_BLOCK& b, int g)
{
    EvalLetters(r, b);
    double offset[4] = {0, 0, 0, 0};
    bool given = false;
    for (int k = 0; k < 3; ++k) {
        const double value = PlainWord(r, Entry(r, kAxisLetters[k]), INVALID_VALUE);
        b.Letter(kAxisLetters[k]) = ToLetter(value);
        if (value < INVALID_VALUE) {
            offset[k] = value;
            given = true;
        }
    }
    if (!given)
        m_calc->QueryZeroOffset(g, offset);
    // The current point is re-expressed in the new system.
    for (int k = 0; k < 3; ++k)
        m_pos[k] = m_zeroOffset[k] + m_pos[k] - offset[k];
    std::memcpy(m_zeroOffset, offset, sizeof(m_zeroOffset));
}

void CExecute::DoGBlock(const OPCODE& r)
{
    CALC_BLOCK b;
    b.Init();
    const int g = GNumber(r);
    b.m_number = g;
    std::memcpy(b.m_extraM, r.m_block.m_extraM, sizeof(b.m_extraM));
    b.Letter('G') = static_cast<float>(g);

    switch (g) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 33:
    case 98:
        EvalAxes(r, b);
        EvalLetters(r, b);
        break;
    case 92:
        EvalAxes(r, b);
        EvalLetters(r, b);
        m_compensation = 40;
        break;
    case 4:  // X is the dwell time, not an axis
        EvalLetters(r, b);
        b.Letter('X') = ToLetter(PlainWord(r, Entry(r, 'X'), INVALID_VALUE));
        break;
    case 17:
    case 18:
    case 19:
        m_plane = g;
        break;
    case 40:
    case 41:
    case 42:
        m_compensation = g;
        break;
    case 53:
        break;
    case 54:
    case 55:
    case 56:
    case 57:
        ZeroOffset(r, b, g);
        break;
    case 90:
        m_incremental = 0;
        m_constSpeed = 0;
        EvalLetters(r, b);
        PlainXYZ(r, b);
        break;
    case 91:
        m_incremental = 1;
        EvalLetters(r, b);
        PlainXYZ(r, b);
        break;
    case 94:
        m_feedPerMinute = 1;
        EvalLetters(r, b);
        break;
    case 95:
        m_feedPerMinute = 0;
        EvalLetters(r, b);
        break;
    case 96:
        m_constSpeed = 1;
        EvalLetters(r, b);
        break;
    default:
        EvalAll(r, b);
        break;
    }

    try {
        if (g < 100 && !IsExtraMRange(g))
            m_calc->MotionBlock(&r, &b);
        else
            m_calc->SpecialFunction(&r, &b, m_params, kParamCount);
    } catch (xexec& error) {
        NameRefusedTargetValues(r, error);
        throw;
    }
}

void CExecute::DoKind4(CompiledProgram& program, const OPCODE& r)
{
    CALC_BLOCK b;
    b.Init();
    const int m = MNumber(r);
    b.m_number = m;

    if (m == 30) {
        m_IP = static_cast<unsigned>(program.GetItemsInContainer());
        m_calc->EndProgram(&r);
        return;
    }
    // Only editor, block and test runs hand M functions to the calculator.
    if (m_runMode == kModeEditor || m_runMode == kModeBlock || m_runMode == kModeTest) {
        if (m == 3 || m == 4 || m == 5) {
            m_constSpeed = 0;
        } else if (m == 6) {
            m_compensation = 40;
            m_constSpeed = 0;
        }
        EvalLetters(r, b);
        b.Letter('C') = ToLetter(PlainWord(r, Entry(r, 'C'), INVALID_VALUE));
        PlainXYZ(r, b);
        m_calc->MFunctionBlock(&r, &b);
    }
    ++m_IP;
}

void CExecute::DoKind5(const OPCODE& r)
{
    const int g = GNumber(r);
    for (int k = 0; k < 3; ++k)
        m_params[100 + k] = AxisWord(r, Entry(r, kAxisLetters[k]), m_pos[k]);
    m_params[kParamFeedOfCall] = m_useForcedFeed != 0 ? m_forcedFeed : PlainWord(r, Entry(r, 'F'), m_lastFeed);
    for (const LetterParam& lp : kLibraryCallParams)
        m_params[lp.param] = PlainWord(r, Entry(r, lp.letter), INVALID_VALUE);

    CALC_BLOCK b;
    b.Init();
    b.m_number = g;
    for (int k = 0; k < 3; ++k) {
        const LETTER_ENTRY& entry = Entry(r, kAxisLetters[k]);
        if (IsPresent(entry))
            b.Letter(kAxisLetters[k]) = ToLetter(AxisWord(r, entry, m_pos[k]));
    }
    b.Letter('C') = ToLetter(AxisWord(r, Entry(r, 'C'), INVALID_VALUE));
    EvalLetters(r, b);
    m_calc->GFunction(&r, &b);
    // A library cycle leaves the words in the host's default mode.
    m_incremental = m_gcodeParams.m_absolute == 0 ? 1 : 0;
}

void CExecute::DoStorePosition(const OPCODE& r)
{
    m_params[117] = m_pos[0];
    m_params[118] = m_pos[1];
    m_params[119] = m_pos[2];
    m_params[123] = m_pos[3];
    m_params[124] = m_lastFeed;
    if (m_useForcedFeed != 0)
        m_params[kParamFeedOfCall] = m_forcedFeed;
    m_params[kParamPlane] = m_plane;
    m_params[116] = m_incremental;
    m_params[126] = m_feedPerMinute;
    m_params[127] = m_constSpeed;
    m_params[128] = m_compensation;
    m_calc->UpdateParams(m_params, kParamCount);
    if (r.m_index != -1)
        m_calc->TraceInstruction(&r);
}

void CExecute::ResetModalState(double x, double y, double z, double c, double feed)
{
    m_pos[0] = x;
    m_pos[1] = y;
    m_pos[2] = z;
    m_pos[3] = c;
    m_lastFeed = feed;
    m_defaultG = 1;
    std::memset(m_zeroOffset, 0, sizeof(m_zeroOffset));
    m_plane = RoundHalfAway(m_params[kParamPlane]);
    m_constSpeed = 0;
    m_feedPerMinute = 1;
    m_compensation = 40;
}
