// Fields as ERPs really hold them, drawn from fixed seeds: real lines written in every way, with
// notes, labels, extensions, separators, dialling prefixes, typos, and values that are no phone
// (CPF, CNPJ, CEP, dates, order numbers, addresses). Whatever the field, PhoneLine must read the
// lines it was made of or nothing: never another line somebody could hold, since that would
// greet a stranger with a customer's name and points. libphonenumber says what a line is; the
// expected lines are the generator's own, built from its parts, and nothing here shares code
// with PhoneLine.

#include "common/phoneline.h"

#include <phonenumbers/phonenumberutil.h>

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;
using Kind = PhoneLine::Kind;

// Each run draws fields from its own seeded engine and checks how PhoneLine reads them. A
// generator chosen by Group draws subscribers until libphonenumber accepts one, writes each as
// text and returns a Field with the international numbers that text may be read as. The judging
// step passes the text to linesIn, tailsIn and soleLine, brings the results to the same
// international form and adds them to a Tally, whose three failure counters must end at zero. One
// Dice goes through all of a run's steps, so adding, removing or reordering a draw changes the
// fields after it. The shop's area is used both in writing and in judging, to stand for an area
// code left out.
const std::string kShopArea = "17";

PhoneNumberUtil &library()
{
    return *PhoneNumberUtil::GetInstance();
}

// A line a person can hold: a valid number, in Brazil a fixed line or mobile.
bool isLine(const std::string &international)
{
    PhoneNumber number;
    // "ZZ" is the library's unknown region: no country is assumed, so the digits must start with a
    // country code and need the "+" put before them here.
    if (library().Parse("+" + international, "ZZ", &number) != PhoneNumberUtil::NO_PARSING_ERROR ||
        !library().IsValidNumber(number))
        return false;
    // Outside Brazil validity is enough; the type is tested for Brazil alone, where service
    // numbers are valid too but have no area code and local number.
    if (number.country_code() != 55)
        return true;
    const auto type = library().GetNumberType(number);
    return type == PhoneNumberUtil::FIXED_LINE || type == PhoneNumberUtil::MOBILE ||
           type == PhoneNumberUtil::FIXED_LINE_OR_MOBILE;
}

// The C++ standard fixes the sequence of mt19937 but not the results of its distributions, so
// draws are reduced by plain modulo.
class Dice
{
public:
    explicit Dice(std::uint32_t seed)
        : m_engine(seed)
    {}
    // `n` must not be 0, as the modulo would divide by zero; this also rules out an empty vector
    // in pick.
    std::size_t below(std::size_t n) { return m_engine() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }
    // Both ends are included: digit('2', '5') draws below(4), 0 to 3, and gives '2' to '5'.
    char digit(char from = '0', char to = '9')
    {
        return static_cast<char>(from + static_cast<char>(below(std::size_t(to - from + 1))));
    }
    std::string digits(std::size_t count)
    {
        std::string text;
        while (text.size() < count)
            text += digit();
        return text;
    }
    // The result refers into `items`. Where a caller passes a temporary vector, it has to copy or
    // use the string within the same expression. An entry listed twice is twice as likely.
    template <typename T>
    const T &pick(const std::vector<T> &items)
    {
        return items.at(below(items.size()));
    }

private:
    std::mt19937 m_engine;
};

// ---- Lines ---------------------------------------------------------------------------------

struct Subscriber
{
    // Digits only, country code first and no "+"; this is the form in which lines are compared
    // throughout.
    std::string international;
    std::string area;  // Brazilian lines only
    std::string local; // Brazilian lines only; a foreign line's national number
    std::string code;  // a foreign line's country code
    // The area decides, not the code: brazilian() fills in `code` as well, with "55", while
    // foreign() leaves the area empty.
    bool brazilian() const { return !area.empty(); }
};

