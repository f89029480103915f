#include "common/phoneline.h"

#include "common/digits.h"

#include <QStringList>

namespace {

const QString kBrazil = QStringLiteral("55");
const QString kPersonSuffix = QStringLiteral("@c.us");
// The shortest and longest international numbers the chat service gives a person.
constexpr qsizetype kShortestNumber = 8;
constexpr qsizetype kLongestNumber = 15;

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

// Brazilian area codes run from 11 to 99 without a zero digit.
bool isArea(QStringView digits)
{
    return digits.size() == 2 && !digits.contains(QLatin1Char('0'));
}

// Area code and local number written together without the country code: ten digits with a
// landline or old mobile number, eleven with a mobile's leading 9. Anything else of that length
// is another country's number written without its "+".
bool isAreaAndLocal(const QString &digits)
{
    if (!isArea(QStringView(digits).left(2)))
        return false;
    if (digits.size() == 11)
        return digits.at(2) == QLatin1Char('9');
    return digits.size() == 10 && digits.at(2) >= QLatin1Char('2');
}

QString hyphenated(const QString &local)
{
    return local.left(local.size() - 4) + QLatin1Char('-') + local.right(4);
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

PhoneLine PhoneLine::fromWritten(const QString &text)
{
    QString digits = keepDecimalDigits(text);
    if (text.trimmed().startsWith(QLatin1Char('+')))
        return fromInternational(digits);
    // A trunk "0" before the area code: "(017) 98123-4567".
    if ((digits.size() == 11 || digits.size() == 12) && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() == 8 || digits.size() == 9)
        return {Kind::LocalOnly, {}, {}, digits};
    if (isAreaAndLocal(digits))
        return brazilian(digits.left(2), digits.mid(2));
    return fromInternational(digits);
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
    return digits.right(8);
}

QString PhoneLine::storedForm(const QString &shopArea, int width) const
{
    QStringList forms;
    if (m_kind == Kind::Brazilian && (shopArea.isEmpty() || shopArea == m_area))
        forms = {hyphenated(m_local)};
    else if (m_kind == Kind::Brazilian)
        forms = {QLatin1Char('(') + m_area + QStringLiteral(") ") + hyphenated(m_local),
                 m_area + m_local};
    else if (m_kind == Kind::Foreign)
        forms = {QLatin1Char('+') + m_country, m_country};
    for (const QString &form : std::as_const(forms)) {
        if (width <= 0 || form.size() <= width)
            return form;
    }
    return {};
}

QString PhoneLine::lockName() const
{
    const QString key = m_kind == Kind::Foreign ? QLatin1Char('+') + m_country
                                                : m_area + QLatin1Char('-') + comparableLocal();
    return QStringLiteral("pontuaro-linha-") + key;
}
