#include "common/phoneline.h"

#include "common/digits.h"
#include "common/phonefield.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace {

const QString kBrazil = QStringLiteral("55");
const QString kPersonSuffix = QStringLiteral("@c.us");
// The shortest and longest international numbers the chat service gives a person.
constexpr qsizetype kShortestNumber = 8;
constexpr qsizetype kLongestNumber = 15;
// Two numbers take at least sixteen digits: fewer are one number at most.
constexpr qsizetype kLongestInternationalDigits = 15;
// Every written form of a line ends with its last eight digits.
constexpr qsizetype kTailLength = 8;

bool isAllDigits(const QString &text)
{
    return !text.isEmpty() && keepDecimalDigits(text).size() == text.size();
}

// The digits of "digits@c.us", empty for anything else.
QString personDigits(const QString &id)
{
    if (!id.endsWith(kPersonSuffix))
        return {};
    const QString digits = id.chopped(kPersonSuffix.size());
    return isAllDigits(digits) ? digits : QString();
}

QString hyphenated(const QString &local)
{
    return local.left(local.size() - 4) + QLatin1Char('-') + local.right(4);
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Fullwidth signs as their ASCII forms and every script's decimal digits as ASCII digits: a
// number typed on a phone set to another script is still the same number.
QString asciiDigitsAndSigns(const QString &text)
{
    if (isAscii(text))
        return text;
    QString plain = text.normalized(QString::NormalizationForm_KC);
    for (QChar &c : plain) {
        if (c.unicode() >= 0x80 && c.isDigit())
            c = QChar(u'0' + c.digitValue());
    }
    return plain;
}

// A cheap look before the expression: one to four digits after the last hyphen, and the
// separator of a local number's last four digits before it.
bool mayEndWithHyphenExtension(QStringView text)
{
    text = text.trimmed();
    const qsizetype hyphen = text.lastIndexOf(QLatin1Char('-'));
    if (hyphen < 0)
        return false;
    const qsizetype after = text.mid(hyphen + 1).trimmed().size();
    qsizetype lastDigit = hyphen - 1;
    while (lastDigit >= 0 && text.at(lastDigit).isSpace())
        --lastDigit;
    if (after < 1 || after > 4 || lastDigit < 4)
        return false;
    const QChar separator = text.at(lastDigit - 4);
    return separator == QLatin1Char('-') || separator == QLatin1Char('.') ||
           separator == QLatin1Char(' ');
}

// Whether the ASCII text is one number at most, written with digits and the usual signs only, whose
// line (when it is one) ends with its last eight digits: no extension after a hyphen, no trunk
// "(0)" dropped from the middle, too few digits for two numbers.
bool isPlainNumber(const QString &text, qsizetype digits)
{
    static const QString kSigns = QStringLiteral("+()-. ");
    return digits <= kLongestInternationalDigits &&
           std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.isDigit() || kSigns.contains(c); }) &&
           !text.contains(QStringLiteral("(0)")) && !mayEndWithHyphenExtension(text);
}

} // namespace

PhoneLine::PhoneLine(Kind kind, QString country, QString area, QString local)
    : m_kind(kind)
    , m_country(std::move(country))
    , m_area(std::move(area))
    , m_local(std::move(local))
{}

PhoneLine PhoneLine::brazilian(const QString &area, const QString &local)
{
    return {Kind::Brazilian, kBrazil, area, local};
}

bool PhoneLine::isAreaCode(QStringView digits)
{
    // The area codes in use in Brazil; the others of 11 to 99 belong to no line.
    static constexpr std::array<int, 67> kAreas = {
        11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 24, 27, 28, 31, 32, 33, 34, 35, 37, 38, 41, 42,
        43, 44, 45, 46, 47, 48, 49, 51, 53, 54, 55, 61, 62, 63, 64, 65, 66, 67, 68, 69, 71, 73, 74,
        75, 77, 79, 81, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92, 93, 94, 95, 96, 97, 98, 99};
    if (digits.size() != 2 || !digits.at(0).isDigit() || !digits.at(1).isDigit() ||
        digits.at(0).unicode() > u'9' || digits.at(1).unicode() > u'9')
        return false;
    const int area = (digits.at(0).unicode() - u'0') * 10 + (digits.at(1).unicode() - u'0');
    return std::binary_search(kAreas.cbegin(), kAreas.cend(), area);
}

PhoneLine PhoneLine::fromChat(const QString &chatId, const QString &phoneNumber)
{
    QString digits = personDigits(chatId);
    if (digits.isEmpty())
        digits = personDigits(phoneNumber);
    return fromInternational(digits);
}

PhoneLine PhoneLine::fromInternational(const QString &digits)
{
    if (!isAllDigits(digits) || digits.size() < kShortestNumber || digits.size() > kLongestNumber)
        return {};
    const qsizetype national = digits.size() - kBrazil.size();
    if (digits.startsWith(kBrazil) && (national == 10 || national == 11))
        return brazilian(digits.mid(2, 2), digits.mid(4));
    return {Kind::Foreign, digits, {}, {}};
}

PhoneLine PhoneLine::fromLine(const PhoneField::Line &line)
{
    return {line.kind, line.country, line.area, line.local};
}