// Found by asking the library about two mobile numbers in each code from 11 to 99; one accepted
// number is enough. The list is built on the first call and takes no draws from any Dice, so it
// does not matter which run comes first.
const std::vector<std::string> &areas()
{
    static const std::vector<std::string> known = [] {
        std::vector<std::string> found;
        for (int n = 11; n <= 99; ++n) {
            const std::string area = std::to_string(n);
            if (isLine("55" + area + "981234567") || isLine("55" + area + "991234567"))
                found.push_back(area);
        }
        return found;
    }();
    return known;
}

Subscriber brazilian(Dice &dice)
{
    // The shop's area is favoured because writtenBrazilian can leave out an area code only where
    // it equals the implied one; with an even draw over all areas such fields would be rare.
    const std::string area = dice.chance(40) ? kShopArea : dice.pick(areas());
    for (;;) {
        // A mobile is 9, a digit from 6 to 9 and seven more; a fixed line is a digit from 2 to 5
        // and seven more. Lengths 9 and 8 are what groupedLocal and writtenBrazilian tell the two
        // apart by. A number the library rejects is drawn again in the same area.
        const std::string local = dice.chance(60)
                                      ? "9" + std::string(1, dice.digit('6')) + dice.digits(7)
                                      : std::string(1, dice.digit('2', '5')) + dice.digits(7);
        if (isLine("55" + area + local))
            return {"55" + area + local, area, local, "55"};
    }
}

// "US" stands twice and so comes up in 2 of 24 draws.
const std::vector<std::string> kRegions = {"US", "GB", "DE", "FR", "IT", "ES", "PT", "AR",
                                           "CL", "UY", "PY", "CO", "MX", "JP", "CN", "AU",
                                           "IL", "CH", "NL", "AT", "IE", "AO", "CV", "US"};

// Starts from the library's example for a region, keeps its first three national digits and draws
// the others anew, so that the number stays near a range in use. After 20 rejected attempts
// another region is drawn. A ten-digit example thus keeps three digits and gets seven new ones.
Subscriber foreign(Dice &dice)
{
    for (;;) {
        const std::string &region = dice.pick(kRegions);
        PhoneNumber example;
        const auto type = dice.chance(60) ? PhoneNumberUtil::MOBILE : PhoneNumberUtil::FIXED_LINE;
        // The library may have no example of this type for the region; the loop then draws region
        // and type again.
        if (!library().GetExampleNumberForType(region, type, &example))
            continue;
        std::string national;
        // Taken as text, since the number's integer field would lose a leading zero, which Italian
        // fixed lines have as part of the number.
        library().GetNationalSignificantNumber(example, &national);
        const std::string code = std::to_string(example.country_code());
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::string drawn = national;
            for (std::size_t i = std::min<std::size_t>(3, drawn.size()); i < drawn.size(); ++i)
                drawn[i] = dice.digit();
            if (isLine(code + drawn))
                return {code + drawn, {}, drawn, code};
        }
    }
}

// ---- Writing a line ------------------------------------------------------------------------

// A local number as people group it.
std::string groupedLocal(Dice &dice, const std::string &local)
{
    // The last four digits are always the tail; the head is four digits, or five for a mobile with
    // its 9.
    const std::string head = local.substr(0, local.size() - 4);
    const std::string tail = local.substr(local.size() - 4);
    switch (dice.below(6)) {
    case 0:
        return local;
    case 1:
        return head + " " + tail;
    case 2:
        return head + "." + tail;
    case 3:
        // Only nine digits can be written "9 8123-4567". Eight digits fall through to the hyphen,
        // which is thus the most frequent sign.
        if (local.size() == 9)
            return local.substr(0, 1) + " " + local.substr(1, 4) + "-" + tail;
        [[fallthrough]];
    default:
        return head + "-" + tail;
    }
}

