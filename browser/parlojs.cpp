/*
 * Keeps a usable page script in memory, taken either from the shop's file or from a signed
 * download. UpdateNow picks the source, AtualizarInternamente runs it, and ConcludeUpdate then
 * judges whatever script is in memory. Both sources go through decodeText, SplitTextLines and
 * ValidaJs, and the download must first pass a signature check and afterwards a version check.
 * ValidaJs leaves the header it read in FParloJSDefine and its reason for refusing in FRecusa, so
 * callers must use both before validating another script. GlobalCEFApp must exist before a
 * TParloJS is built, because the constructor reads the address and the public key from it.
 */
#include "browser/parlojs.h"

#include "browser/cefconfig.h"
#include "browser/csvimport.h"
#include "browser/signature.h"
#include "browser/translatorparlo.h"
#include "browser/urlindy.h"
#include "common/ansicodepage.h"
#include "common/failure.h"
#include "common/userdialogs.h"
#include "report/consolelog.h"
#include "report/diversos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QSslSocket>
#include <QStringDecoder>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

namespace {

const QString kHttpGetError = QStringLiteral("Erro HTTP GET (js.abr) ");
const QString kSignatureSuffix = QStringLiteral(".sig");
// ValidaJs wants each of these somewhere in the script, in any order and any letter case.
const QLatin1String kRequiredMarkers[] = {QLatin1String("!window.Store"),
                                          QLatin1String("window.WAPI"),
                                          QLatin1String("window.Store.Chat.")};
// Limits how much of each header line reaches the CSV reader, however long the line is.
constexpr int kHeaderFieldLength = 5000;

QString runtimeVersion()
{
    return QStringLiteral("%1.%2.%3")
        .arg(VersaoMinima_CF4_Major)
        .arg(VersaoMinima_CF4_Minor)
        .arg(VersaoMinima_CF4_Release);
}

// The text of a script's bytes: by its byte-order mark, else as UTF-8 when they are valid
// UTF-8, else in the Windows code page. Downloads and the local file are read alike, so that a
// verified download saved unchanged reads back as the text that was checked.
QString decodeText(const QByteArray &bytes)
{
    // The mark is cut off so that the two characters readHeader skips are the comment characters
    // themselves.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // The bytes FF and FE never occur in UTF-8, so without this branch and the next one such a
    // file would end up in the Windows code page.
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder converts only when its result becomes a QString, so hasError has to be asked
    // after this line. A single byte E9 followed by a plain letter is an error in UTF-8, and the
    // whole text is then read in the code page.
    const QString text = utf8(bytes);
    return utf8.hasError() ? AnsiCodePage::toUnicode(bytes) : text;
}

QStringList readScriptFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Não foi possível ler o script da página %1: %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
    return SplitTextLines(decodeText(file.readAll()));
}

// The file is replaced only once all the bytes have been written beside it.
void saveScriptFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The tests run from left to right, so commit is not reached after a failed open or a short
    // write. The uncommitted QSaveFile then discards its temporary file and the old script stays
    // in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Failure(QStringLiteral("Não foi possível gravar o script da página em %1: %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
}

// The header's column line and value line (each after its two comment characters).
std::optional<TParloJSDefine> readHeader(const QString &columnsLine, const QString &valuesLine)
{
    try {
        TCSVImport csv;
        // Makes a two-line CSV text: "//Version_JS;Version_CEF4Min" over "//1.0.10;2.0.0" becomes
        // a line of column names and one record, which is read below as record 0.
        const QString text = columnsLine.mid(2, kHeaderFieldLength) + QStringLiteral("\r\n") +
                             valuesLine.mid(2, kHeaderFieldLength);
        if (!csv.ImportarCSV_viaTexto(text) || csv.RecordCount() < 1)
            return std::nullopt;
        TParloJSDefine define;
        define.FVersion_JS = csv.FieldByName(0, QStringLiteral("Version_JS"));
        define.FVersion_TParloMin = csv.FieldByName(0, QStringLiteral("Version_TParloMin"));
        define.FVersion_CEF4Min = csv.FieldByName(0, QStringLiteral("Version_CEF4Min"));
        return define;
    } catch (const std::exception &) {
        // A parser exception counts as an unreadable header, so callers have only the missing
        // value to test for.
        return std::nullopt;
    }
}

// A script's version as the update compares it: dotted digits only, each part a number.
std::optional<QVersionNumber> dottedDigits(const QString &text)
{
    // The whole text must match: "1.0.10" passes, while "v1.0", "1.0-beta" and an empty text do
    // not.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]+)*")));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    qsizetype end = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &end);
    // A part too large to be a number ends the reading early.
    if (end != text.size())
        return std::nullopt;
    // Trailing zeros are dropped so that 1.0 and 1.0.0 compare as equal; otherwise QVersionNumber
    // would rank 1.0 as the older one.
    return version.normalized();
}

