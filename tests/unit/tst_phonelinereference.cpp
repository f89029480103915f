// PhoneLine compared with Google's libphonenumber over a large seeded table of written numbers.
// The library is the independent judge of what a text says, trunk and carrier codes included;
// the shop's own rules (a number without area code is the shop's area, both forms of a mobile
// are one line, bare digits that are no Brazilian line are another country's, an extension after
// a hyphen) are added here on top of its answers. Where the library has no notion at all of a
// form, Portuguese extension labels and two numbers in one field, the generator's own split of
// the text stands: the number before the label, each number apart. Nothing here shares code with
// PhoneLine: its public API only gives the answer under test.

#include "common/phoneline.h"

#include <phonenumbers/phonenumberutil.h>

#include <gtest/gtest.h>

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;
using Kind = PhoneLine::Kind;

const std::string kShopArea = "17";
const std::string kBrazil = "55";

PhoneNumberUtil &library()
{
    return *PhoneNumberUtil::GetInstance();
}

// ---- The library's answers -----------------------------------------------------------------

std::string e164Digits(const PhoneNumber &number)
{
    std::string text;
    library().Format(number, PhoneNumberUtil::E164, &text);
    return text.substr(1);
}

// A line somebody can be: any valid number of another country; in Brazil only fixed lines and
// mobiles, since service numbers (0800, 4004) have no area code and local number.
bool isLine(const PhoneNumber &number)
{
    if (!library().IsValidNumber(number))
        return false;
    if (number.country_code() != 55)
        return true;
    const auto type = library().GetNumberType(number);
    return type == PhoneNumberUtil::FIXED_LINE || type == PhoneNumberUtil::MOBILE ||
           type == PhoneNumberUtil::FIXED_LINE_OR_MOBILE;
}

bool isLine(const std::string &internationalText)
{
    PhoneNumber number;
    return library().Parse(internationalText, "ZZ", &number) == PhoneNumberUtil::NO_PARSING_ERROR &&
           isLine(number);
}

// An area code exists when the library takes mobiles in it: every Brazilian area has them, and
// a handful of tries cannot all fall into unassigned ranges. The library must keep the digits
// as they are: it drops a leading 0 as a trunk code.
bool libraryKnowsArea(const std::string &area)
{
    for (const char *local : {"981234567", "991234567", "971234567", "961234567"}) {
        PhoneNumber number;
        std::string national;
        if (library().Parse("+55" + area + local, "ZZ", &number) !=
            PhoneNumberUtil::NO_PARSING_ERROR)
            continue;
        library().GetNationalSignificantNumber(number, &national);
        if (national == area + local &&
            library().GetNumberType(number) == PhoneNumberUtil::MOBILE &&
            library().IsValidNumber(number))
            return true;
    }
    return false;
}

// ---- The expected reading: the library plus the shop's rules -------------------------------

// Why the expected line is not simply the library's reading of the text. Each is a place where
// the shop knowingly reads more than the library does; PhoneLine may differ from the library
// there and nowhere else.
enum Rule : unsigned {
    // Staff type numbers of the shop's own area without its code; the library sees no line.
    kInShopArea = 1,
    // Mobiles gained their leading 9 in 2012-2016 and old rows still hold the 8-digit form,
    // which the library rejects, or takes for a radio number of a network closed since.
    kOldMobile = 2,
    // ERP rows hold foreign numbers without "+"; the library, told the number is Brazilian,
    // sees an invalid one. Only where it is no Brazilian line.
    kBareInternational = 4,
    // "ramal", "r.": the library knows English and Spanish labels only and glues the digits.
    kPortugueseExtension = 8,
    // "3222-1100-21": the library glues the trailing group into the number.
    kHyphenExtension = 16,
    // The library reads one number per text; each is asked apart.
    kTwoLines = 32,
    // "(21) 98123-4567 / 3222-1100": the second number is written in the first one's area.
    kAreaBefore = 64,
    // The library drops a leading 90 as the collect-call prefix, which no stored number
    // carries: bare digits starting 90 are Turkey's.
    kTurkey = 128,
};

const std::array<std::pair<unsigned, const char *>, 8> kRuleNames{{
    {kInShopArea, "number without area code is the shop's area"},
    {kOldMobile, "8-digit mobile is the 9-digit line"},
    {kBareInternational, "bare digits that are no Brazilian line are another country's"},
    {kPortugueseExtension, "Portuguese extension label"},
    {kHyphenExtension, "extension after a hyphen"},
    {kTwoLines, "two numbers in one field"},
    {kAreaBefore, "number without area code takes the area before it"},
    {kTurkey, "bare digits starting 90 are Turkey's, not a collect call"},
}};

std::string ruleNames(unsigned rules)
{
    std::string names;
    for (const auto &[rule, name] : kRuleNames) {
        if (rules & rule)
            names += (names.empty() ? "" : " + ") + std::string(name);
    }
    return names;
}

struct Expected
{
    Kind kind = Kind::Unknown; // Unknown: no line
    std::string digits;        // the international number
    unsigned rules = 0;

    bool sameAs(const Expected &other) const
    {
        return kind == other.kind && digits == other.digits;
    }
};

std::string describe(const Expected &line)
{
    switch (line.kind) {
    case Kind::Unknown:
        return "no line";
    case Kind::LocalOnly:
        return "+" + line.digits + " (written without area code)";
    case Kind::Brazilian:
    case Kind::Foreign:
        break;
    }
    return "+" + line.digits;
}

Expected brazilianLine(const std::string &national, unsigned rules)
{
    if (!isLine("+55" + national))
        return {};
    return {rules & kInShopArea ? Kind::LocalOnly : Kind::Brazilian, kBrazil + national, rules};
}