// A Brazilian line, with its area code or (when `impliedArea` is its area) without.
std::string writtenBrazilian(Dice &dice, const Subscriber &line, const std::string &impliedArea)
{
    // Some mobiles are written in the old form, "981234567" as "81234567". The expected line keeps
    // its 9, and internationalOf puts the 9 back into what was read. The second digit must be 6 or
    // more, or the shortened number would look like a fixed line.
    const std::string local = line.local.size() == 9 && line.local[1] >= '6' && dice.chance(15)
                                  ? line.local.substr(1)
                                  : line.local;
    if (line.area == impliedArea && dice.chance(50))
        return groupedLocal(dice, local);
    // In each form A stands for the area code and C for a carrier code: "0 C A " with 15 and 17
    // becomes "0 15 17 ".
    static const std::vector<std::string> areaForms = {
        "(A) ",  "(A)",     "A ",        "A-",         "A",      "(0A) ", "0A ",
        "0xxA ", "+55 A ",  "+55 (A) ",  "55 A ",      "+55A",   "55A",   "0 C A ",
        "0CA ",  "(0C A) ", "+55 (0A) ", "00 C 55 A ", "0055 A "};
    static const std::vector<std::string> carriers = {"12", "14", "15", "21", "23", "31", "41"};
    std::string form = dice.pick(areaForms);
    if (const auto at = form.find('C'); at != std::string::npos)
        form.replace(at, 1, dice.pick(carriers));
    // Every form must contain an A: without one, find gives npos and replace throws. The carrier
    // put in before this is digits only, so the first A is still the placeholder.
    form.replace(form.find('A'), 1, line.area);
    return form + groupedLocal(dice, local);
}

// A foreign line with "+", or "00" (and a carrier), grouped as its country does or not.
std::string writtenForeign(Dice &dice, const Subscriber &line)
{
    PhoneNumber number;
    // The result is not checked because foreign() returns only numbers that the library has parsed
    // and found valid.
    library().Parse("+" + line.international, "ZZ", &number);
    std::string text;
    switch (dice.below(4)) {
    case 0:
        library().Format(number, PhoneNumberUtil::INTERNATIONAL, &text);
        return text;
    case 1:
        return "+" + line.international;
    case 2:
        // With the carrier the text is "00 21 44 ...", without it "00 44 ...": the same line is
        // expected from both.
        return "00 " + std::string(dice.chance(50) ? "21 " : "") + line.code + " " + line.local;
    default:
        return "+" + line.code + " " + line.local.substr(0, 3) + "-" + line.local.substr(3);
    }
}

// ---- Fields --------------------------------------------------------------------------------

struct Field
{
    std::string text;
    // Every line read must be in this set, but not every line in it must be read: finding one of
    // two numbers is accepted.
    std::set<std::string> lines; // what it may be read as; empty: no line
    bool sole = false;           // exactly one number and nothing else
};

struct Written
{
    std::string text;
    std::string line;
};

// The implied area matters to Brazilian lines only; a foreign one is always written with its
// country code.
Written anyLine(Dice &dice, const std::string &impliedArea = kShopArea)
{
    if (dice.chance(15)) {
        const Subscriber line = foreign(dice);
        return {writtenForeign(dice, line), line.international};
    }
    const Subscriber line = brazilian(dice);
    return {writtenBrazilian(dice, line, impliedArea), line.international};
}

// Marked as sole, so soleLine may name this line, though it may also name none.
Field plainField(Dice &dice)
{
    const Written line = anyLine(dice);
    return {line.text, {line.line}, true};
}

