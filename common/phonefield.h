#pragma once

#include "common/phoneline.h"

#include <QList>
#include <QString>

#include <optional>

// How a field, as an ERP stores it or staff type it, is read into lines. It fails closed: the
// field names lines only when every digit in it is accounted for by one reading (the number, its
// country, trunk, carrier and area codes, a labelled extension, a separator between whole
// numbers). A digit left over, two readings that name different lines, or a value that is also
// a CPF, CNPJ, CEP or date, and the field names none: "not found" costs a question, another
// person's line costs the shop its customers' trust.
namespace PhoneField {

struct Line
{
    PhoneLine::Kind kind = PhoneLine::Kind::Unknown;
    QString country;
    QString area;
    QString local;

    friend bool operator==(const Line &, const Line &) = default;
};

enum class Reading {
    // Notes without digits, labelled extensions and several numbers are allowed.
    AnyField,
    // Exactly one number, nothing else: digits, blanks and + ( ) - . / only.
    SoleNumber,
};

// The lines of a text already in ASCII digits and signs, in the order written; nullopt when the
// field names no line for certain.
std::optional<QList<Line>> linesOf(const QString &plain, Reading reading);

} // namespace PhoneField
