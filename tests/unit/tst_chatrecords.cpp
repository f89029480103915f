/*
 * Checks how the JSON of a chat report becomes a tree of records: a list of chats with their
 * messages, contacts and buttons. There are two ways in. A record's readJson throws at a value of
 * the wrong kind, while TClassPadrao::Create takes a whole text, keeps what was read before the
 * error and writes the outcome to the console log. TestRuntimeConfig gives access to that log, so
 * it has to exist before Create is called.
 */
#include "report/chatrecords.h"
#include "tests/support/chatreports.h"
#include "tests/support/testruntimeconfig.h"

#include <gtest/gtest.h>

namespace {

// A chat report written the way the page script writes one, with members the records lack,
// members in other letter cases and nulls.
const char *const kReport = R"({"result":[
  {"id":"5511987654321@c.us","isGroup":false,"unreadCount":2,"t":1714745109,"kind":"chat",
   "contact":{"id":"5511987654321@c.us","pushname":"Ana","isMyContact":true,"labels":["vip"]},
   "groupMetadata":null,"somethingNew":{"x":1},
   "messages":[
     {"id":"m1","body":"oi","type":"chat","t":1714745100,"SubType":"x","ack":1,
      "sender":{"id":"5511987654321@c.us","name":"Ana Maria","pushname":"Ana","isMe":false,
                "formattedName":"+55 11 98765-4321","profilePicThumbObj":{"eurl":"u","img":"i"}},
      "mentionedJidList":["a@c.us","b@c.us"],"buttons":[{"displayText":"Sim","id":"b1"}]},
     {"id":"m2","body":"1","t":1714745109,"subtype":"y"}
   ]},
  {"id":"5511911112222@c.us","isGroup":false}
]})";

// A report nested far beyond any the page script writes (a message's chat's messages' chat …)
// is refused whole instead of being read by recursion without end.
TEST(ChatRecordsTest, ReportsNestedBeyondTheirShapesAreRefused)
{
    TestRuntimeConfig runtime;
    // Each level wraps the next message in a chat of its own. With two levels the innermost
    // message, "fundo", sits at result, message, chat, message, chat, message. Opening and closing
    // parts are repeated equally often, so the text is valid JSON at any depth and a refusal can
    // come from the depth alone.
    const auto nested = [](int levels) {
        const QString open = QStringLiteral(R"({"id":"m","chat":{"id":"c@c.us","messages":[)");
        const QString close = QStringLiteral("]}}");
        return QStringLiteral(R"({"result":[{"id":"5511987654321@c.us","messages":[)") +
               open.repeated(levels) + QStringLiteral(R"({"id":"m","body":"fundo"})") +
               close.repeated(levels) + QStringLiteral("]}]}");
    };
    // A modest depth is still read in full, which shows that the limit does not forbid a chat
    // inside a message.
    const auto shallow = TClassPadrao::Create<TChatList>(nested(2));
    ASSERT_EQ(shallow->result.size(), 1u);
    ASSERT_NE(shallow->result[0]->messages[0]->chat, nullptr);
    // The refusal does not throw: the caller gets an empty list, and the log tells why.
    EXPECT_TRUE(TClassPadrao::Create<TChatList>(nested(100000))->result.empty());
    EXPECT_TRUE(runtime.logText().contains(QStringLiteral("aninhado")));
}