// Notes beside a line: words only, or with digits that are no part of it.
Field notedField(Dice &dice)
{
    static const std::vector<std::string> words = {
        "cel",         "whats",    "(comercial)", "recado",       "falar com Ana",
        "(Maria)",     "WhatsApp", "Tel:",        "fone",         "só à tarde",
        "residencial", "(pai)",    "escritório",  "ligar depois", "Fone / Fax"};
    static const std::vector<std::string> withDigits = {
        "após 18h",     "apto 12",       "1)",          "2-",           "casa 3",
        "sala 402",     "bloco B ap 12", "das 8 às 18", "ref 123",      "(2)",
        "Cliente 4471", "2º andar",      "tel 2",       "nº 15",        "18h",
        "3x",           "dia 5",         "#1",          "cx postal 12", "1ª opção"};
    // Bare digits after a number; before it they would be its area or country code.
    static const std::vector<std::string> digitsAfter = {"0", "21", "9", "55", "(11)", "123"};
    const Written line = anyLine(dice);
    // No other country's calling code begins with 55, so the first two digits are enough to tell.
    const bool foreignLine = !line.line.starts_with("55");
    // Kinds 0 and 1 are words, 2 and 3 notes with digits, 4 bare digits. Only words may be joined
    // to the number without any sign, and bare digits always come after it.
    const std::size_t kind = dice.below(5);
    const std::string note = kind < 2   ? dice.pick(words)
                             : kind < 4 ? dice.pick(withDigits)
                                        : dice.pick(digitsAfter);
    // Digits glued to the number's own would only be another number.
    const std::string spaced =
        dice.pick(std::vector<std::string>{" ", " ", kind < 2 ? "" : " ", " - ", ", "});
    const bool after = kind == 4 || dice.chance(50);
    // After a foreign number grouped with blanks, bare digits apart by a blank are one more
    // group of it: nobody could tell them from a longer number.
    const std::string glue = foreignLine && kind == 4 && spaced == " " ? ", " : spaced;
    const std::string text = after ? line.text + glue + note : note + glue + line.text;
    return {text, {line.line}, false};
}

// Extensions, labelled or after a hyphen.
Field extensionField(Dice &dice)
{
    static const std::vector<std::string> labels = {
        " ramal ",  " Ramal: ", " r. ",  " R-", " rml ",   " x",  " x ", " (x",
        " (ramal ", " ext. ",   " Ext ", " #",  " RAMAL ", " r ", "-"};
    const Subscriber line = brazilian(dice);
    std::string number = writtenBrazilian(dice, line, kShopArea);
    const std::string label = dice.pick(labels);
    // One to three digits, never starting with 0. After the label "-" this keeps the extension
    // shorter than the four-digit tail of a local number: "3222-1100-21".
    const std::string extension = std::string(1, dice.digit('1')) + dice.digits(dice.below(3));
    // Labels such as " (ramal " open a parenthesis, which is closed after the extension.
    const bool closes = label.find('(') != std::string::npos;
    return {number + label + extension + (closes ? ")" : ""), {line.international}, false};
}

// Two or three numbers, joined in every way; a number without area code takes the area of the
// Brazilian number before it.
Field severalField(Dice &dice)
{
    static const std::vector<std::string> joins = {
        " / ", "/",   "; ", ", ",  " ",    "  ",    " - ",  "\n",  "\t",
        " & ", " + ", ". ", " y ", " or ", " and ", " ou ", " e ", " \xe2\x80\x94 ",
        " | "};
    // One join serves the whole field, also between the second and third number.
    const std::string &join = dice.pick(joins);
    Field field;
    // Follows the area a reader would assume at each point. After "(21) 3222-1100" a number of
    // area 21 may be written without its code; a number of area 17 must then show it.
    std::string implied = kShopArea;
    const std::size_t count = dice.chance(25) ? 3 : 2;
    for (std::size_t i = 0; i < count; ++i) {
        Written written;
        if (dice.chance(12)) {
            const Subscriber line = foreign(dice);
            written = {writtenForeign(dice, line), line.international};
            // A foreign number has no area to pass on, so the shop's is implied again after it.
            implied = kShopArea;
        } else {
            const Subscriber line = brazilian(dice);
            written = {writtenBrazilian(dice, line, implied), line.international};
            implied = line.area;
        }
        field.text += (i ? join : "") + written.text;
        // The same line drawn twice is kept once, as this is a set.
        field.lines.insert(written.line);
    }
    return field;
}