TCEFConfig &runtime()
{
    if (!GlobalCEFApp)
        throw Failure(QLatin1Char('\n') + ParloText(Text_GlobalCefAppNotStarted));
    return *GlobalCEFApp;
}

} // namespace

// Throws Failure when GlobalCEFApp is not set. The first update runs inside the constructor, so
// OnUpdateJS may be called before the object is handed to its creator, and an exception from the
// update means that no object is made.
TParloJS::TParloJS(UserDialogs &dialogs, TNotifyEvent onUpdateJS, TErrorEvent onErrorInternal,
                   QList<QSslCertificate> extraCaCertificates)
    : OnUpdateJS(std::move(onUpdateJS))
    , OnErrorInternal(std::move(onErrorInternal))
    , FDialogs(dialogs)
    , FExtraCaCertificates(std::move(extraCaCertificates))
    , FJSURL(runtime().JSURL())
    , FJSPublicKey(runtime().JSPublicKey())
{
    UpdateNow();
}

// The file alone is used when automatic updating is off, or when the file exists and is not
// overdue. Otherwise the download is tried first and the file only if that leaves no usable
// script. The result tells whether a usable script is in memory, not whether a new one arrived.
bool TParloJS::UpdateNow()
{
    const auto updateReady = [this] {
        FReady = FJSScript.size() >= TParloJS_JSLinhasMInimas;
    };
    try {
        bool result = false;
        if (!FAutoUpdate || (!runtime().PathJsOverdue() && QFileInfo::exists(runtime().PathJs())))
            result = AtualizarInternamente(Tup_Local);
        else
            result = AtualizarInternamente(Tup_Web) || AtualizarInternamente(Tup_Local);
        updateReady();
        return result;
    } catch (...) {
        // FReady must match the script in memory on this path too, since AtualizarInternamente may
        // have kept or cleared it before throwing.
        updateReady();
        throw;
    }
}

bool TParloJS::AtualizarInternamente(TFormaUpdate PForma)
{
    // The script in memory is judged also when reading the file failed.
    try {
        if (PForma == Tup_Local)
            LoadAndValidate(runtime().PathJs());
        else
            UseDownload();
    } catch (...) {
        ConcludeUpdate();
        throw;
    }
    return ConcludeUpdate();
}

// A missing file is no error and leaves the script in memory untouched. A file that is read but
// refused empties it, which makes ConcludeUpdate report failure.
void TParloJS::LoadAndValidate(const QString &sourcePath)
{
    if (!QFileInfo::exists(sourcePath))
        return;
    FJSScript = readScriptFile(sourcePath);
    const bool valid = ValidaJs(FJSScript);
    // ValidaJs accepts a header with an empty version, so that case is caught here. The reason is
    // set after the call because ValidaJs clears FRecusa when it starts.
    if (valid && FParloJSDefine.FVersion_JS.isEmpty())
        FRecusa = QStringLiteral("o cabeçalho não traz a versão do script (Version_JS)");
    if (valid && FRecusa.isEmpty()) {
        FJSVersion = FParloJSDefine.FVersion_JS;
        return;
    }
    FJSScript.clear();
    // The shop's own file is damaged (cut short, overwritten): say so, or the only sign would
    // be a console that never gets its commands.
    if (!FRecusa.isEmpty())
        FDialogs.showMessage(QStringLiteral("O script da página %1 não pode ser usado: %2.")
                                 .arg(QDir::toNativeSeparators(sourcePath), FRecusa),
                             UserDialogs::Icon::Warning);
}

// A refused or failed download leaves the script in memory as it was.
void TParloJS::UseDownload()
{
    const QStringList lines = PegarLocalJS_Web();
    if (lines.isEmpty())
        return;
    FJSScript = lines;
    // FParloJSDefine holds the header of these very lines, because PegarLocalJS_Web puts the
    // former header back whenever it refuses a validated download.
    FJSVersion = FParloJSDefine.FVersion_JS;
}

// PathJs is not written here: only a verified download replaces the shop's file.
bool TParloJS::ConcludeUpdate()
{
    if (FJSScript.size() < TParloJS_JSLinhasMInimas) {
        // The version goes together with the script; if it stayed, VersionInUse would go on
        // reporting a script that is no longer there.
        FJSScript.clear();
        FJSVersion.clear();
        return false;
    }
    runtime().UpdateDateIniFile();
    if (OnUpdateJS)
        OnUpdateJS();
    return true;
}

