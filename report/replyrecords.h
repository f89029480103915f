#pragma once

#include "report/chatrecords.h"

// The envelope of one console line of the page: the report's name and its result text.
class TResponseConsoleMessage : public TClassPadraoString
{
public:
    QString className() const override { return QStringLiteral("TResponseConsoleMessage"); }

    static std::unique_ptr<TResponseConsoleMessage> Create(const QString &pAJsonString);

protected:
    // A result that is an object stays empty here; the report's own record reads it.
    const RecordFields &fields() const override;
};

// The paired account's identifier, reduced to the digits before its "@".
class TResponseMyNumber : public TClassPadraoString
{
public:
    QString className() const override { return QStringLiteral("TResponseMyNumber"); }

protected:
    void build(const QString &text) override;
};

// The page's report that its connection changed.
class TOnChangeConnect : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TOnChangeConnect"); }

    bool result = false;

protected:
    const RecordFields &fields() const override;
};

class TRetornoAllContacts : public TClassPadraoList<TContactClass>
{
public:
    QString className() const override { return QStringLiteral("TRetornoAllContacts"); }
};

// A list of group identifiers, one per line, cut out of the reply text.
class TRetornoAllGroups : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TRetornoAllGroups"); }

    QStringList Numbers;

protected:
    void build(const QString &text) override;
    virtual QString stripBrackets(QString text) const;
};

class TRetornoAllGroupAdmins : public TRetornoAllGroups
{
public:
    QString className() const override { return QStringLiteral("TRetornoAllGroupAdmins"); }

protected:
    QString stripBrackets(QString text) const override;
};

// Group participants as the page reports them; read, paused and logged, with no text or kind
// of its own.
class TClassAllGroupContacts : public TClassPadraoString
{
public:
    QString className() const override { return QStringLiteral("TClassAllGroupContacts"); }

protected:
    void build(const QString &text) override;
};

class TPhoneClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TPhoneClass"); }

    QString device_manufacturer;
    QString device_model;
    QString os_build_number;
    QString os_version;
    QString mnc;
    QString mcc;
    QString wa_version;

protected:
    const RecordFields &fields() const override;
};

class TResponseStatusMessage : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TResponseStatusMessage"); }

    QString id;
    QString status;

protected:
    const RecordFields &fields() const override;
};

class TGetMeClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TGetMeClass"); }

    int battery = 0;
    QString locate;
    QString lc;
    QString serverToken;
    bool plugged = false;
    QString pushname;
    QString lg;
    QString me;
    std::unique_ptr<TPhoneClass> phone;
    std::unique_ptr<TResponseStatusMessage> status;

protected:
    const RecordFields &fields() const override;
};

class TReturnCheckNumber : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TReturnCheckNumber"); }

    QString id;
    bool valid = false;

protected:
    const RecordFields &fields() const override;
};

class TResponseCheckIsValidNumber : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TResponseCheckIsValidNumber"); }

    bool result = false;
    QString number;

protected:
    const RecordFields &fields() const override;
};

class TResponseCheckIsConnected : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TResponseCheckIsConnected"); }

    bool result = false;

protected:
    const RecordFields &fields() const override;
};

// The battery percentage, as text.
class TResponseBattery : public TClassPadraoString
{
public:
    QString className() const override { return QStringLiteral("TResponseBattery"); }
};

// A profile picture's Base64, cut out of the reply text without reading it as JSON.
class TResponseGetProfilePicThumb : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TResponseGetProfilePicThumb"); }

    QString base64;

protected:
    void build(const QString &text) override;
};