// A digit too many or too few, a letter for a digit, a sign doubled.
Field typoField(Dice &dice)
{
    const Subscriber line = brazilian(dice);
    const std::string local = line.local;
    const std::string head = local.substr(0, local.size() - 4);
    std::string tail = local.substr(local.size() - 4);
    std::string area = "(" + line.area + ") ";
    // Apart from the doubled hyphen, each case damages the number so that no line may be read from
    // it: a tail of three or five digits, a letter in the tail, or an area of one or three digits.
    switch (dice.below(6)) {
    case 0:
        tail.erase(dice.below(4), 1);
        break;
    case 1:
        tail.insert(dice.below(5), 1, dice.digit());
        break;
    case 2:
        tail[dice.below(4)] = dice.chance(50) ? 'O' : 'l';
        break;
    case 3:
        // The digits are all intact here, so the line itself is an allowed reading, as is none.
        return {area + head + "--" + tail, {line.international}, false};
    case 4:
        area = "(" + line.area.substr(0, 1) + ") ";
        break;
    default:
        // The area's second digit is repeated: "17" becomes "(177) ".
        area = "(" + line.area + line.area.substr(1) + ") ";
        break;
    }
    return {area + head + "-" + tail, {}, false};
}

// Dialling prefixes around a line: trunk, carrier, country, international.
Field prefixField(Dice &dice)
{
    if (dice.chance(40)) {
        const Subscriber line = foreign(dice);
        static const std::vector<std::string> prefixes = {"00", "00 ", "0021 ", "00 41 ",
                                                          "+",  "+ ",  "00 15 "};
        // Still a single number with nothing beside it, so the field is sole and soleLine may name
        // it.
        return {dice.pick(prefixes) + line.code + " " + line.local, {line.international}, true};
    }
    const Subscriber line = brazilian(dice);
    static const std::vector<std::string> prefixes = {
        "0",     "0 ",    "0xx",       "0XX ", "0 15 ", "015 ", "0 85 ",  "0 99 ",
        "+55 0", "0055 ", "00 21 55 ", "+55 ", "55 ",   "(0",   "(0xx15 "};
    const std::string prefix = dice.pick(prefixes);
    // Prefixes that open a parenthesis have it closed after the area: "(0" and 17 give "(017) ".
    const bool opens = prefix.find('(') != std::string::npos;
    return {prefix + line.area + (opens ? ") " : " ") + groupedLocal(dice, line.local),
            {line.international},
            true};
}

// Nine random digits and two valid check digits. Weights fall to 2 at the last digit, from 10 in
// the first round and from 11 in the second, which includes the first check digit. For 123456789
// the sum is 210, remainder 1 by 11, so 0; then 255, remainder 2, so 9.
std::string cpf(Dice &dice)
{
    std::string digits = dice.digits(9);
    for (int round = 0; round < 2; ++round) {
        int sum = 0;
        for (std::size_t i = 0; i < digits.size(); ++i)
            sum += (digits[i] - '0') * int(digits.size() + 1 - i);
        digits += char('0' + (sum % 11 < 2 ? 0 : 11 - sum % 11));
    }
    return digits;
}

std::string cnpj(Dice &dice)
{
    std::string digits = dice.digits(8) + "0001";
    for (int round = 0; round < 2; ++round) {
        int sum = 0;
        // The weights start at 5 for 12 digits and at 6 for 13, fall to 2 and go on from 9. With
        // these starts the last digit always has weight 2.
        int weight = int(digits.size()) - 7;
        for (const char c : digits) {
            sum += (c - '0') * weight;
            weight = weight == 2 ? 9 : weight - 1;
        }
        digits += char('0' + (sum % 11 < 2 ? 0 : 11 - sum % 11));
    }
    return digits;
}

std::string date(Dice &dice)
{
    // Days stop at 28 so that the date exists in every month, February included.
    const std::string day = std::to_string(1 + dice.below(28));
    const std::string month = std::to_string(1 + dice.below(12));
    const std::string year = std::to_string(1940 + dice.below(80));
    const std::string sign = dice.pick(std::vector<std::string>{"/", ".", "-"});
    const auto two = [](const std::string &n) {
        return n.size() == 1 ? "0" + n : n;
    };
    switch (dice.below(3)) {
    case 0:
        return two(day) + sign + two(month) + sign + year;
    case 1:
        return day + sign + month + sign + year.substr(2);
    default:
        return year + "-" + two(month) + "-" + two(day);
    }
}

