/*
 * Links the JSON names of the chat records to the C++ members that take their values. Each
 * fields() builds its table once, on its first call, starting from the base table that holds
 * "name"; the objects of the class then share it. TClassPadrao::readJson looks every JSON key up
 * in that table and runs the reader it finds, ignoring case and skipping keys without an entry.
 * The entries are made from pointers to members, not from objects, so one table serves a record
 * wherever it is nested.
 */
#include "report/chatrecords.h"

// The local static is built on the first call, and C++ makes other threads wait until it is
// complete. `id` and `remote` are text members: a number such as 7 is kept as "7", while a JSON
// object in their place stops the read.
const RecordFields &TLastReceivedKeyClass::fields() const
{
    static const RecordFields table = FieldsOf<TLastReceivedKeyClass>(baseFields())
                                          .add("_serialized", &TLastReceivedKeyClass::_serialized)
                                          .add("fromMe", &TLastReceivedKeyClass::fromMe)
                                          .add("id", &TLastReceivedKeyClass::id)
                                          .add("remote", &TLastReceivedKeyClass::remote);
    // The table is static, so the reference stays valid while readJson loops over a whole object
    // with it.
    return table;
}

// Names are compared whole, so "img" and "imgFull" cannot take each other's value, though
// "IMGFULL" would still reach imgFull.
const RecordFields &TProfilePicThumbObjClass::fields() const
{
    static const RecordFields table = FieldsOf<TProfilePicThumbObjClass>(baseFields())
                                          .add("eurl", &TProfilePicThumbObjClass::eurl)
                                          .add("id", &TProfilePicThumbObjClass::id)
                                          .add("img", &TProfilePicThumbObjClass::img)
                                          .add("imgFull", &TProfilePicThumbObjClass::imgFull)
                                          .add("tag", &TProfilePicThumbObjClass::tag);
    return table;
}

// A new member needs both its declaration in the header and a line here. Without the line its JSON
// value is skipped, the member keeps its default and nothing is logged. `msgs` is text, so an
// array under that name is refused.
const RecordFields &TContactClass::fields() const
{
    static const RecordFields table =
        FieldsOf<TContactClass>(baseFields())
            .add("id", &TContactClass::id)
            .add("pushname", &TContactClass::pushname)
            .add("type", &TContactClass::type)
            .add("verifiedName", &TContactClass::verifiedName)
            .add("msgs", &TContactClass::msgs)
            .add("sectionHeader", &TContactClass::sectionHeader)
            .add("formattedName", &TContactClass::formattedName)
            .add("phoneNumber", &TContactClass::phoneNumber)
            .add("statusMute", &TContactClass::statusMute)
            .add("isMe", &TContactClass::isMe)
            .add("isMyContact", &TContactClass::isMyContact)
            .add("isPSA", &TContactClass::isPSA)
            .add("isUser", &TContactClass::isUser)
            .add("isWAContact", &TContactClass::isWAContact)
            .add("labels", &TContactClass::labels)
            .add("profilePicThumbObj", &TContactClass::profilePicThumbObj);
    return table;
}

// The table shares fourteen names with TContactClass but is separate from it, so a change to a
// shared name has to be made in both. Only this one has isBusiness and isEnterprise; only the
// contact has msgs and sectionHeader.
const RecordFields &TSenderClass::fields() const
{
    static const RecordFields table =
        FieldsOf<TSenderClass>(baseFields())
            .add("formattedName", &TSenderClass::formattedName)
            .add("id", &TSenderClass::id)
            .add("phoneNumber", &TSenderClass::phoneNumber)
            .add("isBusiness", &TSenderClass::isBusiness)
            .add("isEnterprise", &TSenderClass::isEnterprise)
            .add("isMe", &TSenderClass::isMe)
            .add("isMyContact", &TSenderClass::isMyContact)
            .add("isPSA", &TSenderClass::isPSA)
            .add("isUser", &TSenderClass::isUser)
            .add("isWAContact", &TSenderClass::isWAContact)
            .add("labels", &TSenderClass::labels)
            .add("profilePicThumbObj", &TSenderClass::profilePicThumbObj)
            .add("pushname", &TSenderClass::pushname)
            .add("statusMute", &TSenderClass::statusMute)
            .add("type", &TSenderClass::type)
            .add("verifiedName", &TSenderClass::verifiedName);
    return table;
}