Expected foreignLine(const std::string &international, unsigned rules)
{
    PhoneNumber number;
    if (library().Parse(international, "ZZ", &number) != PhoneNumberUtil::NO_PARSING_ERROR ||
        !isLine(number) || number.country_code() == 55)
        return {};
    return {Kind::Foreign, e164Digits(number), rules};
}

// The library's reading of one written number, completed by the shop's rules.
Expected expectedLine(const std::string &text)
{
    PhoneNumber number;
    if (library().ParseAndKeepRawInput(text, "BR", &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        return {};
    const bool noCountryWritten = number.country_code_source() == PhoneNumber::FROM_DEFAULT_COUNTRY;
    std::string national;
    library().GetNationalSignificantNumber(number, &national);
    std::string digits = text;
    library().NormalizeDigitsOnly(&digits);
    if (noCountryWritten && digits.starts_with("90") && digits.substr(2) == national) {
        if (Expected line = foreignLine("+" + digits, kTurkey); line.kind != Kind::Unknown)
            return line;
    }
    if (number.country_code() != 55)
        return isLine(number) ? Expected{Kind::Foreign, e164Digits(number), 0} : Expected{};
    unsigned rules = 0;
    // Only a number written as its bare local digits: after a trunk 0 an area code is due.
    const bool localOnly = digits == national + number.extension();
    if (noCountryWritten && localOnly && (national.size() == 8 || national.size() == 9)) {
        national = kShopArea + national;
        rules |= kInShopArea;
    }
    if (national.size() == 10 && national[2] >= '6') {
        if (Expected line =
                brazilianLine(national.substr(0, 2) + '9' + national.substr(2), rules | kOldMobile);
            line.kind != Kind::Unknown)
            return line;
    }
    if (Expected line = brazilianLine(national, rules); line.kind != Kind::Unknown)
        return line;
    return noCountryWritten ? foreignLine("+" + national, kBareInternational) : Expected{};
}

std::string allDigits(const std::string &text)
{
    std::string digits;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    return digits;
}

// A text ending in "-" and one to four digits, split there: "3222-1100-21".
std::optional<std::pair<std::string, std::string>> hyphenTail(const std::string &text)
{
    const std::string trimmed = text.substr(0, text.find_last_not_of(' ') + 1);
    const std::size_t hyphen = trimmed.rfind('-');
    if (hyphen == std::string::npos)
        return std::nullopt;
    const std::string tail = trimmed.substr(hyphen + 1);
    if (tail.empty() || tail.size() > 4 || allDigits(tail) != tail)
        return std::nullopt;
    return std::pair{trimmed.substr(0, hyphen), tail};
}

// Whether a text ends as a Brazilian local number is written, four or five digits, a sign and
// four digits: "3222-1100", "(17) 98123 4567".
bool endsAsLocalNumber(const std::string &text)
{
    const auto run = [&text](std::size_t end) {
        std::size_t start = end;
        while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
            --start;
        return start;
    };
    const std::size_t last = run(text.size());
    if (text.size() - last != 4 || last == 0 ||
        std::string(" -.").find(text[last - 1]) == std::string::npos)
        return false;
    const std::size_t first = run(last - 1);
    return last - 1 - first == 4 || last - 1 - first == 5;
}

// The readings of a number that ends in a hyphen and a few digits: the whole, and what precedes
// them.
struct HyphenReadings
{
    Expected whole;
    Expected before;
    bool both = false;     // both are lines, not the same
    bool canBeExt = false; // what precedes the hyphen is a Brazilian line written as one
    std::string tail;
};

HyphenReadings hyphenReadings(const std::string &text, const std::string &ascii)
{
    HyphenReadings r;
    r.whole = expectedLine(text);
    const auto tail = hyphenTail(ascii);
    if (!tail)
        return r;
    r.tail = tail->second;
    r.before = expectedLine(tail->first);
    r.canBeExt = r.before.kind == Kind::Brazilian || r.before.kind == Kind::LocalOnly;
    r.both = r.canBeExt && r.whole.kind != Kind::Unknown && !r.whole.sameAs(r.before);
    if (r.both && !endsAsLocalNumber(tail->first))
        r.canBeExt = false;
    return r;
}

// How the shop reads one number. The library glues an extension after a hyphen to the number;
// the shop takes it for an extension where the rest is a Brazilian line and the whole is none
// ("(17) 3222-1100-21"), or where the whole is one only by a last group no local number ends
// with ("3222-1100-21", not (32) 2211-0021). The hyphen is looked for in `ascii`, the text in
// ASCII digits and signs. None where both readings are lines somebody could have meant
// ("5517-3222-1100": +55 17 3222-1100, or 5517-3222 with extension 1100): the shop's rules do
// not settle it, so no case is written so.
std::optional<Expected> expectedNumber(const std::string &text, const std::string &ascii)
{
    HyphenReadings r = hyphenReadings(text, ascii);
    if (!r.canBeExt)
        return r.whole;
    if (r.both && (r.whole.kind != Kind::Brazilian || r.tail.size() == 4))
        return std::nullopt;
    r.before.rules |= kHyphenExtension;
    return r.before;
}

// ---- Subscribers and the ways their numbers are written ------------------------------------

class Dice
{
public:
    explicit Dice(std::uint32_t seed)
        : m_engine(seed)
    {}
    // Plain modulo rather than a distribution: the same cases from every standard library.
    std::size_t below(std::size_t n) { return m_engine() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }
    char digit(char from = '0', char to = '9')
    {
        return static_cast<char>(from + static_cast<char>(below(to - from + 1)));
    }
    template <typename T>
    const T &pick(const std::vector<T> &items)
    {
        return items.at(below(items.size()));
    }

private:
    std::mt19937 m_engine;
};

struct Subscriber
{
    std::string digits; // the international number
    // A Brazilian line's parts; a foreign line's country code and national number.
    std::string area;
    std::string local;
    std::string countryCode;
    std::string national;
    std::string region;

    bool brazilian() const { return countryCode == kBrazil; }
    // A mobile whose 8-digit form is still written: 9 then 6-9.
    bool hasOldForm() const { return brazilian() && local.size() == 9 && local[1] >= '6'; }
};

const std::vector<std::string> &brazilianAreas()
{
    static const std::vector<std::string> areas = [] {
        std::vector<std::string> known;
        for (int n = 11; n <= 99; ++n) {
            if (libraryKnowsArea(std::to_string(n)))
                known.push_back(std::to_string(n));
        }
        return known;
    }();
    return areas;
}

Subscriber brazilian(Dice &dice, const std::string &area)
{
    for (;;) {
        std::string local;
        if (dice.chance(65)) {
            // Most mobiles still have an 8-digit form; a few newer ranges never had one.
            local = std::string("9") + (dice.chance(85) ? dice.digit('6') : dice.digit('1', '5'));
            for (int i = 0; i < 7; ++i)
                local += dice.digit();
        } else {
            local = std::string(1, dice.digit('2', '5'));
            for (int i = 0; i < 7; ++i)
                local += dice.digit();
        }
        if (isLine("+55" + area + local))
            return {kBrazil + area + local, area, local, kBrazil, area + local, "BR"};
    }
}

Subscriber brazilian(Dice &dice)
{
    return brazilian(dice, dice.pick(brazilianAreas()));
}

// Countries whose customers a Brazilian shop meets, and ones whose numbers without "+" have the
// length of a Brazilian area code and number.
const std::vector<std::string> kRegions = {
    "US", "CA", "GB", "DE", "FR", "IT", "ES", "PT", "AR", "CL", "UY", "PY", "BO", "PE",
    "CO", "VE", "MX", "HU", "SR", "CV", "NO", "SG", "AO", "MZ", "JP", "CN", "IN", "AU",
    "NZ", "ZA", "CH", "NL", "BE", "SE", "DK", "FI", "IE", "IL", "RU", "KR", "HK", "PL",
    "AT", "GR", "TR", "GY", "EC", "CR", "DO", "MA", "NG", "EG", "AE", "PH", "TH", "ID"};

// A valid number of a random country of the list: the library's example with digits after a
// random point drawn anew until the library takes it for that country again, so that every
// range of the country turns up, not only the example's.
Subscriber foreign(Dice &dice, std::size_t shortest = 8)
{
    for (;;) {
        const std::string &region = dice.pick(kRegions);
        const auto type = dice.chance(60) ? PhoneNumberUtil::MOBILE : PhoneNumberUtil::FIXED_LINE;
        PhoneNumber example;
        if (!library().GetExampleNumberForType(region, type, &example))
            continue;
        std::string national;
        library().GetNationalSignificantNumber(example, &national);
        const std::string code = std::to_string(example.country_code());
        const std::size_t length = code.size() + national.size();
        if (national.size() < 5 || length < shortest || length > 15)
            continue;
        for (int attempt = 0; attempt < 40; ++attempt) {
            std::string drawn = national;
            const std::size_t kept = attempt < 30 ? dice.below(national.size() - 3) : 2;
            for (std::size_t i = kept; i < drawn.size(); ++i)
                drawn[i] = dice.digit();
            PhoneNumber number;
            std::string drawnRegion;
            if (library().Parse("+" + code + drawn, "ZZ", &number) !=
                    PhoneNumberUtil::NO_PARSING_ERROR ||
                !isLine(number))
                continue;
            library().GetRegionCodeForNumber(number, &drawnRegion);
            std::string valid;
            library().GetNationalSignificantNumber(number, &valid);
            if (drawnRegion == region && valid == drawn)
                return {code + drawn, {}, {}, code, drawn, region};
        }
    }
}

// A number as somebody wrote it: the text, its shape with the digits left out (for the failure
// messages) and the broader form misreadings are counted by.
struct Written
{
    std::string text;
    std::string shape;
    std::string form;
    bool withArea = true;
};

// A local number as staff type it; `old` drops the 9 of a mobile.
std::string writtenLocal(Dice &dice, const Subscriber &line, bool old, std::string *shape)
{
    const std::string local = old ? line.local.substr(1) : line.local;
    const std::string head = local.substr(0, local.size() - 4);
    const std::string tail = local.substr(local.size() - 4);
    static const std::vector<std::string> separators = {"", " ", ".", "-", "-"};
    const std::string &separator = dice.pick(separators);
    *shape += "NNNN" + separator + "NNNN";
    return head + separator + tail;
}

// One number of a Brazilian subscriber in a plain form: without area code (only when the line
// is in `impliedArea`), with it, after a trunk 0, after the country code.
Written plainBrazilian(Dice &dice, const Subscriber &line,
                       const std::string &impliedArea = kShopArea)
{
    Written w;
    const bool old = line.hasOldForm() && dice.chance(30);
    w.withArea = line.area != impliedArea || dice.chance(60);
    if (w.withArea) {
        static const std::vector<std::string> countries = {"", "", "+55 ", "+55", "55", "55 "};
        static const std::vector<std::pair<std::string, std::string>> areas = {
            {"(", ") "}, {"(", ")"}, {"", " "},    {"", "-"},
            {"", ""},    {"", "."},  {"(0", ") "}, {"0", " "},
        };
        const std::string &country = dice.pick(countries);
        // A trunk 0 after the country code is dialling of its own (see the carrier codes), and
        // "55(AA)" nobody writes.
        const auto isAllowed = [&country](const std::string &before) {
            return country.empty() ||
                   (before.find('0') == std::string::npos && (country != "55" || before.empty()));
        };
        std::pair<std::string, std::string> area;
        do
            area = dice.pick(areas);
        while (!isAllowed(area.first));
        w.text = country + area.first + line.area + area.second;
        w.shape = country + area.first + "AA" + area.second;
        w.form = (country.empty()            ? ""
                  : country.starts_with('+') ? "+55 "
                                             : "55 ") +
                 (area.first.find('0') != std::string::npos ? std::string("0AA") : "AA");
    } else {
        w.form = "without area code";
    }
    w.text += writtenLocal(dice, line, old, &w.shape);
    if (old) {
        w.shape += " (8-digit mobile)";
        w.form += ", 8-digit mobile";
    }
    return w;
}

// A foreign number with "+" (or `plus`) in any grouping.
Written plainForeign(Dice &dice, const Subscriber &line, const std::string &plus = "+")
{
    Written w;
    PhoneNumber number;
    library().Parse("+" + line.digits, "ZZ", &number);
    switch (dice.below(4)) {
    case 0:
        library().Format(number, PhoneNumberUtil::INTERNATIONAL, &w.text);
        w.text = plus + w.text.substr(1);
        w.shape = w.form = "+CC as the library groups it";
        return w;
    case 1:
        w.text = plus + line.digits;
        w.shape = w.form = "+CCNNNN";
        return w;
    default:
        break;
    }
    // The country code apart, the national number cut anywhere.
    static const std::vector<std::string> separators = {" ", "-", ".", " - "};
    const std::string &separator = dice.pick(separators);
    w.text = plus + line.countryCode + (dice.chance(50) ? " " : separator);
    w.shape = "+CC N" + separator + "N";
    w.form = "+CC N" + separator + "N";
    const bool parenthesised = dice.chance(20) && line.national.size() > 6;
    if (parenthesised) {
        w.shape += " with (N)";
        w.form += " with (N)";
    }
    for (std::size_t at = 0; at < line.national.size();) {
        const std::size_t size = std::min(line.national.size() - at, 2 + dice.below(3));
        const std::string group = line.national.substr(at, size);
        if (at == 0 && parenthesised)
            w.text += "(" + group + ") ";
        else
            w.text += (at == 0 ? "" : separator) + group;
        at += size;
    }
    return w;
}

// ---- The table of cases --------------------------------------------------------------------

enum class Group {
    PlainNumbers,
    GluedExtensions,
    TwoNumbersInOneField,
    CarrierAndTrunkCodes,
    UnicodeDigits,
    BareForeignNumbers,
    ForeignNumbersWithPlus,
};

const char *nameOf(Group group)
{
    switch (group) {
    case Group::PlainNumbers:
        return "PlainNumbers";
    case Group::GluedExtensions:
        return "GluedExtensions";
    case Group::TwoNumbersInOneField:
        return "TwoNumbersInOneField";
    case Group::CarrierAndTrunkCodes:
        return "CarrierAndTrunkCodes";
    case Group::UnicodeDigits:
        return "UnicodeDigits";
    case Group::BareForeignNumbers:
        return "BareForeignNumbers";
    case Group::ForeignNumbersWithPlus:
        return "ForeignNumbersWithPlus";
    }
    return "?";
}

struct Number
{
    std::string readAs; // the text the library is asked
    std::string ascii;  // the same in ASCII digits and signs
    std::string truth;  // the generated line's international number
};

struct Case
{
    Written written;
    std::vector<Number> numbers;
    // A rule under which `numbers` stands where the library reads the whole text otherwise.
    unsigned fallback = 0;
    // Another subscriber whose line the text must not be taken for.
    std::string decoy;
    // The text may also be read as another line: the shop may name none.
    bool ambiguous = false;
};

Case oneNumber(Written written, const std::string &truth)
{
    Case c{std::move(written), {}, 0, {}};
    c.numbers = {{c.written.text, c.written.text, truth}};
    return c;
}

Subscriber brazilianOften(Dice &dice, const std::string &area, unsigned percent)
{
    return dice.chance(percent) ? brazilian(dice, area) : brazilian(dice);
}

Case plainCase(Dice &dice)
{
    const Subscriber line = brazilianOften(dice, kShopArea, 35);
    Written w = plainBrazilian(dice, line);
    if (dice.chance(5)) {
        w.text = "  " + w.text + " ";
        w.shape = "spaces around " + w.shape;
        w.form = "spaces around " + w.form;
    }
    return oneNumber(w, line.digits);
}

Case extensionCase(Dice &dice)
{
    // Labels the library does not know stand for the generated number.
    struct Label
    {
        const char *text;
        unsigned fallback;
    };
    static const std::vector<Label> labels = {
        {" ramal ", kPortugueseExtension},
        {" Ramal ", kPortugueseExtension},
        {" r. ", kPortugueseExtension},
        {" R. ", kPortugueseExtension},
        {" r.", kPortugueseExtension},
        {" ext ", 0},
        {" ext. ", 0},
        {" Ext. ", 0},
        {" x", 0},
        {" x ", 0},
        {"-", 0},
    };
    const Subscriber line = brazilianOften(dice, kShopArea, 40);
    Written number = plainBrazilian(dice, line);
    // An extension does not settle what the number before it leaves open.
    while (!expectedNumber(number.text, number.text))
        number = plainBrazilian(dice, line);
    std::string extension(1, dice.digit('1'));
    for (std::size_t more = dice.below(4); more > 0; --more)
        extension += dice.digit();
    const Label *label = &dice.pick(labels);
    // "32221100-21" is no way to write an extension; "3222-1100-21" is.
    while (std::string(label->text) == "-" && !endsAsLocalNumber(number.text))
        label = &dice.pick(labels);
    Case c = oneNumber({number.text + label->text + extension, number.shape + label->text + "E",
                        "NNNN" + std::string(label->text) + "E" +
                            (number.withArea ? " with area code" : " without area code")},
                       line.digits);
    c.fallback = label->fallback;
    if (label->fallback)
        c.numbers.front().readAs = c.numbers.front().ascii = number.text;
    // Every digit read as one number, which is another subscriber's line: "3222-1100 ramal 21"
    // as (32) 2211-0021.
    const Expected glued = expectedLine(allDigits(c.written.text));
    if (glued.kind != Kind::Unknown && glued.digits != line.digits)
        c.decoy = glued.digits;
    return c;
}

Case twoNumbersCase(Dice &dice)
{
    static const std::vector<std::string> separators = {" / ", "/",    " ; ", "; ",  ", ",
                                                        ",",   " ou ", " e ", " OU "};
    const std::string &separator = dice.pick(separators);
    Case c;
    c.fallback = kTwoLines;
    c.written.form = "\"" + separator + "\"";
    // A customer's second number is mostly of the same area, often written without it.
    const Subscriber first = brazilianOften(dice, kShopArea, 50);
    std::string impliedArea = kShopArea;
    for (int i = 0; i < 2; ++i) {
        Written w;
        std::string truth;
        if (i == 1 && dice.chance(10)) {
            const Subscriber line = foreign(dice);
            w = plainForeign(dice, line);
            truth = line.digits;
            c.written.form += ", then a foreign number";
        } else {
            const Subscriber line =
                i == 0 ? first : brazilian(dice, dice.chance(70) ? first.area : kShopArea);
            w = plainBrazilian(dice, line, impliedArea);
            truth = line.digits;
            if (w.withArea)
                impliedArea = line.area;
            else
                c.written.form +=
                    i == 0 ? ", first without area code" : ", second without area code";
        }
        c.written.text += (i ? separator : "") + w.text;
        c.written.shape += (i ? separator : "") + w.shape;
        c.numbers.push_back({w.text, w.text, truth});
    }
    return c;
}

// Whether the library takes the text for a possible number other than `digits`.
bool isPossibleOtherThan(const std::string &text, const std::string &digits)
{
    PhoneNumber number;
    return library().Parse(text, "ZZ", &number) == PhoneNumberUtil::NO_PARSING_ERROR &&
           library().IsPossibleNumberWithReason(number) == PhoneNumberUtil::IS_POSSIBLE &&
           e164Digits(number) != digits;
}

// The carrier codes of Brazilian long-distance and international calls.
const std::vector<std::string> kCarriers = {"12", "14", "15", "21", "23", "25", "31", "41", "43"};

Case carrierCase(Dice &dice)
{
    if (dice.chance(25)) {
        // An international call through a carrier: "0021 44 20 3333 4444".
        const Subscriber line = foreign(dice);
        const std::string &carrier = dice.pick(kCarriers);
        const Written number = plainForeign(dice, line, "");
        const std::string before = dice.chance(30) ? "00 C " : "00C ";
        std::string prefix = before;
        prefix.replace(prefix.find('C'), 1, carrier);
        Case c =
            oneNumber({prefix + number.text, before + number.shape, before + "CC N"}, line.digits);
        // Dialled as Europe does, "00" and a country code, the carrier's code is the country's.
        c.ambiguous = isPossibleOtherThan("+" + carrier + allDigits(number.text), line.digits);
        return c;
    }
    static const std::vector<std::pair<std::string, std::string>> prefixes = {
        {"0 C ", "AA "},   {"0C ", "AA "}, {"0C ", "(AA) "},   {"0 C ", "(AA) "},
        {"0C", "AA"},      {"0xx", "AA "}, {"0xx ", "AA "},    {"(0xx", "AA) "},
        {"(0xx ", "AA) "}, {"0XX", "AA "}, {"+55 (0", "AA) "}, {"+55 0", "AA "},
    };
    const Subscriber line = brazilian(dice);
    const bool old = line.hasOldForm() && dice.chance(25);
    const auto &[before, after] = dice.pick(prefixes);
    const std::string &carrier = dice.pick(kCarriers);
    std::string prefix = before;
    if (const auto at = prefix.find('C'); at != std::string::npos)
        prefix.replace(at, 1, carrier);
    std::string area = after;
    area.replace(area.find("AA"), 2, line.area);
    std::string shape = before + after;
    const std::string text = prefix + area + writtenLocal(dice, line, old, &shape);
    Case c = oneNumber({text, shape + (old ? " (8-digit mobile)" : ""),
                        before + after + (old ? "NNNN, 8-digit mobile" : "NNNN")},
                       line.digits);
    // The carrier code read as the area code is another subscriber's line.
    const std::string misread = kBrazil + carrier + line.local;
    if (before.find('C') != std::string::npos && misread != line.digits && isLine("+" + misread))
        c.decoy = misread;
    return c;
}

// Decimal digits of other scripts; the fullwidth ones come with fullwidth signs.
const std::vector<std::pair<std::string, char32_t>> kDigitSets = {
    {"fullwidth", 0xFF10},  {"Arabic-Indic", 0x0660}, {"Eastern Arabic-Indic", 0x06F0},
    {"Devanagari", 0x0966}, {"Bengali", 0x09E6},      {"Thai", 0x0E50},
};

std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

Case unicodeCase(Dice &dice)
{
    Written ascii;
    std::string truth;
    if (dice.chance(20)) {
        const Subscriber line = foreign(dice);
        ascii = plainForeign(dice, line);
        truth = line.digits;
    } else {
        const Subscriber line = brazilianOften(dice, kShopArea, 35);
        ascii = plainBrazilian(dice, line);
        truth = line.digits;
    }
    const auto &[script, zero] = kDigitSets.at(dice.below(kDigitSets.size()));
    const bool fullwidth = zero == 0xFF10;
    std::string text;
    for (const char ch : ascii.text) {
        if (ch >= '0' && ch <= '9')
            text += utf8(zero + static_cast<char32_t>(ch - '0'));
        else if (fullwidth && (ch == '(' || ch == ')' || ch == '-' || ch == '+'))
            text += utf8(0xFF00 + static_cast<char32_t>(ch - 0x20));
        else
            text += ch;
    }
    Case c = oneNumber({text, script + " " + ascii.shape, script}, truth);
    c.numbers.front().ascii = ascii.text;
    return c;
}

// Whether digits have the shape of a Brazilian local number: eight from 2 on, or nine from 9.
bool hasLocalShape(const std::string &local)
{
    return (local.size() == 8 && local[0] >= '2') || (local.size() == 9 && local[0] == '9');
}

bool hasAreaAndLocalShape(const std::string &national)
{
    return national.size() >= 10 && libraryKnowsArea(national.substr(0, 2)) &&
           hasLocalShape(national.substr(2));
}

// Whether some of the digit groups of a text, not all, are shaped as a Brazilian line: an area code
// and local number, or a local number written "NNNN-NNNN". Digits without "+" that hold one with
// digits over may be that line and a note as well as another country's number.
bool holdsBrazilianLineWithDigitsOver(const std::string &text)
{
    std::vector<std::string> groups;
    std::vector<char> joins; // the sign before each group
    char sign = ' ';
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            sign = text[at] == ' ' && sign != ' ' ? sign : text[at];
            continue;
        }
        if (at == 0 || text[at - 1] < '0' || text[at - 1] > '9') {
            groups.emplace_back();
            joins.push_back(sign);
            sign = ' ';
        }
        groups.back() += text[at];
    }
    for (std::size_t from = 0; from < groups.size(); ++from) {
        std::string digits;
        for (std::size_t to = from; to < groups.size(); ++to) {
            digits += groups[to];
            const bool all = from == 0 && to + 1 == groups.size();
            if (!all && hasAreaAndLocalShape(digits))
                return true;
        }
        if (from + 1 < groups.size() && groups[from + 1].size() == 4 &&
            (joins[from + 1] == '-' || joins[from + 1] == '.') &&
            hasLocalShape(groups[from] + groups[from + 1]))
            return true;
    }
    return false;
}

