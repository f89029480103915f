/*
 * Fills the records of the page's replies from their text. Most classes only supply a table that
 * ties a JSON name to a member, built once on first use and added to the base class's fields. The
 * others override build: some adjust what the base class has read, and some cut the text by
 * position or by fixed pieces without relying on its JSON structure. Those cuts depend on the
 * exact form of the reply, so a change in the page's output must be matched here.
 */
#include "report/replyrecords.h"

#include "common/failure.h"
#include "report/consolelog.h"
#include "report/diversos.h"

namespace {

// The envelope's result: a text, or nothing when the page sent an object.
struct EnvelopeResult
{
    static void read(QString &member, const OrderedJson &value)
    {
        if (value.is_object())
            member.clear();
        else
            RecordValue::read(member, value);
    }
};

} // namespace

std::unique_ptr<TResponseConsoleMessage>
TResponseConsoleMessage::Create(const QString &pAJsonString)
{
    auto envelope = std::make_unique<TResponseConsoleMessage>();
    // The text is tested first, so one that is not JSON gives an envelope with its initial values
    // instead of an exception; the caller gets an object in both cases.
    const std::string utf8 = ReplaceLoneSurrogateEscapes(pAJsonString).toStdString();
    if (OrderedJson::accept(utf8))
        envelope->build(pAJsonString);
    return envelope;
}

const RecordFields &TResponseConsoleMessage::fields() const
{
    static const RecordFields table = [] {
        RecordFields fields = baseFields();
        // A function takes the place of the usual member pointer because this result may arrive as
        // an object, which the text member cannot hold.
        fields.add("result", [](TClassPadrao &record, const OrderedJson &value) {
            EnvelopeResult::read(static_cast<TResponseConsoleMessage &>(record).result, value);
        });
        return fields;
    }();
    return table;
}

void TResponseMyNumber::build(const QString &text)
{
    // The base class must run first, since it fills the result that is shortened below.
    TClassPadraoString::build(text);
    const qsizetype at = result.indexOf(QLatin1Char('@'));
    // "5517999@x" becomes "5517999"; a result without "@" becomes empty instead of passing for a
    // number.
    result = at < 0 ? QString() : result.left(at);
}

const RecordFields &TOnChangeConnect::fields() const
{
    static const RecordFields table =
        FieldsOf<TOnChangeConnect>(baseFields()).add("result", &TOnChangeConnect::result);
    return table;
}

// Cuts the list out by text replacement: {"result":["a","b"]} first gets a line break in place of
// the quote and comma after a, then loses its quotes to become {result:[a, line break, b]}, and
// stripBrackets leaves one identifier on each line. An empty list gives no entries, because empty
// parts are skipped.
void TRetornoAllGroups::build(const QString &text)
{
    TClassPadrao::build(text);
    QString numbers = text;
    numbers.replace(QStringLiteral("\","), QStringLiteral("\n"));
    numbers.remove(QLatin1Char('"'));
    Numbers = stripBrackets(numbers).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString TRetornoAllGroups::stripBrackets(QString text) const
{
    // The pieces are written without quotes, so this matches only after build has removed them,
    // and only when the reply has no blanks between its marks.
    text.remove(QStringLiteral("{result:["));
    text.remove(QStringLiteral("]}"));
    return text;
}

QString TRetornoAllGroupAdmins::stripBrackets(QString text) const
{
    // The whole prefix goes first; removing the single brackets before it would break the match
    // and leave "{result:" in the first entry.
    text.remove(QStringLiteral("{result:["));
    text.remove(QLatin1Char('['));
    text.remove(QLatin1Char(']'));
    text.remove(QLatin1Char('}'));
    return text;
}

void TClassAllGroupContacts::build(const QString &text)
{
    // Parsing without exceptions marks bad text as discarded, and the record then stays as it was.
    const OrderedJson document = OrderedJson::parse(text.toStdString(), nullptr, false);
    if (document.is_discarded())
        return;
    try {
        readJson(document);
        pauseForPendingEvents();
        if (ConsoleLogActive())
            LogAdd(PrettyJSON(text), className());
    } catch (const std::exception &error) {
        // A failure while reading, pausing or laying out the log text ends here as a log entry;
        // members filled before it keep their values.
        LogAdd(failureText(error), QStringLiteral("ERROR ") + className());
    }
}

const RecordFields &TPhoneClass::fields() const
{
    static const RecordFields table =
        FieldsOf<TPhoneClass>(baseFields())
            .add("device_manufacturer", &TPhoneClass::device_manufacturer)
            .add("device_model", &TPhoneClass::device_model)
            .add("os_build_number", &TPhoneClass::os_build_number)
            .add("os_version", &TPhoneClass::os_version)
            .add("mnc", &TPhoneClass::mnc)
            .add("mcc", &TPhoneClass::mcc)
            .add("wa_version", &TPhoneClass::wa_version);
    return table;
}

const RecordFields &TResponseStatusMessage::fields() const
{
    static const RecordFields table = FieldsOf<TResponseStatusMessage>(baseFields())
                                          .add("id", &TResponseStatusMessage::id)
                                          .add("status", &TResponseStatusMessage::status);
    return table;
}

const RecordFields &TGetMeClass::fields() const
{
    // phone and status are records of their own behind pointers that start out null, so test them
    // before use.
    static const RecordFields table = FieldsOf<TGetMeClass>(baseFields())
                                          .add("battery", &TGetMeClass::battery)
                                          .add("locate", &TGetMeClass::locate)
                                          .add("lc", &TGetMeClass::lc)
                                          .add("serverToken", &TGetMeClass::serverToken)
                                          .add("plugged", &TGetMeClass::plugged)
                                          .add("pushname", &TGetMeClass::pushname)
                                          .add("lg", &TGetMeClass::lg)
                                          .add("me", &TGetMeClass::me)
                                          .add("phone", &TGetMeClass::phone)
                                          .add("status", &TGetMeClass::status);
    return table;
}

const RecordFields &TReturnCheckNumber::fields() const
{
    static const RecordFields table = FieldsOf<TReturnCheckNumber>(baseFields())
                                          .add("id", &TReturnCheckNumber::id)
                                          .add("valid", &TReturnCheckNumber::valid);
    return table;
}

const RecordFields &TResponseCheckIsValidNumber::fields() const
{
    static const RecordFields table = FieldsOf<TResponseCheckIsValidNumber>(baseFields())
                                          .add("result", &TResponseCheckIsValidNumber::result)
                                          .add("number", &TResponseCheckIsValidNumber::number);
    return table;
}

const RecordFields &TResponseCheckIsConnected::fields() const
{
    static const RecordFields table = FieldsOf<TResponseCheckIsConnected>(baseFields())
                                          .add("result", &TResponseCheckIsConnected::result);
    return table;
}

void TResponseGetProfilePicThumb::build(const QString &text)
{
    // Drops the 33 characters in front of the picture and the two that close the reply: 100
    // characters leave 65, and 35 or fewer leave an empty text.
    base64 = text.mid(33);
    base64.chop(2);
}