// The leading underscores are part of the names: a JSON key "b64" does not match "_b64" and is
// skipped. `_retainCount` is an int, so 2 is read and 2.5 is refused.
const RecordFields &TMediaDataPreviewClass::fields() const
{
    static const RecordFields table =
        FieldsOf<TMediaDataPreviewClass>(baseFields())
            .add("_retainCount", &TMediaDataPreviewClass::_retainCount)
            .add("_inAutoreleasePool", &TMediaDataPreviewClass::_inAutoreleasePool)
            .add("released", &TMediaDataPreviewClass::released)
            .add("body", &TMediaDataPreviewClass::body)
            .add("_b64", &TMediaDataPreviewClass::_b64);
    return table;
}

// The C++ type of the member decides what is accepted. fullHeight and fullWidth are ints, so 1080
// and 1080.0 are read and 1080.5 stops the read, while aspectRatio is a double and takes 1.7778.
const RecordFields &TMediaDataClass::fields() const
{
    static const RecordFields table =
        FieldsOf<TMediaDataClass>(baseFields())
            .add("type", &TMediaDataClass::type)
            .add("mediaStage", &TMediaDataClass::mediaStage)
            .add("size", &TMediaDataClass::size)
            .add("filehash", &TMediaDataClass::filehash)
            .add("mimetype", &TMediaDataClass::mimetype)
            .add("mediaBlob", &TMediaDataClass::mediaBlob)
            .add("fullHeight", &TMediaDataClass::fullHeight)
            .add("fullWidth", &TMediaDataClass::fullWidth)
            .add("aspectRatio", &TMediaDataClass::aspectRatio)
            .add("animationDuration", &TMediaDataClass::animationDuration)
            .add("animatedAsNewMsg", &TMediaDataClass::animatedAsNewMsg)
            .add("_swStreamingSupported", &TMediaDataClass::_swStreamingSupported)
            .add("_listeningToSwSupport", &TMediaDataClass::_listeningToSwSupport)
            .add("preview", &TMediaDataClass::preview);
    return table;
}

// The two flags accept only true, false and null, which counts as false. A 1 or the text "true" is
// an error, not a yes.
const RecordFields &TParticipantsClass::fields() const
{
    static const RecordFields table = FieldsOf<TParticipantsClass>(baseFields())
                                          .add("id", &TParticipantsClass::id)
                                          .add("isAdmin", &TParticipantsClass::isAdmin)
                                          .add("isSuperAdmin", &TParticipantsClass::isSuperAdmin);
    return table;
}

// participants and pendingParticipants hold the same element type, so the one table of
// TParticipantsClass serves both lists. The times are doubles and are stored as the numbers the
// JSON gives, with no conversion to a date.
const RecordFields &TGroupMetadataClass::fields() const
{
    static const RecordFields table =
        FieldsOf<TGroupMetadataClass>(baseFields())
            .add("creation", &TGroupMetadataClass::creation)
            .add("desc", &TGroupMetadataClass::desc)
            .add("descId", &TGroupMetadataClass::descId)
            .add("descOwner", &TGroupMetadataClass::descOwner)
            .add("descTime", &TGroupMetadataClass::descTime)
            .add("id", &TGroupMetadataClass::id)
            .add("owner", &TGroupMetadataClass::owner)
            .add("participants", &TGroupMetadataClass::participants)
            .add("pendingParticipants", &TGroupMetadataClass::pendingParticipants)
            .add("restrict", &TGroupMetadataClass::restrict);
    return table;
}

// With the inherited "name" this record knows two keys; whatever else the JSON object holds is
// passed over.
const RecordFields &TChatStatesClass::fields() const
{
    static const RecordFields table =
        FieldsOf<TChatStatesClass>(baseFields()).add("teste", &TChatStatesClass::teste);
    return table;
}

// The order of the add() calls has no effect on reading: readers are found by key and run in the
// order of the JSON object.
const RecordFields &TPresenceClass::fields() const
{
    static const RecordFields table = FieldsOf<TPresenceClass>(baseFields())
                                          .add("chatstates", &TPresenceClass::chatstates)
                                          .add("id", &TPresenceClass::id);
    return table;
}

// The capitals are only the spelling used here. Both sides are lower-cased before comparing, so
// "displayText" and "DisplayText" both end as "displaytext" and fill the same member. For the same
// reason two names that differ only in case cannot share a table.
const RecordFields &TButtonsClass::fields() const
{
    static const RecordFields table = FieldsOf<TButtonsClass>(baseFields())
                                          .add("DisplayText", &TButtonsClass::DisplayText)
                                          .add("Subtype", &TButtonsClass::Subtype)
                                          .add("SelectionId", &TButtonsClass::SelectionId)
                                          .add("id", &TButtonsClass::id);
    return table;
}

// Defined here because the record owns a TChatClass through a unique_ptr, and that type is only
// forward declared where the header defines this class. Deleting the chat needs the complete type,
// and the constructor may need it too, to undo members already built when a later one throws. Keep
// both definitions out of the header.
TMessagesClass::TMessagesClass() = default;
TMessagesClass::~TMessagesClass() = default;

