// Titles and information texts of instructions, the library subprograms' own descriptions, and
// the call chain of a run.
#include "panel/worker/instruction_info.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "core/foundation/fast_search.h"
#include "include/CVirtualScriptApp.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Turns instruction numbers into display texts. The title and information functions map a G, M or
// kind number to a text id and look that id up in the shared table that LoadPanelMessages
// publishes; before a load, titles are empty. ScanProgramInfo reads the marker texts of library
// subprograms into a second shared table, which serves numbers without a built-in text.
// COpcodeToInfo joins both: PushCall and PopCall keep the call chain, and its text functions put
// that chain before a title.
constexpr size_t kMaxTitle = 127;
// Counted in bytes as they stand in the file, before Unescape shortens each "\n" sequence to one
// character.
constexpr size_t kMaxMarkerText = 2047;
constexpr int kFormatL = 9201;
constexpr int kFormatG = 9202;

// Lookup answers 0 for a number without an entry, so no entry may use id 0.
struct NumberToId {
    int number;
    int id;
};

// Numbers whose title or information text is the base id plus the number.
constexpr int kGTitleNumbers[] = {0,  1,  2,  3,  4,  8,  9,  24, 25, 26, 27, 29, 33, 40,
                                  41, 42, 53, 54, 55, 56, 57, 90, 91, 92, 94, 95, 97, 98};
// 24 and 33 have a title but no entry here, so GFunctionInfo passes them on to the library's G
// subprograms.
constexpr int kGInfoNumbers[] = {0,  1,  2,  3,  4,  8,  9,  25, 26, 27, 29, 40, 41,
                                 42, 53, 54, 55, 56, 57, 90, 91, 92, 94, 95, 97, 98};
constexpr NumberToId kStraightMoveTitles[] = {{0, 9000}, {1, 9001}, {33, 9033}};
constexpr NumberToId kArcTitles[] = {{2, 9002}, {3, 9003}};
constexpr NumberToId kMTitles[] = {{0, 9100}, {3, 9103},  {4, 9104},  {5, 9105},
                                   {6, 9106}, {17, 9117}, {30, 9130}, {99, 9199}};
// Each id is the one in kMTitles plus 300: M3 has title 9103 and information text 9403. The kind
// tables keep the same distance, and G texts use the bases 9000 and 9300.
constexpr NumberToId kMInfos[] = {{0, 9400}, {3, 9403},  {4, 9404},  {5, 9405},
                                  {6, 9406}, {17, 9417}, {30, 9430}, {99, 9499}};
constexpr NumberToId kKindTitles[] = {{OP_EXPRESSION, 9210}, {OP_FOR, 9207},  {OP_IF, 9203},   {OP_CALL, 9206},
                                      {OP_RETURN, 9209},     {OP_JUMP, 9205}, {OP_LOOP, 9026}, {OP_BREAK, 9211},
                                      {OP_LABEL, 9212},      {OP_ERROR, 9213}};
constexpr NumberToId kKindInfos[] = {{OP_EXPRESSION, 9510}, {OP_FOR, 9507},  {OP_IF, 9503},   {OP_CALL, 9506},
                                     {OP_RETURN, 9509},     {OP_JUMP, 9505}, {OP_LOOP, 9326}, {OP_BREAK, 9511},
                                     {OP_LABEL, 9512},      {OP_ERROR, 9513}};

using TextTable = std::unordered_map<int, std::string>;

struct ExtFuncInfo {
    std::string info;
    std::string toolTip;
    std::string format;
};

struct LibraryFuncInfo {
    std::string name;  // the extension in upper case
    std::unordered_map<int32_t, ExtFuncInfo> gMap;
    std::unordered_map<int32_t, ExtFuncInfo> lMap;
};

// The process-wide tables: loaded and scanned on the thread that opens the panel's documents or
// updates the library, read by every worker and the simulator at the same time. A table is built
// aside and published under the lock, and never changed after; the one it replaces is kept, so a
// text handed out earlier stays valid while a run still shows it (text tables for the life of the
// process, libraries until FreeLibraryInfo).
struct SharedTables {
    // Guards the pointers and the vectors, not the texts: a published table is constant, so its
    // strings are read after the lock is released.
    std::shared_mutex lock;
    // Points into a table owned by textTables; null until the first load.
    const TextTable* texts = nullptr;                               // the current text table
    std::vector<std::unique_ptr<const TextTable>> textTables;       // every one loaded
    std::vector<std::unique_ptr<const LibraryFuncInfo>> libraries;  // one per extension
    std::vector<std::unique_ptr<const LibraryFuncInfo>> retired;    // replaced by a rescan
    // Points to an element of libraries; null before the first scan and after FreeLibraryInfo.
    const LibraryFuncInfo* current = nullptr;                       // the library of the last scan
};