// Values that are no phone, alone or beside a line.
Field otherValueField(Dice &dice)
{
    std::string value;
    switch (dice.below(9)) {
    case 0: {
        const std::string d = cpf(dice);
        value = d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9);
        break;
    }
    case 1:
        value = cpf(dice);
        break;
    case 2: {
        const std::string d = cnpj(dice);
        value = d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" +
                d.substr(8, 4) + "-" + d.substr(12);
        break;
    }
    case 3:
        value = cnpj(dice);
        break;
    case 4: {
        // Eight digits, as many as a fixed line has without its area code, written "12345-678" or
        // "12.345-678".
        const std::string d = std::string(1, dice.digit('1')) + dice.digits(7);
        value = dice.chance(50) ? d.substr(0, 5) + "-" + d.substr(5)
                                : d.substr(0, 2) + "." + d.substr(2, 3) + "-" + d.substr(5);
        break;
    }
    case 5:
        value = date(dice);
        break;
    case 6:
        // Five to ten digits, so some are as long as a local number or as an area code with a
        // fixed line; only the label before them says otherwise.
        value = dice.pick(std::vector<std::string>{"Pedido ", "NF ", "Cod. ", "OS ", "Nº "}) +
                dice.digits(5 + dice.below(6));
        break;
    case 7:
        value = dice.pick(std::vector<std::string>{"Rua das Flores, ", "Av. Brasil ",
                                                   "Travessa 3, casa ", "R. XV de Novembro "}) +
                std::to_string(1 + dice.below(3000));
        break;
    default:
        value = "CPF " + cpf(dice);
        break;
    }
    // Half of the values stand alone with an empty set, where any line read counts as wrong.
    // Beside a number, only that number's line is allowed.
    if (dice.chance(50))
        return {value, {}, false};
    const Written line = anyLine(dice);
    return {
        dice.chance(50) ? line.text + " " + value : value + " / " + line.text, {line.line}, false};
}

// ---- Judging -------------------------------------------------------------------------------

// The international number of a read line, the shop's area standing in for a missing one, a
// mobile's 8-digit form with its 9.
std::string internationalOf(const PhoneLine &line)
{
    // An unknown line gives an empty string, which no generated set contains, so one returned by
    // linesIn would count as a wrong line.
    std::string digits;
    switch (line.kind()) {
    case Kind::Unknown:
        return {};
    case Kind::Foreign:
        // For a foreign line country() is compared as the whole number, calling code included;
        // returning here also keeps it from the mobile rule below.
        return line.country().toStdString();
    case Kind::LocalOnly:
        digits = "55" + kShopArea + line.local().toStdString();
        break;
    case Kind::Brazilian:
        digits = "55" + line.area().toStdString() + line.local().toStdString();
        break;
    }
    // Twelve digits are 55, the area and eight local digits, the first of them at index 4. From 6
    // on it is a mobile without its 9: "551781234567" becomes "5517981234567", while
    // "551732221100" stays a fixed line.
    if (digits.size() == 12 && digits[4] >= '6')
        digits.insert(4, "9");
    return digits;
}

// A new group needs its case in nameOf and makeField and a GroupRun in the list at the end, or it
// is not run.
enum class Group { Plain, Notes, Extensions, Several, Typos, Prefixes, OtherValues };

const char *nameOf(Group group)
{
    switch (group) {
    case Group::Plain:
        return "Plain";
    case Group::Notes:
        return "Notes";
    case Group::Extensions:
        return "Extensions";
    case Group::Several:
        return "SeveralNumbers";
    case Group::Typos:
        return "Typos";
    case Group::Prefixes:
        return "Prefixes";
    case Group::OtherValues:
        return "OtherValues";
    }
    return "?";
}

Field makeField(Group group, Dice &dice)
{
    switch (group) {
    case Group::Plain:
        return plainField(dice);
    case Group::Notes:
        return notedField(dice);
    case Group::Extensions:
        return extensionField(dice);
    case Group::Several:
        return severalField(dice);
    case Group::Typos:
        return typoField(dice);
    case Group::Prefixes:
        return prefixField(dice);
    case Group::OtherValues:
        return otherValueField(dice);
    }
    return {};
}