// Refuses in two ways: faults in the script's content leave a reason in FRecusa for the caller,
// while version conflicts set the runtime's error and leave FRecusa empty. LoadAndValidate relies
// on this and shows its own message only when there is a reason.
bool TParloJS::ValidaJs(const QStringList &list)
{
    FRecusa.clear();
    const auto refuseAs = [this](const QString &reason) {
        FRecusa = reason;
        return false;
    };
    if (runtime().ErrorInt())
        return false;
    // The length is tested before the header because the next check reads the first two lines by
    // index.
    if (list.size() < TParloJS_JSLinhasMInimas)
        return refuseAs(QStringLiteral("tem %1 linhas, e um script completo tem pelo menos %2")
                            .arg(list.size())
                            .arg(TParloJS_JSLinhasMInimas));
    // A header that can be read replaces FParloJSDefine at once, even if a later check refuses the
    // script.
    if (!list.first().contains(QLatin1Char(';')) || !ReadCSV(list.at(0), list.at(1)))
        return refuseAs(QStringLiteral("o cabeçalho das versões, nas duas primeiras linhas, não "
                                       "pôde ser lido"));
    const QString text = list.join(QLatin1Char('\n'));
    for (const QLatin1String marker : kRequiredMarkers) {
        if (!text.contains(marker, Qt::CaseInsensitive))
            return refuseAs(QStringLiteral("falta \"%1\"").arg(marker));
    }
    const auto refuse = [this](const QString &message) {
        runtime().SetError();
        if (OnErrorInternal)
            FDialogs.showMessage(message, UserDialogs::Icon::Error);
        return false;
    };
    // The minimum the script asks for goes first, the version present second.
    if (!VerificaCompatibilidadeVersao(FParloJSDefine.FVersion_TParloMin,
                                       TParloJS_VersaoComponente))
        return refuse(ParloText(Text_ComponentVersionIncompatible));
    if (!VerificaCompatibilidadeVersao(FParloJSDefine.FVersion_CEF4Min, runtimeVersion()))
        return refuse(ParloFormat(Text_RuntimeVersionIncompatible,
                                  {FParloJSDefine.FVersion_CEF4Min, runtimeVersion()}));
    LogVersions();
    return true;
}

void TParloJS::LogVersions() const
{
    LogAdd(QStringLiteral("Versao TParlo: ") + TParloJS_VersaoComponente);
    LogAdd(QStringLiteral("Versao  JS.ABR: ") + FParloJSDefine.FVersion_JS);
    LogAdd(QStringLiteral("Versao     CEF: ") + runtimeVersion());
    LogAdd(QStringLiteral(" "));
}

// FParloJSDefine changes only when the header could be read; on failure the former values stay.
bool TParloJS::ReadCSV(const QString &PLineCab, const QString &PLineValues)
{
    const std::optional<TParloJSDefine> define = readHeader(PLineCab, PLineValues);
    if (define)
        FParloJSDefine = *define;
    return define.has_value();
}

// Returns the lines of a new script, or an empty list when there is nothing to use. The key and
// SSL support are checked before any request is made.
QStringList TParloJS::PegarLocalJS_Web()
{
    // Called again from inside the download's wait: that download is the one that counts.
    if (FDownloading)
        return {};
    if (FJSPublicKey.isEmpty()) {
        LogAdd(QStringLiteral("Sem chave pública do script da página: o download não é feito"));
        return {};
    }
    const QByteArray publicKey = Signature::Ed25519PublicKeyFromBase64(FJSPublicKey);
    if (publicKey.isEmpty()) {
        FDialogs.showMessage(
            QStringLiteral("A chave pública do script da página em %1 não é uma chave Ed25519 "
                           "em Base64; o script não foi baixado.")
                .arg(NomeArquivoIni),
            UserDialogs::Icon::Warning);
        return {};
    }
    if (!QSslSocket::supportsSsl()) {
        FDialogs.showMessage(ParloText(Text_SslDllMissing), UserDialogs::Icon::Error);
        return {};
    }

    // Taken before the download, whose wait can lead back into this object and change the version
    // in memory.
    const QString versionInUse = VersionInUse();
    const QByteArray bytes = DownloadVerified(publicKey);
    if (bytes.isEmpty())
        return {};
    const QStringList lines = SplitTextLines(decodeText(bytes));
    // A refused download leaves the header of the script in use.
    const TParloJSDefine defineInUse = FParloJSDefine;
    // The order matters: NotOlderThanInUse judges the version that ValidaJs has just put into
    // FParloJSDefine.
    if (!ValidaJs(lines) || !NotOlderThanInUse(versionInUse)) {
        FParloJSDefine = defineInUse;
        return {};
    }
    // Saving comes before the lines are handed over, so if it throws, UseDownload never replaces
    // the script in memory.
    saveScriptFile(runtime().PathJs(), bytes);
    return lines;
}

