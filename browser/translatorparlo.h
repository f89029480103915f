#pragma once

#include "report/constants.h"

#include <QString>
#include <QStringList>

// The languages the component's messages come in.
enum TLanguageParlo : int { TL_Portugues_BR, TL_English, TL_Espanol, TL_Farsi };

// The keys of the component's process-wide text table. Texts with "%s" are format texts.
enum TParloTextKey : int {
    Text_NotConnected,
    Text_BrowserCreateError,
    Text_ComponentCaption,
    Text_MemoryUsed,
    Text_MemoryTotal,
    Text_MemoryAvailable,
    Text_MemoryLoad,
    Text_PageScriptNotReady,
    Text_ComponentVersionIncompatible,
    Text_RuntimeVersionIncompatible,
    Text_SslDllMissing,
    Text_InvalidPath,
    Text_InvalidNumber,
    Text_NoContentToSend,
    Text_FileError,
    Text_UnknownError,
    Text_NotAfterInit,
    Text_PreviousSessionRunning,
    Text_ClosingApplication,
    Text_ShuttingDown,
    Text_StoppingThreads,
    Text_ConfirmExit,
    Text_GlobalCefAppNotStarted,
    Text_BatteryRange,
    Text_AttachmentFolder,
    Text_CreateDirError,
    Text_StatusParlo_Initialized,
    Text_StatusParlo_Initializing,
    Text_StatusParlo_Destroying,
    Text_StatusParlo_Destroy,
    Text_StatusServer_Disconnected,
    Text_StatusServer_Disconnecting,
    Text_StatusServer_Connected,
    Text_StatusServer_ConnectedDown,
    Text_StatusServer_Connecting,
    Text_StatusServer_ConnectingNoPhone,
    Text_StatusServer_ConnectingReaderCode,
    Text_StatusServer_TimeOut,
};
inline constexpr int kParloTextKeyCount = Text_StatusServer_TimeOut + 1;

// Fills the process-wide text table for one language. Until it first runs, every text is empty
// except the component's caption.
class TTranslatorParlo
{
public:
    // Portuguese first, then the chosen language over it: a key without a text in that
    // language keeps its Portuguese one.
    void SetTranslator(TLanguageParlo PLanguage);

private:
    static void LanguageDefault();
    static void LanguageEnglish();
    static void LanguageEspanol();
};

// The text of a key as the table holds it now.
QString ParloText(TParloTextKey key);

// The text of a key with its "%s" placeholders filled by the values, in order.
QString ParloFormat(TParloTextKey key, const QStringList &values);

// Replaces each "%s" of a format text by the next value; placeholders left without a value
// become empty. A value that itself holds "%s" is not filled again.
QString FillPlaceholders(const QString &format, const QStringList &values);

// The display text of a connection status.
QString StatusText(TStatusType status);

// Whether SetTranslator has filled the table at least once.
bool ParloTextsLoaded();