Case bareForeignCase(Dice &dice)
{
    // Fewer than ten digits without "+" are a local number; no reading can tell otherwise.
    const Subscriber line = foreign(dice, 10);
    Written w;
    if (dice.chance(60)) {
        w.text = line.digits;
        w.shape = "CCNNNN";
    } else {
        w = plainForeign(dice, line, "");
        w.shape = "bare " + w.shape;
    }
    w.shape += " (" + line.region + ")";
    w.form = "bare, " + line.region;
    Case c = oneNumber(w, line.digits);
    c.ambiguous = holdsBrazilianLineWithDigitsOver(w.text);
    return c;
}

Case plusForeignCase(Dice &dice)
{
    const Subscriber line = foreign(dice);
    return oneNumber(plainForeign(dice, line), line.digits);
}

Case anyCase(Group group, Dice &dice)
{
    switch (group) {
    case Group::PlainNumbers:
        return plainCase(dice);
    case Group::GluedExtensions:
        return extensionCase(dice);
    case Group::TwoNumbersInOneField:
        return twoNumbersCase(dice);
    case Group::CarrierAndTrunkCodes:
        return carrierCase(dice);
    case Group::UnicodeDigits:
        return unicodeCase(dice);
    case Group::BareForeignNumbers:
        return bareForeignCase(dice);
    case Group::ForeignNumbersWithPlus:
        return plusForeignCase(dice);
    }
    return {};
}

