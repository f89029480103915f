#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace PhoneField {
struct Line;
}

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
    // Every line a field holds, as an ERP stores it or staff type it: "98123-4567",
    // "(17) 98123-4567", "17981234567", "+55 17 98123-4567", "5517981234567",
    // "+44 20 3333 4444"; several numbers apart ("(17) 98123-4567 / 3222-1100", also ";", ",",
    // "|", "&", " + ", ". ", " - ", a blank, a tab, a line break, a dash, " ou ", " e ", " or ",
    // " and ", " y "), where a number without area code takes the one before it. An extension
    // ("3222-1100 ramal 21", "r. 21", "R-21", "rml 21", "ext 21", "x21", "(x21)", "(ramal 21)",
    // "3222-1100-21") is no part of the line; trunk and carrier codes ("0 15 17 98123-4567",
    // "0xx17 …", "+55 (017) …", "0021 44 …", "0055 …") are dialling, not the line; notes
    // without digits ("cel", "(comercial)", "falar com Ana") are no part of it; digits of any
    // script count. None at all when any digit is left over, when the field reads as two
    // different lines, or when it is also a CPF, CNPJ, CEP or date (PhoneField).
    static QList<PhoneLine> linesIn(const QString &text);
    // The tail() of every line linesIn() reads, quicker: for one number written with digits
    // and the usual signs its last eight digits, also when it is no line at all (the tail only
    // narrows candidates; sameLine decides).
    static QStringList tailsIn(const QString &text);
    // The first line of the text, or none.
    static PhoneLine fromWritten(const QString &text);
    // The line of a field that holds exactly one number and nothing else (digits, blanks and
    // + ( ) - . / only): no note, no extension, no second number. Unknown otherwise. A staff
    // line is named so strictly.
    static PhoneLine soleLine(const QString &text);
    // Whether two digits are an area code in use in Brazil.
    static bool isAreaCode(QStringView digits);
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
    // The international digits in one form for every way the line is written: a mobile with its
    // ninth digit, as the chat service's older chats leave it out.
    QString fullInternational() const;
    // Whether two numbers are the same line; `shopArea` stands in for a missing area code.
    static bool sameLine(const PhoneLine &a, const PhoneLine &b, const QString &shopArea);
    // The last eight digits, which every written form of the line ends with: a bound value that
    // narrows the ERP's rows to candidates before sameLine decides.
    QString tail() const;
    // How a registration writes the line into an ERP column of `width` characters (0: no
    // limit), for the shops of `shopAreas` (the registering shop's area first, empty when
    // unknown, then those of the chain's other shops): the longest written form that fits and
    // reads back as this line in each of them. A line of the shop's area (or of any area when it
    // is unknown) as the local number with a hyphen, as the ERP always did, unless a shop of
    // another area would read that as one of its own; another area as "(21) 98765-4321";
    // another country as "+" and its digits; shorter forms down to the digits alone and a
    // mobile's old 8-digit number. Empty when no form fits: such a line cannot be stored so
    // that it is found again.
    QString storedForm(const QStringList &shopAreas, int width) const;
    // One key per line, at most 20 characters, for the claim a registration makes on it: both
    // forms of a mobile share it.
    QString claimKey() const;

private:
    PhoneLine(Kind kind, QString country, QString area, QString local);
    static PhoneLine brazilian(const QString &area, const QString &local);
    static PhoneLine fromLine(const PhoneField::Line &line);
    // Every way of writing the line that a registration may store, without its area code or
    // with it, longest first.
    QStringList writtenForms(bool withArea) const;
    // The local number as compared: an 8-digit mobile takes its ninth digit.
    QString comparableLocal() const;

    Kind m_kind = Kind::Unknown;
    QString m_country;
    QString m_area;
    QString m_local;
};
