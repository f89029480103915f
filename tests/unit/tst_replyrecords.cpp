/*
 * Hands literal JSON lines to the Create functions of the reply records and checks the members
 * that come out. The envelope reads the name, the kind and a text result; the other records read
 * members of their own out of the same sort of text, by parsing it or by cutting it. The pairing
 * code tests also depend on state outside the records: the last code seen is remembered, so a
 * test's result depends on what was created before and on ClearLastQrcodeCtr.
 */
#include "report/qrcoderecords.h"
#include "report/replyrecords.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

TEST(ConsoleMessageTest, EnvelopeKeepsNameKindAndResultText)
{
    // The result is a JSON text inside a JSON string, so its quotes are escaped here. Reading the
    // envelope removes one level: result becomes {"result":[]}, while JsonString keeps the line as
    // it came.
    const QString line =
        QStringLiteral(R"({"name":"getUnreadMessages","result":"{\"result\":[]}"})");
    const auto envelope = TResponseConsoleMessage::Create(line);
    EXPECT_EQ(envelope->name, QStringLiteral("getUnreadMessages"));
    EXPECT_EQ(envelope->TypeHeader, Th_GetUnreadMessages);
    EXPECT_EQ(envelope->result, QStringLiteral(R"({"result":[]})"));
    EXPECT_EQ(envelope->JsonString, line);
}

TEST(ConsoleMessageTest, ObjectResultIsLeftToTheReportsOwnRecord)
{
    const auto envelope = TResponseConsoleMessage::Create(
        QStringLiteral(R"({"name":"getQrCodeWEB","result":{"AQrCode":"data:x"}})"));
    EXPECT_EQ(envelope->TypeHeader, Th_GetQrCodeWEB);
    // An object is no text, so result stays empty although the kind was recognised; a record
    // reading the object must start from the line itself.
    EXPECT_TRUE(envelope->result.isEmpty());
}

TEST(ConsoleMessageTest, LinesThatAreNotJsonGiveAnEmptyEnvelope)
{
    // Plain console text, JSON cut off after a comma, and a null string. In all three cases Create
    // still returns an object, and its empty JsonString tells that there was nothing to read.
    for (const QString &line : {QStringLiteral("Uncaught ReferenceError: WAPI is not defined"),
                                QStringLiteral(R"({"name":"x",)"), QString()}) {
        const auto envelope = TResponseConsoleMessage::Create(line);
        EXPECT_TRUE(envelope->JsonString.isEmpty());
        EXPECT_EQ(envelope->TypeHeader, Th_None);
    }
}

TEST(ReplyRecordsTest, OwnNumberKeepsTheDigitsBeforeTheAt)
{
    EXPECT_EQ(TClassPadrao::Create<TResponseMyNumber>(
                  QStringLiteral(R"({"result":"5511999990000@c.us"})"))
                  ->result,
              QStringLiteral("5511999990000"));
    // Without an @ there is no end to cut at: the result is empty, not the whole number.
    EXPECT_TRUE(
        TClassPadrao::Create<TResponseMyNumber>(QStringLiteral(R"({"result":"5511999990000"})"))
            ->result.isEmpty());
}

TEST(ReplyRecordsTest, ConnectionChangeAndChecksReadTheirMembers)
{
    // Both values are tried because a member left at a false default would pass the first check
    // alone.
    EXPECT_FALSE(
        TClassPadrao::Create<TOnChangeConnect>(QStringLiteral(R"({"result":false})"))->result);
    EXPECT_TRUE(
        TClassPadrao::Create<TOnChangeConnect>(QStringLiteral(R"({"result":true})"))->result);
    const auto valid = TClassPadrao::Create<TResponseCheckIsValidNumber>(
        QStringLiteral(R"({"result":true,"number":"5511987654321@c.us"})"));
    EXPECT_TRUE(valid->result);
    EXPECT_EQ(valid->number, QStringLiteral("5511987654321@c.us"));
    // The battery arrives as a JSON number and is kept as text.
    EXPECT_EQ(TClassPadrao::Create<TResponseBattery>(QStringLiteral(R"({"result":85})"))->result,
              QStringLiteral("85"));
}

TEST(ReplyRecordsTest, GetMeReadsItsNestedRecords)
{
    const auto me = TClassPadrao::Create<TGetMeClass>(QStringLiteral(
        R"({"battery":77,"plugged":true,"pushname":"Loja","me":"5511999990000@c.us",
            "phone":{"device_model":"X1","wa_version":"2.24"},"status":{"id":"s","status":"Aberto"}})"));
    EXPECT_EQ(me->battery, 77);
    EXPECT_TRUE(me->plugged);
    // The nested records are pointers; the test must stop here if one is missing, as the next line
    // dereferences it.
    ASSERT_NE(me->phone, nullptr);
    EXPECT_EQ(me->phone->device_model, QStringLiteral("X1"));
    ASSERT_NE(me->status, nullptr);
    EXPECT_EQ(me->status->status, QStringLiteral("Aberto"));
}