// The expected lines of a case, one per number it holds; none when a number is ambiguous.
std::optional<std::vector<Expected>> expectedLines(const Case &c)
{
    std::vector<Expected> lines;
    std::string areaBefore;
    for (const Number &number : c.numbers) {
        const std::optional<Expected> read = expectedNumber(number.readAs, number.ascii);
        if (!read)
            return std::nullopt;
        Expected line = *read;
        if (line.kind == Kind::LocalOnly && !areaBefore.empty()) {
            // The digits after "55" and the shop's area are the local number as the library
            // and the shop's rules completed it.
            const std::string local = line.digits.substr(kBrazil.size() + kShopArea.size());
            line = brazilianLine(areaBefore + local, (line.rules & ~kInShopArea) | kAreaBefore);
        }
        if (line.kind == Kind::Brazilian)
            areaBefore = line.digits.substr(kBrazil.size(), 2);
        if (c.numbers.size() > 1 || (c.fallback && !line.sameAs(expectedLine(c.written.text))))
            line.rules |= c.fallback;
        lines.push_back(line);
    }
    return lines;
}

struct JudgedCase
{
    Case c;
    std::vector<Expected> expected;
};

// ---- Digits that are also another kind of value -------------------------------------------

int weightedCheckDigit(const std::string &digits, std::size_t count,
                       const std::vector<int> &weights)
{
    int sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += (digits[i] - '0') * weights[weights.size() - count + i];
    return sum % 11 < 2 ? 0 : 11 - sum % 11;
}

