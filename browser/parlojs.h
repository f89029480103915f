#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <functional>

class TUrlIndy;
class UserDialogs;

// Fewest lines of a page script that can be complete.
inline constexpr int TParloJS_JSLinhasMInimas = 1400;
// The component version that a page script's Version_TParloMin is compared with.
inline const QString TParloJS_VersaoComponente = QStringLiteral("3.2.0.0");
// The browser runtime version that a page script's Version_CEF4Min is compared with.
inline constexpr int VersaoMinima_CF4_Major = 78;
inline constexpr int VersaoMinima_CF4_Minor = 3;
inline constexpr int VersaoMinima_CF4_Release = 0;
// Largest page script and signature the download accepts.
inline constexpr qint64 TParloJS_TamanhoMaximoScript = 8 * 1024 * 1024;
inline constexpr qint64 TParloJS_TamanhoMaximoAssinatura = 4 * 1024;

// Where a load attempt takes the page script from.
enum TFormaUpdate { Tup_Local, Tup_Web };

// The three versions a page script's header declares.
struct TParloJSDefine
{
    QString FVersion_JS;
    QString FVersion_TParloMin;
    QString FVersion_CEF4Min;
};

// Why a downloaded page script of version `version` may not replace the one of version
// `versionInUse`, or empty when it may. The version must be dotted digits ("1.0.10") and, part
// by part as numbers, not lower than the one in use: an older script served again would take
// back a fix. A version in use that is not dotted digits cannot be compared and holds nothing
// back.
QString ScriptVersionRefusal(const QString &versionInUse, const QString &version);

// The page script that the browser console places into the chat service's web client: kept in
// memory, found beside the executable (the runtime configuration's PathJs), checked, and
// refreshed from its download address when it has not been loaded for 50 minutes. A download
// is used only when its detached Ed25519 signature (the address + ".sig") verifies against the
// public key of ConfTParlo.ini; without a key nothing is downloaded. The verified bytes are
// checked in memory and, when they pass and are not an older version than the one in use,
// replace PathJs unchanged in one atomic step; PathJs is written from nothing else. Script
// bytes are read by their byte-order mark, else as UTF-8 when they are valid UTF-8, else in
// the Windows code page, whatever a server declares. Everything runs on the user-interface thread;
// the download keeps events flowing for at most AutoUpdateTimeOut seconds, and a call made from
// inside that wait does not start a second download.
class TParloJS
{
public:
    using TNotifyEvent = std::function<void()>;
    using TErrorEvent = std::function<void(const QString &PError, const QString &PInfoAdc)>;

    // Loads the script at once (UpdateNow), with the handlers already in place. The download
    // trusts the system's certificate authorities plus `extraCaCertificates`. Throws Failure
    // when the runtime configuration does not exist, or when the load fails as UpdateNow says.
    explicit TParloJS(UserDialogs &dialogs, TNotifyEvent onUpdateJS = {},
                      TErrorEvent onErrorInternal = {},
                      QList<QSslCertificate> extraCaCertificates = {});
    TParloJS(const TParloJS &) = delete;
    TParloJS &operator=(const TParloJS &) = delete;

    // Loads or refreshes the script and sets Ready; true when a script was loaded. Throws
    // Failure when the local file cannot be read or the script cannot be saved.
    bool UpdateNow();
    // One load attempt from the local file or from the download.
    bool AtualizarInternamente(TFormaUpdate PForma);
    // Whether a script's text may be used; fills ParloJSDefine from its header. A script that
    // needs a newer component or browser runtime sets the runtime configuration's error flag,
    // which refuses every later script too. A local file refused for any other reason (cut
    // short, damaged) is reported with the reason.
    bool ValidaJs(const QStringList &list);
    // Reads the header's column line and value line (each after its two comment characters).
    bool ReadCSV(const QString &PLineCab, const QString &PLineValues);
    // Downloads and checks the script and, when it passes, saves it as PathJs and returns its
    // lines; else returns nothing (after telling the user why, unless no key is configured).
    // Throws Failure when PathJs cannot be written.
    QStringList PegarLocalJS_Web();

    bool Ready() const { return FReady; }
    const QStringList &JSScript() const { return FJSScript; }
    const QString &JSURL() const { return FJSURL; }
    const QString &JSVersion() const { return FJSVersion; }
    const TParloJSDefine &ParloJSDefine() const { return FParloJSDefine; }
    bool AutoUpdate() const { return FAutoUpdate; }
    void SetAutoUpdate(bool value) { FAutoUpdate = value; }
    int AutoUpdateTimeOut() const { return FAutoUpdateTimeOut; }
    void SetAutoUpdateTimeOut(int seconds) { FAutoUpdateTimeOut = seconds; }
    // Certificate authorities the download trusts besides the system's.
    void SetExtraCaCertificates(QList<QSslCertificate> certificates);

    // Raised after a valid script has been loaded.
    TNotifyEvent OnUpdateJS;
    // While assigned, version refusals are shown in message boxes.
    TErrorEvent OnErrorInternal;

private:
    void LoadAndValidate(const QString &sourcePath);
    void UseDownload();
    bool ConcludeUpdate();
    QByteArray DownloadVerified(const QByteArray &publicKey);
    bool SignatureAccepted(TUrlIndy &http, const QByteArray &content, const QByteArray &publicKey);
    bool NotOlderThanInUse(const QString &versionInUse);
    QString VersionInUse() const;
    void RefuseDownload(const QString &reason);
    void LogVersions() const;

    UserDialogs &FDialogs;
    QList<QSslCertificate> FExtraCaCertificates;
    bool FDownloading = false;
    // Why the last script checked was refused, for the shop; empty when it was not, or when a
    // version refusal has explained itself already.
    QString FRecusa;

    bool FAutoUpdate = true;
    QStringList FJSScript;
    QString FJSURL;
    QString FJSPublicKey;
    QString FJSVersion;
    bool FReady = false;
    TParloJSDefine FParloJSDefine;
    int FAutoUpdateTimeOut = 10;
};
