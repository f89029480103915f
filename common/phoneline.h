#pragma once

#include <QString>

// A telephone line, the only thing that tells who a chat partner or an ERP row is. A Brazilian
// line is its area code and local number (country code 55); the 8- and 9-digit forms of a mobile
// ("8765-4321", "98765-4321") are the same line. Any other country's line is its whole
// international number, never cut to local digits. What an ERP or a person writes may lack the
// area code (and the country code): such a number stands for the shop's own area when that is
// known, and is compared by its local digits alone when it is not.
class PhoneLine
{
public:
    enum class Kind { Unknown, LocalOnly, Brazilian, Foreign };

    // No line: nothing could be read.
    PhoneLine() = default;

    // The line of a chat partner: the digits of a person's identifier ("digits@c.us"); for any
    // other identifier (hidden "@lid", groups, broadcasts, malformed) the phone identifier that
    // the page reports for the sender, when it is one. Unknown otherwise.
    static PhoneLine fromChat(const QString &chatId, const QString &phoneNumber);
    // The digits of an international number as the chat service writes it ("5511987654321").
    static PhoneLine fromInternational(const QString &digits);
    // A number as an ERP stores it or staff type it: "98123-4567", "(17) 98123-4567",
    // "17981234567", "+55 17 98123-4567", "5517981234567", "+44 20 3333 4444".
    static PhoneLine fromWritten(const QString &text);
    // The area code of the shop's own phone as written in its parameters ("(17) 3222-1100"),
    // empty when it carries none.
    static QString areaOf(const QString &shopPhone);

    Kind kind() const { return m_kind; }
    bool isKnown() const { return m_kind != Kind::Unknown; }
    // "55" for a Brazilian line; for a foreign line the whole international number.
    const QString &country() const { return m_country; }
    const QString &area() const { return m_area; }
    const QString &local() const { return m_local; }

    // The international digits, as the chat service writes them; empty unless the line is
    // Brazilian or foreign.
    QString international() const;
    // Whether two numbers are the same line; `shopArea` stands in for a missing area code.
    static bool sameLine(const PhoneLine &a, const PhoneLine &b, const QString &shopArea);
    // The last eight digits, which every written form of the line ends with: a bound value that
    // narrows the ERP's rows to candidates before sameLine decides.
    QString tail() const;
    // How a registration writes the line into an ERP column of `width` characters (0: no
    // limit): a line of the shop's area (or of any area when it is unknown) as the local number
    // with a hyphen, as the ERP always did; another area as "(21) 98765-4321"; another country
    // as "+" and its digits, or the bare digits when the "+" does not fit.
    QString storedForm(const QString &shopArea, int width) const;
    // One name per line for a database lock: both forms of a mobile share it.
    QString lockName() const;

private:
    PhoneLine(Kind kind, QString country, QString area, QString local);
    static PhoneLine brazilian(const QString &area, const QString &local);
    // The local number as compared: an 8-digit mobile takes its ninth digit.
    QString comparableLocal() const;

    Kind m_kind = Kind::Unknown;
    QString m_country;
    QString m_area;
    QString m_local;
};
