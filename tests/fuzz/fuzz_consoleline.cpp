// One line the page writes to the browser console, taken as the console takes it: the
// envelope, the record its kind names, and a chat report handed on to the conversation manager.

#include "bot/botmanager.h"
#include "browser/frmconsole.h"
#include "browser/translatorparlo.h"
#include "report/chatrecords.h"
#include "tests/fuzz/fuzzinput.h"
#include "tests/support/scriptedbrowser.h"
#include "tests/support/substitutechannel.h"

namespace {

class Owner : public ConsoleOwner
{
public:
    TStatusType Status() const override { return Parlo_Initialized; }
    bool Authenticated() const override { return true; }
    int ConfigZoom() const override { return -1; }
    int ConfigSecondsMonitor() const override { return 3; }
    QStringList PageScript() const override { return {}; }
    void RaiseAfterParloJS() override {}
    void RaiseGetAllContactList(TRetornoAllContacts &) override {}
    void RaiseGetInviteGroup(const QString &) override {}
    void RaiseGetQrCode(TFrmConsole *, TResultQRCodeClass &) override {}
    void RaisePageScriptSilent(const QString &) override {}
    void RaisePageScriptHeard() override {}
    void RaisePageReloaded() override {}
};

// A console on a scripted browser whose reports of unread chats go to a fresh manager.
class Harness
{
public:
    Harness()
    {
        TTranslatorParlo().SetTranslator(TL_Portugues_BR);
        console = std::make_unique<TFrmConsole>(ConsoleParts{
            std::make_unique<RecordingConsoleWindow>(), std::make_unique<ScriptedBrowser>()});
        browser = static_cast<ScriptedBrowser *>(&console->Runtime());
        console->SetOwner(&owner, nullptr);
        console->OnNotificationCenter = [this](TTypeHeader kind, const QString &,
                                               TReportObject *record) {
            if (kind == Th_GetUnreadMessages || kind == Th_GetAllChats)
                if (auto *chats = dynamic_cast<TChatList *>(record))
                    manage(*chats);
        };
    }

    void feed(const QString &line)
    {
        // A report of a lost connection detaches the console's handlers; connecting again
        // attaches them.
        console->Connect();
        browser->consoleLine(console->PageToken() + line);
    }

private:
    void manage(const TChatList &chats)
    {
        SubstituteChannel channel;
        TBotManager manager(nullptr);
        manager.setSimultaneos(2);
        manager.setSenhaADM(QStringLiteral("s3nh4x"));
        manager.OnInteracao = [](TBotConversa *conversa) {
            if (conversa->Situacao() == saNova)
                conversa->SetSituacao(saEmAtendimento);
        };
        manager.AdministrarChatList(channel, chats);
    }

    Owner owner;
    std::unique_ptr<TFrmConsole> console;
    ScriptedBrowser *browser = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput::ensureApplication();
    static Harness harness;
    harness.feed(FuzzInput::text(data, size));
    return 0;
}