// The version of the script in memory, else of the shop's file.
QString TParloJS::VersionInUse() const
{
    if (!FJSVersion.isEmpty())
        return FJSVersion;
    QFile file(runtime().PathJs());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the header is read, without ValidaJs, so FParloJSDefine and FRecusa keep their values
    // and a file that fails the other checks can still supply its version.
    const QStringList lines = SplitTextLines(decodeText(file.readAll()));
    const std::optional<TParloJSDefine> define =
        lines.size() < 2 ? std::nullopt : readHeader(lines.at(0), lines.at(1));
    return define ? define->FVersion_JS : QString();
}

// Gives the reason for refusing the offered version, or an empty text when it is acceptable. Parts
// compare as numbers, so 1.0.10 is accepted over 1.0.9, and the same version is accepted again.
QString ScriptVersionRefusal(const QString &versionInUse, const QString &version)
{
    if (version.isEmpty())
        return QStringLiteral("o cabeçalho não traz a versão do script (Version_JS)");
    const std::optional<QVersionNumber> offered = dottedDigits(version);
    if (!offered)
        return QStringLiteral("a versão \"%1\" não é feita de números separados por pontos, "
                              "como 1.0.10")
            .arg(version);
    const std::optional<QVersionNumber> inUse = dottedDigits(versionInUse);
    // With no readable version in use there is nothing to compare against, and any well-formed
    // version passes.
    if (!inUse || QVersionNumber::compare(*offered, *inUse) >= 0)
        return {};
    return QStringLiteral("a versão %1 é mais antiga que a versão %2 em uso")
        .arg(version, versionInUse);
}

bool TParloJS::NotOlderThanInUse(const QString &versionInUse)
{
    const QString refusal = ScriptVersionRefusal(versionInUse, FParloJSDefine.FVersion_JS);
    if (refusal.isEmpty())
        return true;
    RefuseDownload(refusal);
    return false;
}

QByteArray TParloJS::DownloadVerified(const QByteArray &publicKey)
{
    // Sets FDownloading back on every way out, exceptions included; if it stayed true,
    // PegarLocalJS_Web would turn away all later downloads.
    const QScopedValueRollback<bool> downloading(FDownloading, true);
    TUrlIndy http(FAutoUpdateTimeOut, FExtraCaCertificates);
    const TUrlIndy::TAnswer script = http.Get(QUrl(FJSURL), TParloJS_TamanhoMaximoScript);
    if (!script.Ok) {
        FDialogs.showMessage(kHttpGetError + script.Error, UserDialogs::Icon::Warning);
        return {};
    }
    // The script's bytes leave this method only after their signature was accepted; an empty
    // result stands for failure.
    if (!SignatureAccepted(http, script.Body, publicKey))
        return {};
    return script.Body;
}

bool TParloJS::SignatureAccepted(TUrlIndy &http, const QByteArray &content,
                                 const QByteArray &publicKey)
{
    // The signature is expected beside the script, so js.abr is paired with js.abr.sig.
    const QString signatureUrl = FJSURL + kSignatureSuffix;
    const TUrlIndy::TAnswer answer = http.Get(QUrl(signatureUrl), TParloJS_TamanhoMaximoAssinatura);
    if (!answer.Ok) {
        RefuseDownload(QStringLiteral("não foi possível obter a assinatura %1 (%2)")
                           .arg(signatureUrl, answer.Error));
        return false;
    }
    const QByteArray signature = Signature::Ed25519SignatureFromBase64(answer.Body);
    if (signature.isEmpty()) {
        RefuseDownload(QStringLiteral("a assinatura %1 não é uma assinatura Ed25519 em Base64")
                           .arg(signatureUrl));
        return false;
    }
    // The check covers the bytes exactly as received, before any decoding, so even a changed line
    // ending makes it fail.
    if (!Signature::VerifyEd25519(content, signature, publicKey)) {
        RefuseDownload(
            QStringLiteral("a assinatura não confere com a chave pública configurada em %1")
                .arg(NomeArquivoIni));
        return false;
    }
    return true;
}

void TParloJS::RefuseDownload(const QString &reason)
{
    // Both values go into a single arg call, which does not search inserted text. With chained
    // calls, an address containing "%2F" would have its "%2" taken for the second placeholder.
    FDialogs.showMessage(QStringLiteral("O script da página (js.abr) baixado de %1 foi recusado: "
                                        "%2. Ele não foi gravado nem usado.")
                             .arg(FJSURL, reason),
                         UserDialogs::Icon::Warning);
}

void TParloJS::SetExtraCaCertificates(QList<QSslCertificate> certificates)
{
    // Starts no update; the list is used when DownloadVerified next builds its TUrlIndy.
    FExtraCaCertificates = std::move(certificates);
}