TEST(ChatRecordsTest, ReadsAReportByTheReadingRule)
{
    const auto list = chatListFromJson(QString::fromUtf8(kReport));
    // The lines below index into the list, so a wrong count must end the test here.
    ASSERT_EQ(list->result.size(), 2u);

    const TChatClass &chat = *list->result[0];
    EXPECT_EQ(chat.id, QStringLiteral("5511987654321@c.us"));
    EXPECT_FALSE(chat.isGroup);
    EXPECT_EQ(chat.unreadCount, 2);
    // A whole number of this size is exact in a double, so comparing with == is sound.
    EXPECT_EQ(chat.t, 1714745109.0);
    EXPECT_EQ(chat.groupMetadata, nullptr) << "null leaves a nested record absent";
    ASSERT_NE(chat.contact, nullptr);
    EXPECT_EQ(chat.contact->labels, QStringList{QStringLiteral("vip")});
    ASSERT_EQ(chat.messages.size(), 2u);

    const TMessagesClass &first = *chat.messages[0];
    EXPECT_EQ(first.body, QStringLiteral("oi"));
    EXPECT_EQ(first.t, 1714745100.0);
    EXPECT_EQ(first.subType, QStringLiteral("x")) << "SubType fills subType";
    EXPECT_EQ(chat.messages[1]->subType, QStringLiteral("y")) << "subtype fills subType";
    EXPECT_EQ(first.mentionedJidList.size(), 2);
    ASSERT_EQ(first.buttons.size(), 1u);
    // The report says "displayText" while the member is DisplayText; names are matched without
    // regard to letter case.
    EXPECT_EQ(first.buttons[0]->DisplayText, QStringLiteral("Sim"));
    EXPECT_EQ(first.buttons[0]->id, QStringLiteral("b1"));
    ASSERT_NE(first.sender, nullptr);
    EXPECT_EQ(first.sender->name, QStringLiteral("Ana Maria")) << "the display name lands in name";
    EXPECT_EQ(first.sender->pushname, QStringLiteral("Ana"));
    EXPECT_FALSE(first.sender->isMe);
    ASSERT_NE(first.sender->profilePicThumbObj, nullptr);
    EXPECT_EQ(first.sender->profilePicThumbObj->img, QStringLiteral("i"));
    EXPECT_EQ(chat.messages[1]->sender, nullptr) << "a message without sender has none";

    // This chat has nothing but id and isGroup. Members the report leaves out keep their defaults:
    // empty lists and null pointers.
    const TChatClass &bare = *list->result[1];
    EXPECT_TRUE(bare.messages.empty());
    EXPECT_EQ(bare.contact, nullptr);
    EXPECT_TRUE(bare.JsonString.isEmpty()) << "nested records keep no text";
}

TEST(ChatRecordsTest, EmptyReportHasNoChats)
{
    EXPECT_TRUE(chatListFromJson(QStringLiteral(R"({"result":[]})"))->result.empty());
    // A null in place of a list reads as an empty list and is not an error of kind.
    EXPECT_TRUE(chatListFromJson(QStringLiteral(R"({"result":null})"))->result.empty());
}

// A message with one value of the wrong kind. Each row puts "id" before that value and "type"
// after it, so the test can see where the reading stopped.
struct ConversionCase
{
    const char *json;
    const char *why;
};

class ConversionTest : public ::testing::TestWithParam<ConversionCase>
{
};

TEST_P(ConversionTest, ValueOfTheWrongKindStopsTheReading)
{
    // The record is filled directly, because Create would catch the exception and the test could
    // not see it.
    TMessagesClass message;
    EXPECT_ANY_THROW(message.readJson(OrderedJson::parse(GetParam().json))) << GetParam().why;
    EXPECT_EQ(message.id, QStringLiteral("kept")) << "members read before it keep their values";
    EXPECT_TRUE(message.type.isEmpty()) << "members after it keep their defaults";
}

// In the last row the wrong value lies inside mediaData, so the error must also pass from a nested
// record to the outer one.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConversionTest,
    ::testing::Values(
        ConversionCase{R"({"id":"kept","body":{"a":1},"type":"chat"})", "object as text"},
        ConversionCase{R"({"id":"kept","t":"123","type":"chat"})", "text as number"},
        ConversionCase{R"({"id":"kept","isMedia":1,"type":"chat"})", "number as boolean"},
        ConversionCase{R"({"id":"kept","labels":"x","type":"chat"})", "text as list"},
        ConversionCase{R"({"id":"kept","sender":[],"type":"chat"})", "list as record"},
        ConversionCase{R"({"id":"kept","buttons":[1],"type":"chat"})", "number as record"},
        ConversionCase{R"({"id":"kept","mediaData":{"fullWidth":1.5},"type":"x"})",
                       "fraction as integer"}));