SharedTables& Tables()
{
    // Built on first use, and the language makes that first use thread-safe, so no start-up order
    // is needed.
    static SharedTables tables;
    return tables;
}

const CFastSearchA g_infoMarker("$$Info:");
const CFastSearchA g_toolTipMarker("$$ToolTip:");
const CFastSearchA g_formatMarker("$$Format:");

// The pointer outlives the lock, which works only because published tables are never changed or
// freed. Id 0, Lookup's answer for a miss, takes the same search, so the texts file must not
// define a text with id 0.
const char* TextOrNull(int id)
{
    SharedTables& tables = Tables();
    std::shared_lock lock(tables.lock);
    if (!tables.texts)
        return nullptr;
    auto found = tables.texts->find(id);
    return found == tables.texts->end() ? nullptr : found->second.c_str();
}

// The current library's G or L subprogram of that number; null when there is none.
const ExtFuncInfo* Subprogram(bool lSubprogram, int number)
{
    SharedTables& tables = Tables();
    std::shared_lock lock(tables.lock);
    if (!tables.current)
        return nullptr;
    // The number alone is the key within a map, so G100 and L100 can exist side by side.
    const auto& map = lSubprogram ? tables.current->lMap : tables.current->gMap;
    auto found = map.find(number);
    return found == map.end() ? nullptr : &found->second;
}

// Replaces null by the empty text, which BlockText relies on when it appends the title to a
// std::string.
const char* Title(int id)
{
    const char* text = TextOrNull(id);
    return text ? text : "";
}

template <size_t N>
int Lookup(const NumberToId (&table)[N], int number)
{
    for (const NumberToId& entry : table)
        if (entry.number == number)
            return entry.id;
    return 0;
}