bool passesCheckDigits(const std::string &digits, const std::vector<int> &weights)
{
    const std::size_t n = digits.size();
    return weightedCheckDigit(digits, n - 2, weights) == digits[n - 2] - '0' &&
           weightedCheckDigit(digits, n - 1, weights) == digits[n - 1] - '0';
}

bool isCpfOrCnpjOrDate(const std::string &run)
{
    static const std::vector<int> cpfWeights = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    static const std::vector<int> cnpjWeights = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    if (run.size() == 11)
        return passesCheckDigits(run, cpfWeights);
    if (run.size() == 14)
        return passesCheckDigits(run, cnpjWeights);
    if (run.size() != 8)
        return false;
    const int day = std::stoi(run.substr(0, 2));
    const int month = std::stoi(run.substr(2, 2));
    const std::string century = run.substr(4, 2);
    return day >= 1 && day <= 31 && month >= 1 && month <= 12 &&
           (century == "19" || century == "20");
}

// A run of digits written alone (not after "+") that is also a CPF, a CNPJ or a date: the shop
// names no line for it, whatever the library says, so the case judges nothing here.
bool holdsOtherValue(const std::string &text)
{
    // Day, month and year apart by one sign, the same twice: "21.09.32".
    static const QRegularExpression date(QStringLiteral(
        R"((^|[^0-9.-])(\d{1,2})([/.-])(\d{1,2})\3(\d{2}|\d{4})($|[^0-9/.-]|[/.-][^0-9]))"));
    for (const QRegularExpressionMatch &match : date.globalMatch(QString::fromStdString(text))) {
        const int day = match.captured(2).toInt();
        const int month = match.captured(4).toInt();
        const QString year = match.captured(5);
        if (day >= 1 && day <= 31 && month >= 1 && month <= 12 &&
            (year.size() == 2 || year.startsWith(QLatin1String("19")) ||
             year.startsWith(QLatin1String("20"))))
            return true;
    }
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] < '0' || text[at] > '9') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        const bool afterPlus = (at >= 1 && text[at - 1] == '+') ||
                               (at >= 2 && text[at - 1] == ' ' && text[at - 2] == '+');
        if (!afterPlus && isCpfOrCnpjOrDate(text.substr(at, end - at)))
            return true;
        at = end;
    }
    return false;
}