// Text members take numbers and booleans as they are written in JSON; an object is refused, as the
// first ConversionTest row shows.
TEST(ChatRecordsTest, NumbersAndBooleansReadAsTextKeepTheirJsonForm)
{
    TMessagesClass message;
    message.readJson(OrderedJson::parse(R"({"id":12,"body":true,"caption":1.5})"));
    EXPECT_EQ(message.id, QStringLiteral("12"));
    EXPECT_EQ(message.body, QStringLiteral("true"));
    EXPECT_EQ(message.caption, QStringLiteral("1.5"));
}

// Building a record from a text: the console log shows what was built and what failed.
class RecordBuildTest : public ::testing::Test
{
protected:
    QString logText() const { return runtime.logText(); }

    // Built anew for each test, so a test may expect the log to be empty or to hold its own lines
    // alone.
    TestRuntimeConfig runtime;
};

TEST_F(RecordBuildTest, BuiltRecordKeepsItsTextKindAndIsLogged)
{
    const QString text = QStringLiteral(R"({"name":"getUnreadMessages","result":[]})");
    const auto list = TClassPadrao::Create<TChatList>(text);
    EXPECT_EQ(list->JsonString, text);
    // The kind is derived from the "name" member of the text.
    EXPECT_EQ(list->TypeHeader, Th_GetUnreadMessages);
    // The record's class name serves as the header of the log entry.
    EXPECT_TRUE(logText().contains(QStringLiteral(" - TChatList]"))) << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("    \"name\": \"getUnreadMessages\"")))
        << "the text is logged pretty-printed";
}

TEST_F(RecordBuildTest, UnconvertibleValueLogsTheErrorAndKeepsWhatWasRead)
{
    // The object given as "body" cannot become text. It sits in the first chat, so the second chat
    // is never reached.
    const QString text = QString::fromUtf8(
        R"({"name":"getUnreadMessages","result":[{"id":"1@c.us","messages":[{"body":{"x":1}}]},{"id":"2@c.us"}]})");
    const auto list = TClassPadrao::Create<TChatList>(text);
    // The first chat is in the list although its reading failed, so it must have been added before
    // its members were read. Its id came before the messages and is kept.
    ASSERT_EQ(list->result.size(), 1u) << "the reading stops inside the first chat";
    EXPECT_EQ(list->result[0]->id, QStringLiteral("1@c.us"));
    // The text is kept only after a complete reading, so an empty JsonString marks a record that
    // is partial or was never filled.
    EXPECT_TRUE(list->JsonString.isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral("ERROR TChatList"))) << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("body")));
}

// The browser writes broken UTF-16 (half an emoji) as an escaped lone surrogate, which JSON
// readers refuse; one such message must not cost the other chats of the report.
TEST_F(RecordBuildTest, LoneSurrogateInOneMessageKeepsTheWholeReport)
{
    // Raw strings pass the escapes on unchanged. In the first body D83D is followed by the letter
    // b and so is half a pair; in the second it is followed by DE00, and together they make
    // U+1F600.
    const QString text =
        QString::fromUtf8(R"({"result":[{"id":"1@c.us","messages":[{"body":"a\ud83db","t":1}]},)"
                          R"({"id":"2@c.us","messages":[{"body":"oi \ud83d\ude00","t":2}]}]})");
    const auto list = TClassPadrao::Create<TChatList>(text);
    ASSERT_EQ(list->result.size(), 2u);
    // The half is replaced by one U+FFFD and the letters around it stay.
    EXPECT_EQ(list->result[0]->messages.at(0)->body, QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(list->result[1]->messages.at(0)->body, QStringLiteral("oi \U0001F600"));
    EXPECT_EQ(list->JsonString, text) << "the record keeps the text as it came";
    EXPECT_FALSE(logText().contains(QStringLiteral("ERROR"))) << logText().toStdString();
}

TEST_F(RecordBuildTest, TextThatIsNotJsonGivesAnEmptyRecordAndNoLog)
{
    // Text that is not JSON at all is passed over silently, whereas JSON with an unconvertible
    // value is logged as an error.
    const auto record = TClassPadrao::Create<TChatList>(QStringLiteral("not json {"));
    EXPECT_TRUE(record->JsonString.isEmpty());
    EXPECT_EQ(record->TypeHeader, Th_None);
    EXPECT_TRUE(logText().isEmpty());
}

} // namespace