template <size_t N>
bool Contains(const int (&numbers)[N], int number)
{
    for (int n : numbers)
        if (n == number)
            return true;
    return false;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
void CutUtf8(std::string& text, size_t limit)
{
    // When the first byte to be dropped continues a character, the cut moves back to that
    // character's lead byte and drops it too. With limit 127 and a two-byte character at bytes 126
    // and 127, the text ends up 126 bytes long.
    if (text.size() <= limit)
        return;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

// A backslash before anything but n is kept as written. The backslash itself has no escape, so a
// literal backslash followed by n cannot be expressed.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The text behind a marker: blanks skipped, up to the first control character other than a tab,
// at most 2047 bytes; "\n" becomes a line break. A marker at the very first byte is not taken.
std::string MarkerText(const CFastSearchA& marker, const char* text, int32_t length)
{
    const int32_t offset = marker.Find(text, length);
    if (offset <= 0)
        return {};
    const char* p = text + offset + std::strlen(marker.Pattern());
    const char* end = text + length;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    std::string value;
    // The cast matters where char is signed: bytes of 128 and above, as in UTF-8 letters, would
    // otherwise be negative and end the text early.
    while (p < end && (static_cast<unsigned char>(*p) >= 32 || *p == '\t') && value.size() < kMaxMarkerText)
        value += *p++;
    const size_t first = value.find("\\n");
    if (first != std::string::npos && first >= 1)
        value = Unescape(value);
    return value;
}

// The number after a file name's first character, read like the C library's atoi.
int32_t FileNumber(const std::string& name)
{
    // For "L105.kp" the L is skipped and reading stops at the dot, giving 105. An empty name, or
    // one without digits there, gives 0.
    const char* p = name.c_str() + (name.empty() ? 0 : 1);
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t value = 0;
    // Leaving the loop as soon as the value passes INT32_MAX keeps the 64-bit value from
    // overflowing on a long digit run; the result is then held at INT32_MAX.
    while (*p >= '0' && *p <= '9' && value <= INT32_MAX)
        value = value * 10 + (*p++ - '0');
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

bool LoadPanelMessages(const fs::path& textsFile)
{
    // Filled without the lock, so readers keep using the former table during the load. A file that
    // cannot be opened still publishes its empty table.
    auto texts = std::make_unique<TextTable>();
    std::ifstream in(textsFile, std::ios::binary);
    const bool opened = in.is_open();
    std::string line;
    while (std::getline(in, line)) {
        // The stream is binary, so the carriage return of a CRLF line end is still there and would
        // become part of the text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos)
            continue;
        const int id = std::atoi(line.substr(0, tab).c_str());
        // Unescaped before the cut, so a line break counts as one byte of the limit. If an id
        // occurs twice, the later line wins.
        std::string text = Unescape(line.substr(tab + 1));
        // Titles hold 127 characters; information texts are kept whole.
        if (id < 9300)
            CutUtf8(text, kMaxTitle);
        (*texts)[id] = std::move(text);
    }
    SharedTables& tables = Tables();
    std::unique_lock lock(tables.lock);
    // Taken before the move below, which hands over ownership and leaves texts null; the table
    // itself stays at its address.
    tables.texts = texts.get();
    tables.textTables.push_back(std::move(texts));
    return opened;
}

const char* StraightMoveTitle(int number)
{
    return Title(Lookup(kStraightMoveTitles, number));
}
const char* ArcTitle(int number)
{
    return Title(Lookup(kArcTitles, number));
}
const char* GFunctionTitle(int number)
{
    // The list has to be asked first, because a bare sum would run into other texts: 103 would
    // give 9103, the title of M3, and 201 the L format text 9201.
    return Title(Contains(kGTitleNumbers, number) ? 9000 + number : 0);
}
const char* MFunctionTitle(int number)
{
    return Title(Lookup(kMTitles, number));
}
const char* InstructionKindTitle(int kind)
{
    return Title(Lookup(kKindTitles, kind));
}

// Unlike the titles, a missing text stays null here, so callers can tell "no information" from an
// empty text.
const char* MFunctionInfo(int number)
{
    return TextOrNull(Lookup(kMInfos, number));
}
const char* InstructionKindInfo(int kind)
{
    return TextOrNull(Lookup(kKindInfos, kind));
}

const char* GFunctionInfo(int number)
{
    // Built-in numbers win over a library subprogram of the same number. A built-in number whose
    // text is not loaded gives null, while an unknown number gives the empty text.
    if (Contains(kGInfoNumbers, number))
        return TextOrNull(9300 + number);
    const ExtFuncInfo* own = Subprogram(false, number);
    return own ? own->toolTip.c_str() : "";
}

const char* LSubprogramInfo(int number)
{
    const ExtFuncInfo* own = Subprogram(true, number);
    return own ? own->info.c_str() : "";
}

const char* InstructionToolTip(const OPCODE& record)
{
    switch (record.m_kind) {
    case OP_END:
        return MFunctionInfo(30);
    case OP_G_BLOCK:
        // With G given as an expression the main number is not used as a G number: it is looked up
        // as an M function, unless M is an expression as well.
        if (record.m_block.m_letters['G' - 'A'].m_kind == LETTER_EXPRESSION)
            return record.m_block.m_letters['M' - 'A'].m_kind == LETTER_EXPRESSION
                       ? nullptr
                       : MFunctionInfo(record.m_block.m_mainNumber);
        return GFunctionInfo(record.m_block.m_mainNumber);
    case OP_M_BLOCK:
        if (record.m_block.m_letters['M' - 'A'].m_kind == LETTER_EXPRESSION)
            return nullptr;
        return MFunctionInfo(record.m_block.m_mainNumber);
    case OP_STORE_XYZ:
        return record.m_index != -1 ? LSubprogramInfo(record.m_index) : nullptr;
    case OP_EXPRESSION:
    case OP_FOR:
    case OP_IF:
    case OP_CALL:
    case OP_RETURN:
    case OP_JUMP:
    case OP_LOOP:
    case OP_BREAK:
    // Comments, like OP_PRINT records, have no entry in kKindInfos, so the lookup ends at id 0 and
    // gives no tip.
    case OP_COMMENT:
    case OP_LABEL:
    case OP_ERROR:
    case OP_PRINT:
        return InstructionKindInfo(record.m_kind);
    default:
        return nullptr;
    }
}

int32_t ScanProgramInfo(const std::string& folder, const std::string& extension, CVirtualScriptApp* host)
{
    std::string upper = extension;
    for (char& c : upper)
        c = platform::AsciiUpper(c);
    // The extension is matched without regard to case, so a second scan of ".kp" refills (a copy
    // of) the library made by the first instead of adding another.
    SharedTables& tables = Tables();
    // The copy is filled while readers go on using the published library. Entries whose files have
    // since disappeared stay in it. Scans must not overlap: each would start from the same copy
    // and the later one would drop the other's additions.
    auto library = std::make_unique<LibraryFuncInfo>();
    {
        std::shared_lock lock(tables.lock);
        for (const auto& known : tables.libraries)
            if (platform::EqualsNoCase(known->name, extension))
                *library = *known;
    }
    if (library->name.empty()) {
        library->name = upper;
        library->gMap.reserve(257);
        library->lMap.reserve(257);
    }

    const std::string base = platform::WithSlashes(folder);
    std::error_code ec;
    bool matched = false;
    // With the error code a missing or unreadable folder ends the loop instead of throwing, and
    // the result is then -1 if nothing had matched.
    for (fs::directory_iterator it(base.empty() ? "." : base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The size test comes first because the subtraction below would wrap around for a name
        // shorter than the extension.
        if (name.size() < extension.size() ||
            !platform::EqualsNoCase(std::string_view(name).substr(name.size() - extension.size()), extension))
            continue;
        // Set before the file is read, so a matching file that cannot be read, or a scan without a
        // host, still counts as a match.
        matched = true;
        if (!host)
            continue;
        int length = 0;
        std::unique_ptr<char[]> text;
        try {
            text = host->GetFileText(it->path().string(), &length, nullptr);
        } catch (const std::exception&) {
            // One unreadable file does not end the scan; an entry copied from the earlier library
            // stays for its number.
            continue;
        }
        if (!text || length <= 0)
            continue;
        ExtFuncInfo info{MarkerText(g_infoMarker, text.get(), length), MarkerText(g_toolTipMarker, text.get(), length),
                         MarkerText(g_formatMarker, text.get(), length)};
        // Only a first letter L, in either case, selects the L map: "l105.kp" becomes L 105, while
        // any other first letter lands in the G map.
        auto& map = platform::AsciiUpper(name[0]) == 'L' ? library->lMap : library->gMap;
        map[FileNumber(name)] = std::move(info);
    }

    std::unique_lock lock(tables.lock);
    // Set before library is moved from, since get() would give null afterwards. The library
    // becomes current even when no file matched.
    tables.current = library.get();
    bool replaced = false;
    for (auto& known : tables.libraries) {
        if (!platform::EqualsNoCase(known->name, extension))
            continue;
        // The replaced library is kept alive because Subprogram has handed out pointers into it
        // without holding the lock any longer.
        tables.retired.push_back(std::move(known));
        known = std::move(library);
        replaced = true;
        break;
    }
    if (!replaced)
        tables.libraries.push_back(std::move(library));
    return matched ? 0 : -1;
}

void FreeLibraryInfo()
{
    SharedTables& tables = Tables();
    // The lock only keeps new lookups out; it does not protect a caller still holding a pointer
    // from Subprogram. The text tables, and so the titles, are not touched.
    std::unique_lock lock(tables.lock);
    tables.current = nullptr;
    tables.libraries.clear();
    tables.libraries.shrink_to_fit();
    tables.retired.clear();
    tables.retired.shrink_to_fit();
}

// Builds one entry of the chain. With the L format "L%i" and a subprogram 105 whose info is
// "Drilling" the entry is "Drilling (L105): "; without a scanned subprogram it is "L105: ".
void COpcodeToInfo::PushCall(int letter, int number)
{
    std::string entry;
    const ExtFuncInfo* own = Subprogram(letter == 'L', number);
    if (own)
        entry = own->info + " (";
    const char* format = TextOrNull(letter == 'L' ? kFormatL : kFormatG);
    std::string name = format ? format : (letter == 'L' ? "L%i" : "G%i");
    // Replaced by hand rather than through printf, so any other percent sign in the loaded format
    // stays plain text. A format without "%i" shows no number.
    const size_t at = name.find("%i");
    if (at != std::string::npos)
        name.replace(at, 2, std::to_string(number));
    entry += name;
    if (own)
        entry += ")";
    entry += ": ";
    m_callChain.push_back(std::move(entry));
    RebuildChain();
}

void COpcodeToInfo::PopCall()
{
    // A return without a matching call is ignored.
    if (m_callChain.empty())
        return;
    m_callChain.pop_back();
    RebuildChain();
}

void COpcodeToInfo::Reset()
{
    m_callChain.clear();
    m_chainText.clear();
}

// Joined anew from the full entries each time: the chain text may have been cut to 255 bytes, so
// removing the last entry from its end could not bring back what was lost.
void COpcodeToInfo::RebuildChain()
{
    m_chainText.clear();
    for (const std::string& entry : m_callChain)
        m_chainText += entry;
    CutUtf8(m_chainText, kChainTextSize - 1);
}

const char* COpcodeToInfo::BlockText(const char* title)
{
    if (!m_blockTextsOn) {
        m_blockText.clear();
        return m_blockText.c_str();
    }
    // The chain has at most 255 bytes and a title at most 127, 382 together, so the limit of 383
    // leaves both whole.
    m_blockText = m_chainText + title;
    CutUtf8(m_blockText, kBlockTextSize - 1);
    return m_blockText.c_str();
}

const char* COpcodeToInfo::LineText(int number)
{
    return BlockText(StraightMoveTitle(number));
}
const char* COpcodeToInfo::ArcText(int number)
{
    return BlockText(ArcTitle(number));
}
const char* COpcodeToInfo::GText(int number)
{
    return BlockText(GFunctionTitle(number));
}
const char* COpcodeToInfo::MText(int number)
{
    return BlockText(MFunctionTitle(number));
}
const char* COpcodeToInfo::KindText(int kind)
{
    return BlockText(InstructionKindTitle(kind));
}
