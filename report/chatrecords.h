/*
 * Declares the tree of records that a chat report is read into: a chat owns its contact, group
 * data, presence and messages, and a message owns its sender, media data, buttons and, where
 * given, a chat again. Each record supplies its name for logs and errors and its table of JSON
 * names, which TClassPadrao uses to fill the members. Nested records sit in unique_ptr, so a
 * record that has them cannot be copied and deletes them with itself. Numbers start at 0 and flags
 * at false, as a JSON null also leaves them, so neither tells an absent value from a real one.
 */
#pragma once

#include "report/classpadrao.h"

// The records of the page's chat reports, member by member as the page script names them.
// A nested record that the JSON lacks is absent (null); an array it lacks is empty.

class TChatClass;
class TMessagesClass;

class TLastReceivedKeyClass : public TClassPadrao
{
public:
    // This text opens the error messages, as in "TLastReceivedKeyClass.fromMe: esperado booleano,
    // recebido string".
    QString className() const override { return QStringLiteral("TLastReceivedKeyClass"); }

    QString _serialized;
    // The initial value matters: readJson leaves a member alone when the JSON lacks its key, so
    // without it the flag would be indeterminate.
    bool fromMe = false;
    QString id;
    QString remote;

protected:
    const RecordFields &fields() const override;
};

class TProfilePicThumbObjClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TProfilePicThumbObjClass"); }

    QString eurl;
    QString id;
    QString img;
    QString imgFull;
    QString tag;

protected:
    const RecordFields &fields() const override;
};

class TContactClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TContactClass"); }

    QString id;
    QString pushname;
    QString type;
    QString verifiedName;
    QString msgs;
    QString sectionHeader;
    QString formattedName;
    // The person's phone identifier ("digits@c.us") when the page knows it, also for a chat
    // under a hidden identifier; empty when unknown.
    QString phoneNumber;
    bool statusMute = false;
    bool isMe = false;
    bool isMyContact = false;
    bool isPSA = false;
    bool isUser = false;
    bool isWAContact = false;
    // Numbers are turned into text, so a JSON list [1, 2] gives "1" and "2".
    QStringList labels;
    // Check for null before use; a contact can come without it.
    std::unique_ptr<TProfilePicThumbObjClass> profilePicThumbObj;

protected:
    const RecordFields &fields() const override;
};

// Repeats much of TContactClass without deriving from it, so code written for a contact does not
// accept a sender.
class TSenderClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TSenderClass"); }

    QString formattedName;
    QString id;
    // As the contact's: the phone identifier, empty when unknown.
    QString phoneNumber;
    bool isBusiness = false;
    bool isEnterprise = false;
    bool isMe = false;
    bool isMyContact = false;
    bool isPSA = false;
    bool isUser = false;
    bool isWAContact = false;
    QStringList labels;
    std::unique_ptr<TProfilePicThumbObjClass> profilePicThumbObj;
    QString pushname;
    bool statusMute = false;
    QString type;
    QString verifiedName;

protected:
    const RecordFields &fields() const override;
};

class TMediaDataPreviewClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TMediaDataPreviewClass"); }

    int _retainCount = 0;
    bool _inAutoreleasePool = false;
    bool released = false;
    QString body;
    QString _b64;

protected:
    const RecordFields &fields() const override;
};

class TMediaDataClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TMediaDataClass"); }

    QString type;
    QString mediaStage;
    // A double holds whole numbers exactly up to 2^53, where an int would refuse anything above
    // 2147483647.
    double size = 0;
    QString filehash;
    QString mimetype;
    QString mediaBlob;
    // Must be a whole number in the JSON; a fraction makes the read of the record fail.
    int fullHeight = 0;
    int fullWidth = 0;
    double aspectRatio = 0;
    double animationDuration = 0;
    bool animatedAsNewMsg = false;
    bool _swStreamingSupported = false;
    bool _listeningToSwSupport = false;
    std::unique_ptr<TMediaDataPreviewClass> preview;

protected:
    const RecordFields &fields() const override;
};

class TParticipantsClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TParticipantsClass"); }

    QString id;
    bool isAdmin = false;
    bool isSuperAdmin = false;

