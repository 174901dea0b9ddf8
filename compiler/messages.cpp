// Texts of the compiler's messages, indexed by id.
#include "compiler/messages.h"

#include "core/script/script_messages.h"

#include <iterator>

namespace zelvo::compiler {
namespace {

// Id of the first entry in kTexts. Texts are found by position alone, so an entry put in or taken
// out shifts the text of each id after it; an unused id must keep its place with an empty string,
// as 3019 does at index 18.
constexpr int kFirstId = 3001;

// Entry i holds message kFirstId + i; 3019 has no text.
constexpr const char* kTexts[] = {
    "Chybí klíčové slovo END pro %s",
    "Neplatné návěští",
    "Řádek N %i nenalezen",
    "Návěští %s nenalezeno",
    "Chybná syntaxe podmínky IF. Musí následovat THEN, CONTINUE, BREAK nebo RETURN",
    "IF ... CONTINUE musí být v cyklu FOR nebo WHILE",
    "IF ... BREAK musí být v cyklu FOR nebo WHILE",
    "Musí následovat přiřazení hodnoty parametru, např. P01=10",
    "Není parametr, musí být P00, P01, ..., P99",
    "Chybí přiřazovací operátor =",
    "Chybně umístěné ELSE, musí být v bloku s IF ... THEN ... ELSE ... END",
    "ELSE bez IF, musí být v bloku IF ... THEN ... ELSE ... END",
    "END bez IF, FOR nebo WHILE",
    ("Neznámá direktiva preprocesoru #%s\nPreprocesor se aktivuje textem $$UseCPP v komentáři na "
     "prvním řádku."),
    "Po adrese N musí následovat číslo",
    "Příliš mnoho vnoření FOR, WHILE nebo IF ( > 1000 )",
    "Očekáváno klíčové slovo %s, nalezeno %s",
    "%s(%i): Neznámý text %s",
    "",
    "Neznámý text v G funkci nebo syntaktická chyba:\n%s",
    "Neznámý text v M funkci nebo syntaktická chyba:\n%s",
    "Neznámý text v L funkci nebo syntaktická chyba:\n%s",
    "Neznámý externí podprogram L%i",
    "Kompilace zrušena uživatelem.",
    "Probíhá kompilace souboru %s, řádek %i (ESC: zastavit)",
    "Debug: Dump binary %i%%... (ESC to cancel)",
    "Probíhá uvolňování paměti %i%%, prosím čekejte...",
    "Příliš mnoho řádků programu (max 1 000 0000).",
    "Syntaktická chyba ve výměně nástroje T:\n%s",
    "Upozornění: nedostatek fyzické paměti.\nVolná paměť: %u kB\nPožadováno:  %u kB",
    "Probíhá alokace %i kB paměti...",
    "Probíhá počáteční kontrola textu...",
    "Knihovní podprogram %s volá sám sebe",
    "Číslo řádku %s v direktivě #line je mimo rozsah (nejvýše 2147483647)",
    "Řádek N %s je mimo rozsah (nejvýše 2147483647)",
    "Adresy %s nemají ve funkci G%i žádný účinek",
    "Funkce G%i zůstala bez adres: blok končí u další funkce G a adresy %s patří k G%i",
    "Funkce G%i není podporována a nemá žádný účinek",
    "Řídicí znak 0x%02X ukončil text programu, další text souboru se nekompiluje",
    "Upozornění preprocesoru: %s",
    "Soubor %s nelze zapsat: %s.",
    ("%s: číslo adresy nemá exponent a E za ním začíná další adresu, která nemá ve funkci G%i žádný účinek; "
     "velkou hodnotu zadejte parametrem (P1 = 1e12)"),
};

// Ties the table's length to the last id: 3042 - 3001 + 1 = 42 entries. A new last message needs
// both its text and its id here. The check sees the count only, so two texts in swapped places
// would still compile.
static_assert(std::size(kTexts) == kMsgNumberIntoE - kFirstId + 1);

}  // namespace

// Returns a template, not a finished text: the arguments a caller formats it with must match its
// placeholders in number, type and order, for example two strings for kMsgExpectedKeyword and one
// int for kMsgUnservedG.
const char* MessageText(int id)
{
    // The preprocessor's message belongs to the script core's table.
    if (id == kMsgPreprocessorError)
        return ScriptMessageText(id);
    // With 42 entries the accepted ids run from 3001 to 3042. Others get an empty text rather than
    // null, so the result can be used as a string without a check.
    if (id < kFirstId || id >= kFirstId + static_cast<int>(std::size(kTexts)))
        return "";
    // Id 3001 reads index 0 and 3042 reads index 41, the last one.
    return kTexts[id - kFirstId];
}

}  // namespace zelvo::compiler