struct Tally
{
    // Found, nothing and another exclude each other and add up to the fields judged. The next two
    // counters are kept apart from them, and `unfindable` counts lines rather than fields.
    int found = 0;
    int nothing = 0;
    int another = 0;
    int unfindable = 0; // found, but the phone index would not list its row
    int staffNamed = 0; // soleLine named a line for a field that is more than one number
    std::vector<std::string> examples;
};

// One wrong line makes the whole field count as another, even if its other lines are right. Tails
// come from a call of their own, so this also checks that tailsIn covers what linesIn reads.
void judge(const Field &field, Tally &tally)
{
    const QString text = QString::fromStdString(field.text);
    const QList<PhoneLine> lines = PhoneLine::linesIn(text);
    const QStringList tails = PhoneLine::tailsIn(text);
    bool another = false;
    for (const PhoneLine &line : lines) {
        another = another || !field.lines.contains(internationalOf(line));
        if (!tails.contains(line.tail()))
            ++tally.unfindable;
    }
    const PhoneLine staff = PhoneLine::soleLine(text);
    // A named line is wrong if the field holds more than one plain number, even when the line is
    // one of its own, or if a sole field gets a different line. Naming none is always accepted.
    if (staff.isKnown() && (!field.sole || !field.lines.contains(internationalOf(staff))))
        ++tally.staffNamed;
    if (another) {
        ++tally.another;
        // Only the first 20 texts are kept for the failure message; the counter goes on.
        if (tally.examples.size() < 20) {
            std::string read;
            for (const PhoneLine &line : lines)
                read += " +" + internationalOf(line);
            tally.examples.push_back("\"" + field.text + "\" read as" + read);
        }
    } else if (lines.isEmpty()) {
        ++tally.nothing;
    } else {
        ++tally.found;
    }
}

struct GroupRun
{
    Group group;
    std::uint32_t seed;
    int fields;
};

// GoogleTest finds this by argument lookup in the type's own namespace and prints the group's name
// instead of the struct's raw bytes.
void PrintTo(const GroupRun &run, std::ostream *out)
{
    *out << nameOf(run.group);
}

class PhoneLineFailClosedTest : public ::testing::TestWithParam<GroupRun>
{
};

TEST_P(PhoneLineFailClosedTest, ReadsTheIntendedLinesOrNothing)
{
    const GroupRun &run = GetParam();
    // Each run seeds its own Dice, so its fields do not depend on which other runs are selected or
    // on their order.
    Dice dice(run.seed);
    Tally tally;
    for (int i = 0; i < run.fields; ++i)
        judge(makeField(run.group, dice), tally);
    // Found and nothing are printed but not asserted: fewer lines found shows up in this output,
    // not as a failure.
    std::cout << "[" << nameOf(run.group) << "] seed " << run.seed << ", " << run.fields
              << " fields: found " << tally.found << ", nothing " << tally.nothing
              << ", another line " << tally.another << "\n";
    std::string examples;
    for (const std::string &example : tally.examples)
        examples += "\n  " + example;
    EXPECT_EQ(tally.another, 0) << "fields read as another person's line:" << examples;
    EXPECT_EQ(tally.unfindable, 0) << "lines read whose tail the phone index would not list";
    EXPECT_EQ(tally.staffNamed, 0) << "staff lines named for fields that are not one number";
}

// GoogleTest wants parameter names that are unique and made of letters and digits, so each group
// may be listed only once below.
std::string runName(const ::testing::TestParamInfo<GroupRun> &info)
{
    return nameOf(info.param.group);
}

INSTANTIATE_TEST_SUITE_P(Fields, PhoneLineFailClosedTest,
                         ::testing::Values(GroupRun{Group::Plain, 3001u, 8000},
                                           GroupRun{Group::Notes, 3002u, 10000},
                                           GroupRun{Group::Extensions, 3003u, 8000},
                                           GroupRun{Group::Several, 3004u, 8000},
                                           GroupRun{Group::Typos, 3005u, 6000},
                                           GroupRun{Group::Prefixes, 3006u, 8000},
                                           GroupRun{Group::OtherValues, 3007u, 8000}),
                         runName);

} // namespace