protected:
    const RecordFields &fields() const override;
};

class TGroupMetadataClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TGroupMetadataClass"); }

    double creation = 0;
    QString desc;
    QString descId;
    QString descOwner;
    double descTime = 0;
    QString id;
    QString owner;
    // The vector owns its elements through pointers, so the address of a participant stays the
    // same when the vector grows.
    std::vector<std::unique_ptr<TParticipantsClass>> participants;
    std::vector<std::unique_ptr<TParticipantsClass>> pendingParticipants;
    // A keyword in C but an ordinary name in C++, so a C source could not use this declaration.
    bool restrict = false;

protected:
    const RecordFields &fields() const override;
};

class TChatStatesClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TChatStatesClass"); }

    QString teste;

protected:
    const RecordFields &fields() const override;
};

class TPresenceClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TPresenceClass"); }

    std::vector<std::unique_ptr<TChatStatesClass>> chatstates;
    QString id;

protected:
    const RecordFields &fields() const override;
};

class TButtonsClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TButtonsClass"); }

    QString DisplayText;
    QString Subtype;
    QString SelectionId;
    QString id;

protected:
    const RecordFields &fields() const override;
};

class TMessagesClass : public TClassPadrao
{
public:
    TMessagesClass();
    ~TMessagesClass() override;
    QString className() const override { return QStringLiteral("TMessagesClass"); }

    QString id;
    QString body;
    QString type;
    double t = 0;
    QString notifyName;
    QString from;
    QString to;
    QString self;
    double ack = 0;
    bool invis = false;
    bool isNewMsg = false;
    bool star = false;
    bool recvFresh = false;
    double lat = 0;
    double lng = 0;
    QString subType;
    QString caption;
    QString clientUrl;
    QString directPath;
    QString mimetype;
    QString filehash;
    QString uploadhash;
    QString filename;
    QString mediaKey;
    double mediaKeyTimestamp = 0;
    double pageCount = 0;
    bool broadcast = false;
    QStringList mentionedJidList;
    std::vector<std::unique_ptr<TButtonsClass>> buttons;
    bool isForwarded = false;
    QStringList labels;
    std::unique_ptr<TSenderClass> sender;
    // A value in milliseconds such as 1700000000000 is far beyond an int but exact in a double.
    double timestamp = 0;
    QString content;
    bool isGroupMsg = false;
    bool isMMS = false;
    bool isMedia = false;
    bool isNotification = false;
    bool isPSA = false;
    // Owned by the message, so it must be a separate object. Pointing it at the chat whose
    // `messages` holds this message would delete that chat twice.
    std::unique_ptr<TChatClass> chat;
    QString chatId;
    QString quotedMsgObj;
    std::unique_ptr<TMediaDataClass> mediaData;
    double size = 0;

protected:
    const RecordFields &fields() const override;
};

class TChatClass : public TClassPadrao
{
public:
    TChatClass();
    ~TChatClass() override;
    QString className() const override { return QStringLiteral("TChatClass"); }

    QString id;
    bool pendingMsgs = false;
    std::unique_ptr<TLastReceivedKeyClass> lastReceivedKey;
    double t = 0;
    // Being a double, it also takes fractions and negative numbers; code that needs a count has to
    // convert it itself.
    double unreadCount = 0;
    bool archive = false;
    bool isReadOnly = false;
    double modifyTag = 0;
    double muteExpiration = 0;
    double pin = 0;
    QString msgs;
    QString kind;
    bool isGroup = false;
    std::unique_ptr<TContactClass> contact;
    std::unique_ptr<TGroupMetadataClass> groupMetadata;
    std::unique_ptr<TPresenceClass> presence;
    // Messages are destroyed with the chat, so a plain pointer to one must not outlive it.
    std::vector<std::unique_ptr<TMessagesClass>> messages;
    bool isAnnounceGrpRestrict = false;
    bool notSpam = false;

protected:
    const RecordFields &fields() const override;
};

// Only the name is set here; how the list is read comes from TClassPadraoList.
class TChatList : public TClassPadraoList<TChatClass>
{
public:
    QString className() const override { return QStringLiteral("TChatList"); }
};
