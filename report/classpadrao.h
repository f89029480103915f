#pragma once

#include "report/constants.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using OrderedJson = nlohmann::ordered_json;

class TClassPadrao;

// How one record class reads its members from JSON: the members by lower-case name, each with
// the function that converts a JSON value into it. Built once per class.
class RecordFields
{
public:
    using Reader = std::function<void(TClassPadrao &record, const OrderedJson &value)>;

    void add(const char *memberName, Reader reader);
    // The reader of a JSON member, found without regard to letter case; null when the record
    // has no such member.
    const Reader *find(const std::string &jsonName) const;

private:
    std::unordered_map<std::string, Reader> m_readers;
};

// The base of every record read from the page's reports. A record built from a text reads the
// JSON object's members in document order into the members of the same name (compared without
// regard to case); members it does not have are ignored, missing ones keep their defaults, null
// leaves the default. A value that cannot be converted stops the reading of the whole record.
class TClassPadrao : public TReportObject
{
public:
    TClassPadrao() = default;
    TClassPadrao(const TClassPadrao &) = delete;
    TClassPadrao &operator=(const TClassPadrao &) = delete;

    // Builds a record of class R from a JSON text: reads it, pauses for pending events, writes
    // it to the console log and derives its report kind. A text that is not JSON gives an empty
    // record; a value that cannot be converted is logged as "ERROR <class>" and the members read
    // so far are kept.
    template <class R>
    static std::unique_ptr<R> Create(const QString &pAJsonString)
    {
        auto record = std::make_unique<R>();
        static_cast<TClassPadrao *>(record.get())->build(pAJsonString);
        return record;
    }

    // The reading rule alone, for a nested record or element. Throws Failure on a value that
    // cannot be converted.
    void readJson(const OrderedJson &value);

    virtual QString className() const = 0;

    // Deepest nesting of a record's JSON text: more than any report the page script writes
    // (a chat list's message's sender's picture is eight levels down). A deeper text is refused
    // whole, as it is no report of ours.
    static constexpr int kMaxJsonDepth = 16;

    QString JsonString;
    QString name;
    TTypeHeader TypeHeader = Th_None;

protected:
    virtual void build(const QString &text);
    // The pause for pending events that building a record from a text makes: the page's events
    // keep flowing while a long report is handled.
    virtual void pauseForPendingEvents();
    virtual const RecordFields &fields() const;

    static RecordFields baseFields();
};

// A record whose result is a text.
class TClassPadraoString : public TClassPadrao
{
public:
    QString result;

protected:
    const RecordFields &fields() const override;
};

// Conversions of JSON values into the kinds of record members.
namespace RecordValue {

void read(QString &member, const OrderedJson &value);
void read(bool &member, const OrderedJson &value);
void read(int &member, const OrderedJson &value);
void read(double &member, const OrderedJson &value);
void read(QStringList &member, const OrderedJson &value);

template <class T>
void read(std::unique_ptr<T> &member, const OrderedJson &value)
{
    member.reset();
    if (value.is_null())
        return;
    member = std::make_unique<T>();
    member->readJson(value);
}

void expectArray(const OrderedJson &value);

template <class T>
void read(std::vector<std::unique_ptr<T>> &member, const OrderedJson &value)
{
    member.clear();
    if (value.is_null())
        return;
    expectArray(value);
    for (const OrderedJson &element : value) {
        member.push_back(std::make_unique<T>());
        member.back()->readJson(element);
    }
}

} // namespace RecordValue

// Declares the members of record class R for the reading rule, on top of a base table:
//   static const RecordFields table = FieldsOf<TSenderClass>(baseFields()).add("id",
//   &TSenderClass::id);
template <class R>
class FieldsOf
{
public:
    explicit FieldsOf(RecordFields base)
        : m_fields(std::move(base))
    {}

    template <class M>
    FieldsOf &add(const char *memberName, M R::*member)
    {
        m_fields.add(memberName, [member](TClassPadrao &record, const OrderedJson &value) {
            RecordValue::read(static_cast<R &>(record).*member, value);
        });
        return *this;
    }

    operator RecordFields() const { return m_fields; }

private:
    RecordFields m_fields;
};

// A record whose result is a list of records of type T; it owns them and destroys them last to
// first.
template <class T>
class TClassPadraoList : public TClassPadrao
{
public:
    ~TClassPadraoList() override { ClearArray(result); }

    static void ClearArray(std::vector<std::unique_ptr<T>> &PArray)
    {
        while (!PArray.empty())
            PArray.pop_back();
    }

    std::vector<std::unique_ptr<T>> result;

protected:
    const RecordFields &fields() const override
    {
        static const RecordFields table =
            FieldsOf<TClassPadraoList<T>>(baseFields()).add("result", &TClassPadraoList<T>::result);
        return table;
    }
};