// Whether the text also reads as two lines, apart at one of its blanks: "5517.2813 6757-7018".
bool readsAsTwoAtABlank(const std::string &text)
{
    for (std::size_t blank = text.find(' '); blank != std::string::npos;
         blank = text.find(' ', blank + 1)) {
        std::string left = text.substr(0, blank);
        std::string right = text.substr(blank + 1);
        if (left.ends_with(" -"))
            left.resize(left.size() - 2);
        if (right.starts_with("- "))
            right.erase(0, 2);
        if (allDigits(left).size() >= 8 && allDigits(right).size() >= 8 &&
            expectedLine(left).kind != Kind::Unknown && expectedLine(right).kind != Kind::Unknown)
            return true;
    }
    return false;
}

bool holdsOtherValue(const Case &c)
{
    return holdsOtherValue(c.written.text) ||
           std::any_of(c.numbers.cbegin(), c.numbers.cend(),
                       [](const Number &number) { return holdsOtherValue(number.ascii); });
}

JudgedCase makeCase(Group group, Dice &dice)
{
    for (;;) {
        Case c = anyCase(group, dice);
        if (holdsOtherValue(c))
            continue;
        c.ambiguous = c.ambiguous ||
                      std::any_of(c.numbers.cbegin(), c.numbers.cend(), [](const Number &number) {
                          return readsAsTwoAtABlank(number.ascii);
                      });
        if (std::optional<std::vector<Expected>> expected = expectedLines(c))
            return {std::move(c), std::move(*expected)};
    }
}