// `chat` leads to a record that has messages of its own, so the types nest without end; what
// bounds them is the depth limit in TClassPadrao::build. `size` here and the `size` inside
// mediaData do not clash, because each object is read with the table of its own class.
// quotedMsgObj is a text member despite its name, so an object there is refused.
const RecordFields &TMessagesClass::fields() const
{
    static const RecordFields table =
        FieldsOf<TMessagesClass>(baseFields())
            .add("id", &TMessagesClass::id)
            .add("body", &TMessagesClass::body)
            .add("type", &TMessagesClass::type)
            .add("t", &TMessagesClass::t)
            .add("notifyName", &TMessagesClass::notifyName)
            .add("from", &TMessagesClass::from)
            .add("to", &TMessagesClass::to)
            .add("self", &TMessagesClass::self)
            .add("ack", &TMessagesClass::ack)
            .add("invis", &TMessagesClass::invis)
            .add("isNewMsg", &TMessagesClass::isNewMsg)
            .add("star", &TMessagesClass::star)
            .add("recvFresh", &TMessagesClass::recvFresh)
            .add("lat", &TMessagesClass::lat)
            .add("lng", &TMessagesClass::lng)
            .add("subType", &TMessagesClass::subType)
            .add("caption", &TMessagesClass::caption)
            .add("clientUrl", &TMessagesClass::clientUrl)
            .add("directPath", &TMessagesClass::directPath)
            .add("mimetype", &TMessagesClass::mimetype)
            .add("filehash", &TMessagesClass::filehash)
            .add("uploadhash", &TMessagesClass::uploadhash)
            .add("filename", &TMessagesClass::filename)
            .add("mediaKey", &TMessagesClass::mediaKey)
            .add("mediaKeyTimestamp", &TMessagesClass::mediaKeyTimestamp)
            .add("pageCount", &TMessagesClass::pageCount)
            .add("broadcast", &TMessagesClass::broadcast)
            .add("mentionedJidList", &TMessagesClass::mentionedJidList)
            .add("buttons", &TMessagesClass::buttons)
            .add("isForwarded", &TMessagesClass::isForwarded)
            .add("labels", &TMessagesClass::labels)
            .add("sender", &TMessagesClass::sender)
            .add("timestamp", &TMessagesClass::timestamp)
            .add("content", &TMessagesClass::content)
            .add("isGroupMsg", &TMessagesClass::isGroupMsg)
            .add("isMMS", &TMessagesClass::isMMS)
            .add("isMedia", &TMessagesClass::isMedia)
            .add("isNotification", &TMessagesClass::isNotification)
            .add("isPSA", &TMessagesClass::isPSA)
            .add("chat", &TMessagesClass::chat)
            .add("chatId", &TMessagesClass::chatId)
            .add("quotedMsgObj", &TMessagesClass::quotedMsgObj)
            .add("mediaData", &TMessagesClass::mediaData)
            .add("size", &TMessagesClass::size);
    return table;
}

// Destroying a chat destroys the whole tree below it, including its messages and any chat that
// those own.
TChatClass::TChatClass() = default;
TChatClass::~TChatClass() = default;

// "msgs" and "messages" are different entries: the first is a text, the second a list of message
// records. A value of the wrong kind anywhere in a message ends the read of the whole chat,
// because readJson turns the error into a Failure that the outer records let pass.
const RecordFields &TChatClass::fields() const
{
    static const RecordFields table =
        FieldsOf<TChatClass>(baseFields())
            .add("id", &TChatClass::id)
            .add("pendingMsgs", &TChatClass::pendingMsgs)
            .add("lastReceivedKey", &TChatClass::lastReceivedKey)
            .add("t", &TChatClass::t)
            .add("unreadCount", &TChatClass::unreadCount)
            .add("archive", &TChatClass::archive)
            .add("isReadOnly", &TChatClass::isReadOnly)
            .add("modifyTag", &TChatClass::modifyTag)
            .add("muteExpiration", &TChatClass::muteExpiration)
            .add("pin", &TChatClass::pin)
            .add("msgs", &TChatClass::msgs)
            .add("kind", &TChatClass::kind)
            .add("isGroup", &TChatClass::isGroup)
            .add("contact", &TChatClass::contact)
            .add("groupMetadata", &TChatClass::groupMetadata)
            .add("presence", &TChatClass::presence)
            .add("messages", &TChatClass::messages)
            .add("isAnnounceGrpRestrict", &TChatClass::isAnnounceGrpRestrict)
            .add("notSpam", &TChatClass::notSpam);
    return table;
}
