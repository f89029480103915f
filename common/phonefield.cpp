#include "common/phonefield.h"

#include "common/callingcodes.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <utility>

namespace PhoneField {
namespace {

using Kind = PhoneLine::Kind;
using Lines = QList<Line>;

const QString kBrazil = QStringLiteral("55");
// The shortest and longest international numbers a person's line has.
constexpr qsizetype kShortestInternational = 8;
constexpr qsizetype kLongestInternational = 15;
// The most digits one written number takes: "00", a carrier's code and the longest number.
constexpr qsizetype kLongestWritten = 2 + 2 + kLongestInternational;
// The most digit groups one part of a field is split into before it is taken for no phone.
constexpr qsizetype kMostGroups = 24;
// The fewest digits a number has before a labelled extension can follow it.
constexpr qsizetype kShortestBeforeExtension = 8;

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

qsizetype digitCount(QStringView text)
{
    return std::count_if(text.cbegin(), text.cend(), isDigit);
}

// ---- Values of other kinds ---------------------------------------------------------------------

// Words that say the digits near them are no phone.
const QRegularExpression &otherValueLabel()
{
    static const QRegularExpression label(
        QStringLiteral(
            R"((?<![[:alpha:]])(?:cpf|cnpj|cgc|rg|cep|insc|inscri[cç][aã]o|pedido|ped|)"
            R"(nf|nfe|nota|cod|c[oó]digo|apto?|apartamento|bloco|bl|lote|quadra|qd|)"
            R"(sala|rua|av|avenida|km|n[º°]|num|n[uú]mero|cart[aã]o|conta|ag[eê]ncia|)"
            R"(protocolo|placa|data|nasc|nascimento|venc|vencimento|valor|r\$)(?![[:alpha:]]))"),
        QRegularExpression::CaseInsensitiveOption);
    return label;
}

// A CPF, CNPJ or CEP as it is written with its own signs.
const QRegularExpression &otherValueShape()
{
    static const QRegularExpression shape(
        QStringLiteral(R"((?<!\d)(?:\d{3}\.\d{3}\.\d{3}-?\d{2}|\d{2}\.?\d{3}\.?\d{3}/\d{4}-\d{2}|)"
                       R"(\d{2}\.\d{3}-\d{3})(?!\d)|(?<![\d.-])\d{5}-\d{3}(?![\d-]))"));
    return shape;
}

bool isDayAndMonth(int day, int month)
{
    return day >= 1 && day <= 31 && month >= 1 && month <= 12;
}

// A date written with its signs: "12/03/1985", "12.03.85", "1985-03-12".
bool holdsWrittenDate(const QString &plain)
{
    static const QRegularExpression dayFirst(
        QStringLiteral(R"((?<![\d.-])(\d{1,2})([/.-])(\d{1,2})\2(\d{2}|\d{4})(?!\d|[/.-]\d))"));
    static const QRegularExpression yearFirst(
        QStringLiteral(R"((?<![\d.-])(\d{4})([/.-])(\d{1,2})\2(\d{1,2})(?!\d|[/.-]\d))"));
    const auto isYear = [](const QString &year) {
        return year.size() == 2 || (year.toInt() >= 1900 && year.toInt() <= 2099);
    };
    for (const QRegularExpressionMatch &date : dayFirst.globalMatch(plain)) {
        if (isDayAndMonth(date.captured(1).toInt(), date.captured(3).toInt()) &&
            isYear(date.captured(4)))
            return true;
    }
    for (const QRegularExpressionMatch &date : yearFirst.globalMatch(plain)) {
        const int year = date.captured(1).toInt();
        if (year >= 1900 && year <= 2099 &&
            isDayAndMonth(date.captured(4).toInt(), date.captured(3).toInt()))
            return true;
    }
    return false;
}

int digitAt(const QString &digits, qsizetype at)
{
    return digits.at(at).unicode() - u'0';
}

// The check digit of a CPF or CNPJ over the digits before it, with weights counting down from
// `highest` and wrapping to 9 after 2 (CNPJ) or not at all (CPF).
int checkDigit(const QString &digits, qsizetype count, int highest, bool wraps)
{
    int sum = 0;
    int weight = highest;
    for (qsizetype i = 0; i < count; ++i) {
        sum += digitAt(digits, i) * weight;
        weight = weight == 2 && wraps ? 9 : weight - 1;
    }
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

bool isCpf(const QString &digits)
{
    return digits.size() == 11 && checkDigit(digits, 9, 10, false) == digitAt(digits, 9) &&
           checkDigit(digits, 10, 11, false) == digitAt(digits, 10);
}

bool isCnpj(const QString &digits)
{
    return digits.size() == 14 && checkDigit(digits, 12, 5, true) == digitAt(digits, 12) &&
           checkDigit(digits, 13, 6, true) == digitAt(digits, 13);
}

// A date written as eight digits, day, month and a year of 1900 to 2099.
bool isDate(const QString &digits)
{
    if (digits.size() != 8)
        return false;
    const int day = digits.left(2).toInt();
    const int month = digits.mid(2, 2).toInt();
    const int century = digits.mid(4, 2).toInt();
    return isDayAndMonth(day, month) && (century == 19 || century == 20);
}

// A run of digits written alone (not after a country code) that is also a CPF, CNPJ or date:
// nothing tells which one was meant.
bool holdsBareOtherValue(const QString &plain)
{
    static const QRegularExpression run(QStringLiteral(R"((?<![\d+])(?<!\+\s)\d+(?!\d))"));
    for (const QRegularExpressionMatch &match : run.globalMatch(plain)) {
        const QString digits = match.captured();
        if (isCpf(digits) || isCnpj(digits) || isDate(digits))
            return true;
    }
    return false;
}

bool namesOtherValue(const QString &plain)
{
    return otherValueLabel().match(plain).hasMatch() || otherValueShape().match(plain).hasMatch() ||
           holdsWrittenDate(plain) || holdsBareOtherValue(plain);
}

// ---- Notes, labels and extensions --------------------------------------------------------------

// The trunk "0" written as "0xx" before a carrier's or an area code: "0xx17", "(0XX15 17)".
QString withPlainTrunk(QString plain)
{
    static const QRegularExpression trunk(QStringLiteral(R"((?<!\d)0\s*[xX]{2}\s*(?=\d))"));
    return plain.replace(trunk, QStringLiteral("0 "));
}

// Words that only say what kind of line the number is ("cel", "whats", "comercial"): they stand
// between numbers as a separator does.
const QRegularExpression &lineLabel()
{
    static const QRegularExpression label(
        QStringLiteral(
            R"((?<![[:alpha:]\d])(?:tel|tels|telefone|telefones|fone|fones|cel|cels|celular|)"
            R"(celulares|cell|m[oó]vel|fixo|whats|whatsapp|whatsap|wpp|zap|wa|com|coml|)"
            R"(comercial|res|resid|residencial|recado|recados|rec|contato|trabalho|trab|)"
            R"(escrit[oó]rio|loja|casa|mobile|phone|home|work|office)(?![[:alpha:]\d])\s*[.:]?)"),
        QRegularExpression::CaseInsensitiveOption);
    return label;
}

// A note in parentheses without a digit: "(comercial)", "(Maria)".
const QRegularExpression &parenthesisedNote()
{
    static const QRegularExpression note(QStringLiteral(R"(\([^()\d]*\))"));
    return note;
}

// What separates whole numbers written in one field. A blank may too: that is settled by
// reading the digits around it.
const QRegularExpression &numberSeparator()
{
    static const QRegularExpression separator(
        QStringLiteral(
            R"(\s*(?:[/;,|&\n\r\t\x{2013}\x{2014}]|(?<=\d\s)\+(?=\s)|(?<=\d)\.(?=\s))\s*)"
            R"(|\s+(?:ou|e|or|and|y)\s+)"),
        QRegularExpression::CaseInsensitiveOption);
    return separator;
}

// An extension named after the number: "ramal 21", "r. 21", "R-21", "rml 21", "ext. 21", "x21",
// "#21", also in parentheses: "(x21)", "(ramal 21)".
const QRegularExpression &namedExtension()
{
    static const QRegularExpression extension(
        QStringLiteral(R"((?<![[:alpha:]])(\(\s*)?(?:ramal|ram|rml|r|ext|extens[aã]o|x|#)\s*)"
                       R"([.:]?\s*-?\s*\d{1,4}\s*(\))?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return extension;
}

// A part without its labelled extension; unchanged when it has none.
QString withoutNamedExtension(const QString &part)
{
    const QRegularExpressionMatch match = namedExtension().match(part);
    if (!match.hasMatch() || match.hasCaptured(1) != match.hasCaptured(2) ||
        digitCount(QStringView(part).left(match.capturedStart())) < kShortestBeforeExtension)
        return part;
    return part.left(match.capturedStart());
}

// A part that is only an extension, after the number it belongs to: "3222-1100, ramal 21".
bool isLoneExtension(const QString &part)
{
    const QRegularExpressionMatch match = namedExtension().match(part);
    return match.hasMatch() && match.hasCaptured(1) == match.hasCaptured(2) &&
           digitCount(QStringView(part).left(match.capturedStart())) == 0 &&
           QStringView(part).left(match.capturedStart()).trimmed().isEmpty();
}

// A note after the last digit ("98123-4567 falar com Ana"): words, never digits.
QString withoutTrailingNote(const QString &part)
{
    const auto lastDigit = std::find_if(part.crbegin(), part.crend(), isDigit);
    const qsizetype end = part.crend() - lastDigit;
    // "2º andar", "18h", "3x": the digits are the note's.
    if (end < part.size() && part.at(end).isLetter())
        return part;
    const QStringView rest = QStringView(part).mid(end);
    const bool hasWord =
        std::any_of(rest.cbegin(), rest.cend(), [](QChar c) { return c.isLetter(); });
    return hasWord ? part.left(end) : part;
}

// ---- Digit groups ------------------------------------------------------------------------------

// A run of digits and the signs written before it (after the run before).
struct Group
{
    QString signs;
    QString digits;
};

// The groups of a part, and the signs after the last; nullopt when the part holds anything but
// digits, blanks and the signs numbers are written with.
struct Groups
{
    QList<Group> groups;
    QString trailing;
};

std::optional<Groups> groupsOf(const QString &part)
{
    static const QString kSigns = QStringLiteral("+()-.");
    Groups result;
    QString signs;
    bool inDigits = false;
    for (const QChar c : part) {
        if (isDigit(c)) {
            if (!inDigits)
                result.groups.append({std::exchange(signs, QString()), {}});
            inDigits = true;
            result.groups.last().digits.append(c);
        } else if (c.isSpace() || kSigns.contains(c)) {
            inDigits = false;
            signs.append(c.isSpace() ? QLatin1Char(' ') : c);
        } else {
            return std::nullopt;
        }
    }
    result.trailing = signs;
    return result;
}

QString withoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

// A number as written: its digits, where the groups of them meet, where a parenthesis opens
// and closes (digit positions), a leading "+".
struct Written
{
    QString digits;
    QList<qsizetype> cuts;
    // The signs written at each cut.
    QStringList separators;
    qsizetype open = -1;
    qsizetype close = -1;
    bool plus = false;
    bool wellFormed = true;
    // The last group follows a hyphen: it may be an extension ("3222-1100-21").
    bool hyphenBeforeLast = false;
};

void markParenthesis(Written &number, qsizetype &mark)
{
    if (mark >= 0)
        number.wellFormed = false;
    mark = number.digits.size();
}

// What may stand between two groups of one number: a blank, "-", ".", and parentheses around
// the codes before the local number.
void addSigns(Written &number, const QString &signs)
{
    static const QSet<QString> kBetweenGroups = {
        QString(),           QStringLiteral("-"),  QStringLiteral("."),
        QStringLiteral(")"), QStringLiteral(")-"), QStringLiteral(")."),
        QStringLiteral("("), QStringLiteral("-("), QStringLiteral(".(")};
    const QString core = withoutBlanks(signs);
    if (!kBetweenGroups.contains(core))
        number.wellFormed = false;
    if (core.contains(QLatin1Char(')')))
        markParenthesis(number, number.close);
    if (core.contains(QLatin1Char('(')))
        markParenthesis(number, number.open);
    number.cuts.append(number.digits.size());
    number.separators.append(signs);
}

Written writtenNumber(const QList<Group> &groups, qsizetype from, qsizetype to, const QString &lead)
{
    Written number;
    if (lead == QLatin1String("+"))
        number.plus = true;
    else if (lead == QLatin1String("("))
        number.open = 0;
    else if (!lead.isEmpty())
        number.wellFormed = false;
    for (qsizetype i = from; i < to; ++i) {
        if (i > from)
            addSigns(number, groups.at(i).signs);
        number.digits += groups.at(i).digits;
    }
    number.hyphenBeforeLast = to - from >= 2 && groups.at(to - 1).signs == QLatin1String("-");
    if ((number.open < 0) != (number.close < 0) || number.open > number.close)
        number.wellFormed = false;
    return number;
}

// The same number without its last group.
Written withoutLastGroup(const Written &number)
{
    Written shorter = number;
    shorter.digits.truncate(number.cuts.last());
    shorter.cuts.removeLast();
    shorter.separators.removeLast();
    shorter.hyphenBeforeLast = false;
    return shorter;
}

// ---- Readings of one number --------------------------------------------------------------------

// Brazil's long-distance carriers' codes, dialled after the trunk "0" or the international "00".
bool isCarrierCode(QStringView digits)
{
    static const std::array<QStringView, 13> kCarriers = {
        u"12", u"14", u"15", u"21", u"22", u"23", u"25", u"31", u"41", u"43", u"55", u"65", u"99"};
    return std::find(kCarriers.cbegin(), kCarriers.cend(), digits) != kCarriers.cend();
}

// A local number: a landline or old mobile of eight digits, a mobile of nine with its 9.
bool isLocalNumber(QStringView local)
{
    if (local.size() == 9)
        return local.at(0) == QLatin1Char('9');
    return local.size() == 8 && local.at(0) >= QLatin1Char('2');
}

// An area code and a local number, however grouped.
bool isAreaAndLocal(const QString &digits)
{
    return (digits.size() == 10 || digits.size() == 11) && PhoneLine::isAreaCode(digits.left(2)) &&
           isLocalNumber(QStringView(digits).mid(2));
}

// Whether the groups of a Brazilian number meet only where its parts do: after each code
// (`ends`), before the local number's last four digits, after a mobile's leading 9. A cut
// anywhere else means digits of one part were written with another's: "1) 98123-4567",
// "(0341) 15-519-1511".
bool fitsBrazilian(const Written &number, const QList<qsizetype> &ends, qsizetype localStart)
{
    const qsizetype size = number.digits.size();
    const bool mobile = size - localStart == 9;
    for (const qsizetype cut : number.cuts) {
        if (!ends.contains(cut) && cut != size - 4 && !(mobile && cut == localStart + 1))
            return false;
    }
    if (number.open < 0)
        return true;
    return localStart > 0 && number.close == localStart &&
           (number.open == 0 || ends.contains(number.open));
}

std::optional<Line> brazilianReading(const Written &number, qsizetype areaStart,
                                     QList<qsizetype> ends)
{
    const QString national = number.digits.mid(areaStart);
    if (national.size() != 10 && national.size() != 11)
        return std::nullopt;
    const QString area = national.left(2);
    const QString local = national.mid(2);
    if (!PhoneLine::isAreaCode(area) || !isLocalNumber(local))
        return std::nullopt;
    ends.append(areaStart + 2);
    if (!fitsBrazilian(number, ends, areaStart + 2))
        return std::nullopt;
    return Line{Kind::Brazilian, kBrazil, area, local};
}

// A local number alone. Eight digits from 1 on are taken as ERPs have always stored them: no
// partner's line starts so, and the registration writes such a line of a chat in that form.
std::optional<Line> localReading(const Written &number)
{
    const bool local = isLocalNumber(number.digits) ||
                       (number.digits.size() == 8 && number.digits.at(0) == QLatin1Char('1'));
    if (number.plus || number.open >= 0 || !local || !fitsBrazilian(number, {}, 0))
        return std::nullopt;
    return Line{Kind::LocalOnly, {}, {}, number.digits};
}

// Whether the groups of a foreign number fit it: none inside its calling code, and when the
// national number is grouped, a cut after the code; parentheses around a trunk "(0)", the
// first group after the code.
bool fitsForeign(const Written &number, qsizetype codeStart, const QList<qsizetype> &ends,
                 qsizetype codeEnd)
{
    bool groupedAfterCode = false;
    for (const qsizetype cut : number.cuts) {
        if ((cut <= codeStart && !ends.contains(cut)) || (cut > codeStart && cut < codeEnd))
            return false;
        groupedAfterCode = groupedAfterCode || cut > codeEnd;
    }
    if (groupedAfterCode && !number.cuts.contains(codeEnd))
        return false;
    return number.open < 0 || number.open == codeEnd;
}

bool isPossibleInternational(const QString &international)
{
    return international.size() >= kShortestInternational &&
           international.size() <= kLongestInternational &&
           CallingCodes::isPossibleNumber(international);
}

QString collapsedBlanks(const QString &signs)
{
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    return QString(signs).replace(blanks, QStringLiteral(" "));
}

// Whether the last group, apart by a blank and by other signs than the groups before it, may be
// a note after a whole foreign number: "+49 151-70417037 - 9" is that number and "9", or a
// longer one. No reading is certain.
bool endsWithNote(const Written &number, const QString &international)
{
    const qsizetype cuts = number.separators.size();
    if (cuts < 2)
        return false;
    const QString last = collapsedBlanks(number.separators.last());
    const QString before = collapsedBlanks(number.separators.at(cuts - 2));
    if (!last.contains(QLatin1Char(' ')) || last == before || before.contains(QLatin1Char(')')))
        return false;
    const qsizetype lastGroup = number.digits.size() - number.cuts.last();
    return isPossibleInternational(international.chopped(lastGroup));
}

std::optional<Line> foreignReading(const Written &number, qsizetype codeStart,
                                   const QList<qsizetype> &ends)
{
    const QString digits = number.digits.mid(codeStart);
    const qsizetype codeLength = CallingCodes::codeLengthOf(digits);
    if (codeLength == 0 || digits.startsWith(kBrazil))
        return std::nullopt;
    const qsizetype codeEnd = codeStart + codeLength;
    if (!fitsForeign(number, codeStart, ends, codeEnd))
        return std::nullopt;
    // "+44 (0) 20 …": the trunk "0" that callers inside the country dial is no part of it.
    const bool trunk = number.open == codeEnd && number.close == codeEnd + 1 &&
                       number.digits.at(codeEnd) == QLatin1Char('0');
    const QString international =
        digits.left(codeLength) + digits.mid(codeLength + (trunk ? 1 : 0));
    if (!isPossibleInternational(international) || endsWithNote(number, international))
        return std::nullopt;
    return Line{Kind::Foreign, international, {}, {}};
}

// After "+", "00" or "00" and a carrier: a country code and its number.
std::optional<Line> internationalReading(const Written &number, qsizetype codeStart,
                                         QList<qsizetype> ends)
{
    if (!QStringView(number.digits).mid(codeStart).startsWith(kBrazil))
        return foreignReading(number, codeStart, ends);
    ends.append(codeStart + 2);
    // A trunk "0" written after the country code: "+55 (017) 98123-4567".
    if (number.digits.size() > codeStart + 2 &&
        number.digits.at(codeStart + 2) == QLatin1Char('0')) {
        ends.append(codeStart + 3);
        return brazilianReading(number, codeStart + 3, ends);
    }
    return brazilianReading(number, codeStart + 2, ends);
}

void addReading(QList<Line> &readings, const std::optional<Line> &line)
{
    if (line && !readings.contains(*line))
        readings.append(*line);
}

// An international call dialled from Brazil: "00", a carrier's code, the number; or "00" and
// the number straight away ("0055 …", "00351 …").
void addDialledInternational(QList<Line> &readings, const Written &number)
{
    // "0055" is Brazil's code as Europe dials it before any carrier's.
    const QStringView carrier = QStringView(number.digits).mid(2, 2);
    if (isCarrierCode(carrier) && carrier != kBrazil)
        addReading(readings, internationalReading(number, 4, {2, 4}));
    addReading(readings, internationalReading(number, 2, {2}));
}

// A trunk "0" before the area code, with a carrier's code between them or not.
void addTrunkDialled(QList<Line> &readings, const Written &number)
{
    const qsizetype size = number.digits.size();
    if ((size == 13 || size == 14) && isCarrierCode(QStringView(number.digits).mid(1, 2)))
        addReading(readings, brazilianReading(number, 3, {1, 3}));
    if (size == 11 || size == 12)
        addReading(readings, brazilianReading(number, 1, {1}));
}

// Whether digits without "+" or "00" hold a Brazilian line with digits left over: an area code
// and local number however grouped ("91 98292-4303 55"), or a local number written as one
// ("2 3222-1100 4"). Read as another country's number, they would be a stranger's.
bool holdsBrazilianLine(const Written &number)
{
    QList<qsizetype> bounds = number.cuts;
    bounds.prepend(0);
    bounds.append(number.digits.size());
    const auto digitsBetween = [&](qsizetype from, qsizetype to) {
        return number.digits.mid(bounds[from], bounds[to] - bounds[from]);
    };
    for (qsizetype from = 0; from + 1 < bounds.size(); ++from) {
        for (qsizetype to = from + 1; to < bounds.size(); ++to) {
            if ((from > 0 || to < bounds.size() - 1) && isAreaAndLocal(digitsBetween(from, to)))
                return true;
        }
        const bool writtenAsLocal = from + 2 < bounds.size() &&
                                    bounds[from + 2] - bounds[from + 1] == 4 &&
                                    (number.separators.at(from) == QLatin1String("-") ||
                                     number.separators.at(from) == QLatin1String("."));
        if (writtenAsLocal && isLocalNumber(digitsBetween(from, from + 2)))
            return true;
    }
    return false;
}

// Digits without "+" or "0" before them: an area code and local number ("55" before them when
// the country is written), the local number alone, or another country's number without "+"
// where the digits are no Brazilian line however they are grouped.
void addPlain(QList<Line> &readings, const Written &number)
{
    const qsizetype size = number.digits.size();
    const qsizetype before = readings.size();
    if ((size == 12 || size == 13) && number.digits.startsWith(kBrazil))
        addReading(readings, brazilianReading(number, 2, {2}));
    if (size == 10 || size == 11)
        addReading(readings, brazilianReading(number, 0, {}));
    if (size == 8 || size == 9)
        addReading(readings, localReading(number));
    if (readings.size() == before && size >= 10 && !isAreaAndLocal(number.digits) &&
        !holdsBrazilianLine(number))
        addReading(readings, foreignReading(number, 0, {}));
}

QList<Line> wholeReadings(const Written &number)
{
    QList<Line> readings;
    if (!number.wellFormed || number.digits.size() > kLongestWritten)
        return readings;
    if (number.plus)
        addReading(readings, internationalReading(number, 0, {}));
    else if (number.digits.startsWith(QStringLiteral("00")))
        addDialledInternational(readings, number);
    else if (number.digits.startsWith(QLatin1Char('0')))
        addTrunkDialled(readings, number);
    else
        addPlain(readings, number);
    return readings;
}

// An extension right after a hyphen ("3222-1100-21") where the rest is a Brazilian number
// written with its local number's last four digits apart by one sign.
QList<Line> hyphenExtensionReadings(const Written &number)
{
    if (!number.hyphenBeforeLast || number.digits.size() - number.cuts.last() > 4)
        return {};
    const Written rest = withoutLastGroup(number);
    const qsizetype lastFour = rest.cuts.indexOf(rest.digits.size() - 4);
    static const QStringList kLocalSeparators = {QStringLiteral(" "), QStringLiteral("-"),
                                                 QStringLiteral(".")};
    if (lastFour < 0 || !kLocalSeparators.contains(rest.separators.at(lastFour)))
        return {};
    const QList<Line> readings = wholeReadings(rest);
    const bool brazilian = std::any_of(readings.cbegin(), readings.cend(),
                                       [](const Line &line) { return line.kind != Kind::Foreign; });
    return brazilian ? readings : QList<Line>();
}

QList<Line> readingsOf(const Written &number, Reading reading)
{
    QList<Line> readings = wholeReadings(number);
    const QList<Line> extended = hyphenExtensionReadings(number);
    // A sole number has no extension: one that may be read with it is not that.
    if (!extended.isEmpty() && reading == Reading::SoleNumber)
        return {};
    for (const Line &line : extended)
        addReading(readings, line);
    // Digits without "+" or "00" are another country's number only where they are no
    // Brazilian line, an extension after it included.
    const bool dialledAbroad = number.plus || number.digits.startsWith(QStringLiteral("00"));
    const auto isForeign = [](const Line &line) {
        return line.kind == Kind::Foreign;
    };
    if (!dialledAbroad && !std::all_of(readings.cbegin(), readings.cend(), isForeign))
        readings.removeIf(isForeign);
    return readings;
}

// ---- Several numbers in one part ---------------------------------------------------------------

// Where a blank between two groups may separate two numbers: the signs before it belong to no
// number ("-" of " - "), those after it lead the next ("+", "("). Nullopt where no number may
// end.
std::optional<QString> leadAfterSeparator(const QString &signs)
{
    const qsizetype blank = signs.lastIndexOf(QLatin1Char(' '));
    if (blank < 0)
        return std::nullopt;
    const QString lead = signs.mid(blank + 1);
    const QString before = withoutBlanks(signs.left(blank));
    if ((!lead.isEmpty() && lead != QLatin1String("+") && lead != QLatin1String("(")) ||
        (!before.isEmpty() && before != QLatin1String("-")))
        return std::nullopt;
    return lead;
}

// Every way the groups from `from` on read as whole numbers, one after another; two different
// ones are enough to know the part is ambiguous.
class PartReader
{
public:
    PartReader(const QList<Group> &groups, QString lead, Reading reading)
        : m_groups(groups)
        , m_firstLead(std::move(lead))
        , m_reading(reading)
        , m_memo(groups.size())
    {}

    QList<Lines> readingsFrom(qsizetype from)
    {
        if (from == m_groups.size())
            return {Lines{}};
        if (m_memo[from])
            return *m_memo[from];
        QList<Lines> found;
        const QString lead = from == 0 ? m_firstLead : *leadAfterSeparator(m_groups[from].signs);
        qsizetype digits = 0;
        for (qsizetype to = from + 1; to <= m_groups.size() && found.size() < 2; ++to) {
            digits += m_groups[to - 1].digits.size();
            if (digits > kLongestWritten)
                break;
            if (!endsANumber(to))
                continue;
            const QList<Line> lines =
                readingsOf(writtenNumber(m_groups, from, to, lead), m_reading);
            if (lines.isEmpty())
                continue;
            for (const Lines &rest : readingsFrom(to)) {
                for (const Line &line : lines)
                    addDistinct(found, Lines{line} + rest);
            }
        }
        m_memo[from] = found;
        return found;
    }

private:
    bool endsANumber(qsizetype to) const
    {
        if (to == m_groups.size())
            return true;
        return m_reading == Reading::AnyField && leadAfterSeparator(m_groups[to].signs).has_value();
    }

    static void addDistinct(QList<Lines> &found, const Lines &lines)
    {
        if (!found.contains(lines))
            found.append(lines);
    }

    const QList<Group> &m_groups;
    QString m_firstLead;
    Reading m_reading;
    QList<std::optional<QList<Lines>>> m_memo;
};

// The lines of one part between separators; an empty list for a note without digits.
std::optional<Lines> linesOfPart(QString part, Reading reading)
{
    if (digitCount(part) == 0)
        return reading == Reading::AnyField ? std::optional(Lines{}) : std::nullopt;
    if (reading == Reading::AnyField)
        part = withoutNamedExtension(withoutTrailingNote(part));
    const std::optional<Groups> groups = groupsOf(part);
    if (!groups || groups->groups.size() > kMostGroups)
        return std::nullopt;
    const QString lead = withoutBlanks(groups->groups.first().signs);
    const QString trailing = withoutBlanks(groups->trailing);
    if (!trailing.isEmpty() && trailing != QLatin1String("."))
        return std::nullopt;
    const QList<Lines> readings = PartReader(groups->groups, lead, reading).readingsFrom(0);
    if (readings.size() != 1)
        return std::nullopt;
    return readings.first();
}

// The parts of a field between the signs and words that separate numbers, notes and labels
// of the kind of line taken out.
QStringList partsOf(const QString &plain, Reading reading)
{
    if (reading == Reading::SoleNumber)
        return plain.split(numberSeparator());
    QString text = plain;
    text.replace(parenthesisedNote(), QStringLiteral(" "));
    text.replace(lineLabel(), QStringLiteral(";"));
    return text.split(numberSeparator(), Qt::SkipEmptyParts);
}

bool isSoleNumberText(const QString &plain)
{
    static const QString kSigns = QStringLiteral("+()-./ ");
    return std::all_of(plain.cbegin(), plain.cend(),
                       [](QChar c) { return isDigit(c) || kSigns.contains(c); });
}

// "48/99933-6092": an ERP's way of writing the area before the number. Two digits at the start
// that are an area code in use, a slash, and a local number right after it.
const QRegularExpression &areaBeforeSlash()
{
    static const QRegularExpression area(QStringLiteral(R"(^\s*\(?\s*(\d{2})\s*\)?\s*/\s*(?=\d))"));
    return area;
}

// Only a whole local number takes the area; anything else after the slash names nobody.
std::optional<QList<Line>> withAreaBeforeSlash(const QString &area, const QString &rest)
{
    std::optional<QList<Line>> lines = linesOf(rest, Reading::AnyField);
    if (!PhoneLine::isAreaCode(area) || !lines || lines->isEmpty() ||
        lines->first().kind != Kind::LocalOnly || !isLocalNumber(lines->first().local))
        return std::nullopt;
    lines->first() = Line{Kind::Brazilian, kBrazil, area, lines->first().local};
    return lines;
}

} // namespace

std::optional<QList<Line>> linesOf(const QString &plain, Reading reading)
{

    if (reading == Reading::SoleNumber && !isSoleNumberText(plain))
        return std::nullopt;
    const QString text = reading == Reading::AnyField ? withPlainTrunk(plain) : plain;
    if (namesOtherValue(text))
        return std::nullopt;
    if (reading == Reading::AnyField) {
        const QRegularExpressionMatch area = areaBeforeSlash().match(text);
        if (area.hasMatch())
            return withAreaBeforeSlash(area.captured(1), text.mid(area.capturedEnd()));
    }
    Lines lines;
    for (const QString &part : partsOf(text, reading)) {
        if (reading == Reading::AnyField && !lines.isEmpty() && isLoneExtension(part))
            continue;
        const std::optional<Lines> read = linesOfPart(part, reading);
        if (!read)
            return std::nullopt;
        lines += *read;
    }
    if (reading == Reading::SoleNumber && lines.size() != 1)
        return std::nullopt;
    return lines;
}

} // namespace PhoneField