// ---- Comparison ----------------------------------------------------------------------------

QString qText(const std::string &text)
{
    return QString::fromStdString(text);
}

PhoneLine lineOf(const std::string &digits)
{
    return PhoneLine::fromInternational(qText(digits));
}

bool reads(const PhoneLine &got, const Expected &expected)
{
    if (got.kind() != expected.kind)
        return false;
    if (expected.kind == Kind::Unknown)
        return true;
    if (expected.kind == Kind::Foreign)
        return got.country() == qText(expected.digits);
    return PhoneLine::sameLine(got, lineOf(expected.digits), qText(kShopArea));
}

std::string describe(const PhoneLine &line)
{
    switch (line.kind()) {
    case Kind::Unknown:
        return "no line";
    case Kind::LocalOnly:
        return line.local().toStdString() + " (without area code)";
    case Kind::Brazilian:
        return "(" + line.area().toStdString() + ") " + line.local().toStdString();
    case Kind::Foreign:
        return "+" + line.country().toStdString();
    }
    return "?";
}

std::string describe(const QList<PhoneLine> &lines)
{
    std::string text;
    for (const PhoneLine &line : lines)
        text += (text.empty() ? "" : " | ") + describe(line);
    return "[" + text + "]";
}

struct Tally
{
    int cases = 0;
    int agreeing = 0;
    std::map<std::string, int> allowed; // by the shop's rules that made the difference
    // By the written form: how many, and the first one.
    std::map<std::string, std::pair<int, std::string>> misread;
    std::vector<std::string> strays; // the library reads another line than was generated
};

constexpr std::size_t kExamples = 20;

