/*
 * Fills records from JSON text. build() parses the text under a depth limit, and readJson() then
 * looks each key up in the record's table from fields() and runs its reader, which ends in one of
 * the RecordValue::read overloads. A value of the wrong kind travels back as ValueKindError, gains
 * the class and key in readJson() and is logged in build(). Members the JSON lacks are not reset,
 * so a record that is used again keeps its old values for them.
 */
#include "report/classpadrao.h"

#include "common/failure.h"
#include "report/consolelog.h"
#include "report/diversos.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace {

// A JSON value of the wrong kind for its member; the record reading names the member.
class ValueKindError : public Failure
{
public:
    ValueKindError(const char *expected, const OrderedJson &value)
        : Failure(QStringLiteral("esperado %1, recebido %2")
                      .arg(QLatin1String(expected), QLatin1String(value.type_name())))
    {}
};

// tolower is undefined for negative values, which plain char can give for bytes above 127, hence
// the cast to unsigned char.
std::string lowerCase(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

void RecordFields::add(const char *memberName, Reader reader)
{
    // Adding a name again replaces its reader, so a derived table can override an entry of the
    // base.
    m_readers[lowerCase(memberName)] = std::move(reader);
}

const RecordFields::Reader *RecordFields::find(const std::string &jsonName) const
{
    const auto found = m_readers.find(lowerCase(jsonName));
    return found == m_readers.end() ? nullptr : &found->second;
}

void TClassPadrao::readJson(const OrderedJson &value)
{
    if (!value.is_object())
        throw Failure(QStringLiteral("%1: esperado um objeto JSON, recebido %2")
                          .arg(className(), QLatin1String(value.type_name())));
    const RecordFields &table = fields();
    for (const auto &[key, member] : value.items()) {
        const RecordFields::Reader *reader = table.find(key);
        if (!reader)
            continue;
        // Only ValueKindError is caught. A Failure from a nested record already names its class
        // and key and passes on without a second prefix.
        try {
            (*reader)(*this, member);
        } catch (const ValueKindError &error) {
            throw Failure(QStringLiteral("%1.%2: %3")
                              .arg(className(), QString::fromStdString(key), error.text()));
        }
    }
}

void TClassPadrao::build(const QString &text)
{
    // Refusing a deep value only drops that value from the document, so the flag is needed to
    // reject the whole text.
    bool tooDeep = false;
    const OrderedJson::parser_callback_t limitDepth =
        [&tooDeep](int depth, OrderedJson::parse_event_t, OrderedJson &) {
            if (depth <= kMaxJsonDepth)
                return true;
            tooDeep = true;
            return false;
        };
    const OrderedJson document =
        OrderedJson::parse(ReplaceLoneSurrogateEscapes(text).toStdString(), limitDepth, false);
    // Checked before is_discarded(), so that a text both too deep and malformed is still logged.
    if (tooDeep) {
        LogAdd(QStringLiteral("texto de %1 caracteres aninhado além de %2 níveis")
                   .arg(text.size())
                   .arg(kMaxJsonDepth),
               QStringLiteral("ERROR ") + className());
        return;
    }
    if (document.is_discarded())
        return;
    try {
        // There is no rollback: members read before a failure keep their new values, while
        // JsonString and TypeHeader stay as they were.
        readJson(document);
        JsonString = text;
        pauseForPendingEvents();
        // Laying the text out costs more than reading it; only a log that keeps it pays that.
        if (ConsoleLogActive() &&
            className().compare(QLatin1String("TResponseConsoleMessage"), Qt::CaseInsensitive) != 0)
            LogAdd(PrettyJSON(text), className());
        TypeHeader = StrToTypeHeader(name);
    } catch (const std::exception &error) {
        LogAdd(failureText(error), QStringLiteral("ERROR ") + className());
    }
}

void TClassPadrao::pauseForPendingEvents()
{
    SleepNoFreeze(10);
}

// Returns a fresh table each time, so a derived class can add its entries without changing the
// base's.
RecordFields TClassPadrao::baseFields()
{
    return FieldsOf<TClassPadrao>(RecordFields()).add("name", &TClassPadrao::name);
}

const RecordFields &TClassPadrao::fields() const
{
    static const RecordFields table = baseFields();
    return table;
}

const RecordFields &TClassPadraoString::fields() const
{
    static const RecordFields table =
        FieldsOf<TClassPadraoString>(baseFields()).add("result", &TClassPadraoString::result);
    return table;
}

namespace RecordValue {

void read(QString &member, const OrderedJson &value)
{
    if (value.is_string())
        member = QString::fromStdString(value.get_ref<const std::string &>());
    else if (value.is_null())
        member.clear();
    else if (value.is_number() || value.is_boolean())
        member = QString::fromStdString(value.dump());
    else
        throw ValueKindError("texto", value);
}

void read(bool &member, const OrderedJson &value)
{
    if (value.is_boolean())
        member = value.get<bool>();
    else if (value.is_null())
        member = false;
    else
        throw ValueKindError("booleano", value);
}

void read(int &member, const OrderedJson &value)
{
    if (value.is_null()) {
        member = 0;
        return;
    }
    if (!value.is_number())
        throw ValueKindError("inteiro", value);
    const double number = value.get<double>();
    // Checked before the cast, because converting a double outside the range of int is undefined.
    // 3.0 passes; 3.5 and 2147483648 do not.
    if (number != std::trunc(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        throw ValueKindError("inteiro", value);
    member = static_cast<int>(number);
}

void read(double &member, const OrderedJson &value)
{
    if (value.is_number())
        member = value.get<double>();
    else if (value.is_null())
        member = 0;
    else
        throw ValueKindError("número", value);
}

void read(QStringList &member, const OrderedJson &value)
{
    // Cleared first, so null or a wrong kind leaves an empty list, not the old one.
    member.clear();
    if (value.is_null())
        return;
    expectArray(value);
    for (const OrderedJson &element : value) {
        QString text;
        // A null element becomes an empty text, so [1, null, "a"] still gives three entries.
        read(text, element);
        member.append(text);
    }
}

void expectArray(const OrderedJson &value)
{
    if (!value.is_array())
        throw ValueKindError("lista", value);
}

} // namespace RecordValue