QList<PhoneLine> PhoneLine::linesIn(const QString &text)
{
    const auto read = PhoneField::linesOf(asciiDigitsAndSigns(text), PhoneField::Reading::AnyField);
    QList<PhoneLine> lines;
    for (const PhoneField::Line &written : read.value_or(QList<PhoneField::Line>())) {
        PhoneLine line = fromLine(written);
        // "(17) 98123-4567 / 3222-1100": the second number is written in the first one's area.
        if (line.kind() == Kind::LocalOnly && !lines.isEmpty() &&
            lines.last().kind() == Kind::Brazilian)
            line = brazilian(lines.last().area(), line.local());
        lines.append(line);
    }
    return lines;
}

QStringList PhoneLine::tailsIn(const QString &text)
{
    // One number written with digits and the usual signs ends with its line's tail, whichever
    // way it reads; only the rest needs reading.
    if (isAscii(text)) {
        const QString digits = keepDecimalDigits(text);
        if (digits.size() < kShortestNumber)
            return {};
        if (isPlainNumber(text, digits.size()))
            return {digits.right(kTailLength)};
    }
    QStringList tails;
    for (const PhoneLine &line : linesIn(text))
        tails.append(line.tail());
    return tails;
}

PhoneLine PhoneLine::fromWritten(const QString &text)
{
    const QList<PhoneLine> lines = linesIn(text);
    return lines.isEmpty() ? PhoneLine() : lines.first();
}

PhoneLine PhoneLine::soleLine(const QString &text)
{
    const auto read =
        PhoneField::linesOf(asciiDigitsAndSigns(text), PhoneField::Reading::SoleNumber);
    return read && read->size() == 1 ? fromLine(read->first()) : PhoneLine();
}

QString PhoneLine::areaOf(const QString &shopPhone)
{
    const PhoneLine line = fromWritten(shopPhone);
    return line.kind() == Kind::Brazilian ? line.area() : QString();
}

QString PhoneLine::international() const
{
    switch (m_kind) {
    case Kind::Brazilian:
        return m_country + m_area + m_local;
    case Kind::Foreign:
        return m_country;
    case Kind::LocalOnly:
    case Kind::Unknown:
        break;
    }
    return {};
}

QString PhoneLine::fullInternational() const
{
    if (m_kind == Kind::Brazilian)
        return m_country + m_area + comparableLocal();
    return international();
}

QString PhoneLine::comparableLocal() const
{
    const bool oldMobile = m_local.size() == 8 && m_local.at(0) >= QLatin1Char('6');
    return oldMobile ? QLatin1Char('9') + m_local : m_local;
}

bool PhoneLine::sameLine(const PhoneLine &a, const PhoneLine &b, const QString &shopArea)
{
    if (!a.isKnown() || !b.isKnown())
        return false;
    if (a.kind() == Kind::Foreign || b.kind() == Kind::Foreign)
        return a.kind() == b.kind() && a.country() == b.country();
    const auto inShopArea = [&shopArea](const PhoneLine &line) {
        return line.kind() == Kind::LocalOnly && !shopArea.isEmpty()
                   ? brazilian(shopArea, line.local())
                   : line;
    };
    const PhoneLine left = inShopArea(a);
    const PhoneLine right = inShopArea(b);
    if (left.comparableLocal() != right.comparableLocal())
        return false;
    // Without the shop's area a number without one can only be compared by its local digits.
    return left.kind() == Kind::LocalOnly || right.kind() == Kind::LocalOnly ||
           left.area() == right.area();
}

QString PhoneLine::tail() const
{
    const QString digits = m_kind == Kind::LocalOnly ? m_local : international();
    return digits.right(kTailLength);
}

QStringList PhoneLine::writtenForms(bool withArea) const
{
    if (m_kind == Kind::Foreign)
        return {QLatin1Char('+') + m_country, m_country};
    if (m_kind != Kind::Brazilian)
        return {};
    // The old 8-digit form of a mobile is the same line, two characters shorter.
    QStringList locals = {m_local};
    if (m_local.size() == 9)
        locals.append(m_local.mid(1));
    QStringList forms;
    for (const QString &local : std::as_const(locals)) {
        if (withArea)
            forms << QLatin1Char('(') + m_area + QStringLiteral(") ") + hyphenated(local)
                  << QLatin1Char('(') + m_area + QLatin1Char(')') + hyphenated(local)
                  << m_area + hyphenated(local) << m_area + local;
        else
            forms << hyphenated(local) << local;
    }
    std::stable_sort(forms.begin(), forms.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return forms;
}

QString PhoneLine::storedForm(const QStringList &shopAreas, int width) const
{
    const QStringList readers = shopAreas.isEmpty() ? QStringList{QString()} : shopAreas;
    const QString &shopArea = readers.first();
    // Without the shop's area a number without one would be nobody's line when read back.
    const bool shopsOwnArea = !shopArea.isEmpty() && shopArea == m_area;
    // The shop's own way first; the forms with the area where another shop would misread it.
    QStringList forms = writtenForms(!shopsOwnArea);
    if (shopsOwnArea && m_kind == Kind::Brazilian)
        forms += writtenForms(true);
    const auto readsBack = [&](const QString &form) {
        return std::all_of(readers.cbegin(), readers.cend(), [&](const QString &area) {
            return sameLine(*this, fromWritten(form), area);
        });
    };
    for (const QString &form : std::as_const(forms)) {
        if ((width <= 0 || form.size() <= width) && readsBack(form))
            return form;
    }
    return {};
}

QString PhoneLine::claimKey() const
{
    return m_kind == Kind::Foreign ? QLatin1Char('+') + m_country
                                   : m_area + QLatin1Char('-') + comparableLocal();
}