void check(const JudgedCase &judged, Group group, Tally &tally)
{
    const Case &c = judged.c;
    const std::vector<Expected> &expected = judged.expected;
    ++tally.cases;
    // A bare foreign number may well be a Brazilian line too; everywhere else the library must
    // find the number the generator wrote, or the case judges nothing.
    for (std::size_t i = 0; i < expected.size() && group != Group::BareForeignNumbers; ++i) {
        if (expected[i].digits != c.numbers[i].truth) {
            if (tally.strays.size() < kExamples)
                tally.strays.push_back("\"" + c.written.text + "\": generated +" +
                                       c.numbers[i].truth + ", library " + describe(expected[i]));
            return;
        }
    }
    const QString text = qText(c.written.text);
    const PhoneLine first = PhoneLine::fromWritten(text);
    const QList<PhoneLine> lines = PhoneLine::linesIn(text);
    // A bare foreign number that the library takes for a Brazilian line is both.
    const bool otherLine = std::any_of(c.numbers.cbegin(), c.numbers.cend(), [&](const Number &n) {
        return expected[std::size_t(&n - c.numbers.data())].digits != n.truth;
    });
    if ((c.ambiguous || otherLine) && lines.isEmpty() && !first.isKnown()) {
        ++tally.allowed["the text reads as two lines: none"];
        return;
    }
    bool right = reads(first, expected.front()) && lines.size() == qsizetype(expected.size());
    for (qsizetype i = 0; right && i < lines.size(); ++i)
        right = reads(lines[i], expected[std::size_t(i)]);
    // The phone index keys a field by its tails, read the quick way: none may be missing.
    const QStringList tails = PhoneLine::tailsIn(text);
    for (const PhoneLine &line : lines)
        right = right && tails.contains(line.tail());
    std::string wrongDecoy;
    if (!c.decoy.empty()) {
        const PhoneLine decoy = lineOf(c.decoy);
        bool taken = PhoneLine::sameLine(first, decoy, qText(kShopArea));
        for (const PhoneLine &line : lines)
            taken = taken || PhoneLine::sameLine(line, decoy, qText(kShopArea));
        if (taken) {
            right = false;
            wrongDecoy = ", taken for +" + c.decoy;
        }
    }
    if (!right) {
        auto &[count, example] = tally.misread[c.written.form];
        if (count++ == 0) {
            std::string wanted;
            for (const Expected &line : expected)
                wanted += (wanted.empty() ? "" : " | ") + describe(line);
            example = "\"" + c.written.text + "\" (" + c.written.shape + "): expected [" + wanted +
                      "], fromWritten " + describe(first) + ", linesIn " + describe(lines) +
                      wrongDecoy;
        }
        return;
    }
    unsigned rules = 0;
    for (const Expected &line : expected)
        rules |= line.rules;
    if (rules == 0)
        ++tally.agreeing;
    else
        ++tally.allowed[ruleNames(rules)];
}

void report(Group group, const Tally &tally)
{
    std::cout << "[" << nameOf(group) << "] " << tally.cases << " cases, " << tally.agreeing
              << " read as the library reads them\n";
    for (const auto &[rules, count] : tally.allowed)
        std::cout << "  allowed, " << rules << ": " << count << "\n";
    for (const auto &[form, misread] : tally.misread)
        std::cout << "  MISREAD " << form << ": " << misread.first << ", e.g. " << misread.second
                  << "\n";
    ::testing::Test::RecordProperty(std::string(nameOf(group)) + "_cases", tally.cases);
    ::testing::Test::RecordProperty(std::string(nameOf(group)) + "_agreeing", tally.agreeing);
    int allowed = 0;
    for (const auto &[rules, count] : tally.allowed)
        allowed += count;
    ::testing::Test::RecordProperty(std::string(nameOf(group)) + "_allowed", allowed);
    int misread = 0;
    for (const auto &[form, forms] : tally.misread)
        misread += forms.first;
    ::testing::Test::RecordProperty(std::string(nameOf(group)) + "_misread", misread);
}

// ---- Tests ---------------------------------------------------------------------------------

struct GroupRun
{
    Group group;
    int cases;
};

void PrintTo(const GroupRun &run, std::ostream *out)
{
    *out << nameOf(run.group);
}

class PhoneLineReferenceTest : public ::testing::TestWithParam<GroupRun>
{
};

TEST_P(PhoneLineReferenceTest, ReadsWrittenNumbersAsTheLibraryAndTheShopsRulesDo)
{
    const GroupRun &run = GetParam();
    Dice dice(20240611u + static_cast<std::uint32_t>(run.group));
    Tally tally;
    for (int i = 0; i < run.cases; ++i)
        check(makeCase(run.group, dice), run.group, tally);
    report(run.group, tally);

    std::string strays;
    for (const std::string &line : tally.strays)
        strays += "\n  " + line;
    EXPECT_TRUE(tally.strays.empty()) << "the library reads generated numbers otherwise:" << strays;
    std::string examples;
    std::size_t shown = 0;
    for (const auto &[form, misread] : tally.misread) {
        if (shown++ < kExamples)
            examples += "\n  " + misread.second;
    }
    EXPECT_TRUE(tally.misread.empty())
        << "PhoneLine misreads " << tally.misread.size() << " forms:" << examples;
}

std::string runName(const ::testing::TestParamInfo<GroupRun> &info)
{
    return nameOf(info.param.group);
}

INSTANTIATE_TEST_SUITE_P(WrittenForms, PhoneLineReferenceTest,
                         ::testing::Values(GroupRun{Group::PlainNumbers, 25000},
                                           GroupRun{Group::GluedExtensions, 14000},
                                           GroupRun{Group::TwoNumbersInOneField, 12000},
                                           GroupRun{Group::CarrierAndTrunkCodes, 12000},
                                           GroupRun{Group::UnicodeDigits, 10000},
                                           GroupRun{Group::BareForeignNumbers, 10000},
                                           GroupRun{Group::ForeignNumbersWithPlus, 8000}),
                         runName);

TEST(PhoneLineReferenceAreaTest, AreaCodesAreTheOnesTheLibraryKnows)
{
    std::string wrong;
    for (int n = 0; n <= 99; ++n) {
        const std::string area = (n < 10 ? "0" : "") + std::to_string(n);
        if (PhoneLine::isAreaCode(qText(area)) != libraryKnowsArea(area))
            wrong += " " + area + (libraryKnowsArea(area) ? " (exists)" : " (unassigned)");
    }
    EXPECT_EQ(wrong, "") << "area codes PhoneLine and the library disagree on";
    for (const char *text : {"", "1", "117", "1a", " 17"})
        EXPECT_FALSE(PhoneLine::isAreaCode(QString::fromLatin1(text))) << '"' << text << '"';
}

} // namespace