TEST(ReplyRecordsTest, GroupListsAreCutOutOfTheReplyText)
{
    // The key result has no quotes, so this is not valid JSON and a strict parser would refuse the
    // reply.
    const QString reply = QStringLiteral(R"({result:["1203@g.us","1204@g.us","1205@g.us"]})");
    EXPECT_EQ(TClassPadrao::Create<TRetornoAllGroups>(reply)->Numbers,
              (QStringList{QStringLiteral("1203@g.us"), QStringLiteral("1204@g.us"),
                           QStringLiteral("1205@g.us")}));
    // The administrators come as a list within a list; both levels of brackets have to go to leave
    // two plain entries.
    const QString admins = QStringLiteral(R"({result:[["5511@c.us","5512@c.us"]]})");
    EXPECT_EQ(TClassPadrao::Create<TRetornoAllGroupAdmins>(admins)->Numbers,
              (QStringList{QStringLiteral("5511@c.us"), QStringLiteral("5512@c.us")}));
}

TEST(ReplyRecordsTest, ProfilePictureIsCutWithoutReadingJson)
{
    // 33 filler characters, 4 of picture data and the 2 closing ones: what remains is the 4 in the
    // middle, whatever the filler says.
    const QString reply =
        QString(33, QLatin1Char('h')) + QStringLiteral("QUJD") + QStringLiteral("\"}");
    EXPECT_EQ(TClassPadrao::Create<TResponseGetProfilePicThumb>(reply)->base64,
              QStringLiteral("QUJD"));
}

// Pairing codes: the page sends a PNG data URI; a short one cannot be a picture.
class QrCodeTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearLastQrcodeCtr(); }

    static QString line(const QString &code)
    {
        // The code goes in unescaped, so it must hold no quote or backslash; base64 has neither.
        return QStringLiteral(R"({"name":"getQrCodeWEB","result":{"AQrCode":")") + code +
               QStringLiteral("\"}}");
    }

    static QString pngDataUri()
    {
        // Random pixels hardly compress: 120 x 120 x 3 is 43200 bytes, about 57600 characters in
        // base64. A picture of one colour would shrink to so little that it could count as a short
        // code.
        QImage image(120, 120, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, QRandomGenerator::global()->generate());
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QStringLiteral("data:image/png;base64,") +
               QString::fromLatin1(buffer.data().toBase64());
    }
};

TEST_F(QrCodeTest, RealPictureIsDecodedOnceAndTheSameCodeLeavesItAlone)
{
    // Kept in a variable because a second call would draw another picture and so give another
    // code.
    const QString code = pngDataUri();
    const auto first = TQrCodeClass::Create(line(code));
    ASSERT_NE(first->result, nullptr);
    EXPECT_TRUE(first->result->AQrCodeSucess);
    EXPECT_TRUE(first->result->AImageDif);
    EXPECT_EQ(first->result->AQrCodeImage.size(), QSize(120, 120));

    const auto again = TQrCodeClass::Create(line(code));
    // AImageDif false means the code equals the last one; the record then carries no picture, so
    // whoever shows it must keep the earlier one.
    EXPECT_FALSE(again->result->AImageDif);
    EXPECT_TRUE(again->result->AQrCodeImage.isNull()) << "nothing was decoded the second time";

    ClearLastQrcodeCtr();
    EXPECT_TRUE(TQrCodeClass::Create(line(code))->result->AImageDif);
}

TEST_F(QrCodeTest, ShortOrBrokenCodesAreRejected)
{
    const QString prefix = QStringLiteral("data:image/png;base64,");
    // The first is 3020 characters long with its 22 of prefix; the second is longer but decodes to
    // 3000 zero bytes, which are no PNG; the third has no data at all.
    for (const QString &code :
         {prefix + QString(2998, QLatin1Char('A')), prefix + QString(4000, QLatin1Char('A')),
          QStringLiteral("data:")}) {
        const auto record = TQrCodeClass::Create(line(code));
        ASSERT_NE(record->result, nullptr);
        EXPECT_FALSE(record->result->AQrCodeSucess);
        // A refused code still counts as a different one, so AImageDif alone does not promise a
        // picture.
        EXPECT_TRUE(record->result->AImageDif);
    }
}

TEST_F(QrCodeTest, TagsTellWhatTheCodeTextStartsWith)
{
    const QString start = QStringLiteral(R"({"name":"getQrCode","result":{"AQrCode":")");
    // The code text must begin at index 41, which is where the tags are looked for.
    ASSERT_EQ(start.size(), 41);
    EXPECT_EQ(TQrCodeClass::Create(start + QStringLiteral("data:x\"}}"))->tags,
              std::set<TQrCodeRet>{TQR_Data});
    EXPECT_EQ(TQrCodeClass::Create(start + QStringLiteral("HTTP://x\"}}"))->tags,
              std::set<TQrCodeRet>{TQR_Http});
    // The name getQrCodeWEB is three letters longer and moves the code to index 44, so the same
    // text gets no tag.
    EXPECT_TRUE(TQrCodeClass::Create(line(QStringLiteral("data:x")))->tags.empty());
}

} // namespace
