#include "erp/erpconnectionsecurity.h"

#include "common/failure.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <mariadb/mysql.h>

#include <dlfcn.h>

namespace {

// The cipher list of Prefer: TLS 1.2 and later suites with authenticated encryption.
const QString kPreferredCiphers = QStringLiteral("HIGH:!aNULL:!eNULL:!MD5:!RC4:!3DES");

// The client library that Qt's MySQL driver loaded, and one of its functions.
template <typename Function>
Function clientLibraryFunction(const char *name)
{
    void *library = dlopen("libmariadb.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    auto *function = reinterpret_cast<Function>(dlsym(library, name));
    dlclose(library);
    return function;
}

using RealConnect = MYSQL *(STDCALL *)(MYSQL *, const char *, const char *, const char *,
                                       const char *, unsigned int, const char *, unsigned long);
using SetOption = int(STDCALL *)(MYSQL *, enum mysql_option, ...);
using GetCipher = const char *(STDCALL *)(MYSQL *);

MYSQL *handleOf(const QSqlDatabase &connection)
{
    if (!connection.isOpen() || !connection.driver())
        return nullptr;
    const QVariant handle = connection.driver()->handle();
    // The driver's handle is the client library's MYSQL*, named after the struct behind it.
    const bool isClientHandle =
        qstrcmp(handle.typeName(), "MYSQL*") == 0 || qstrcmp(handle.typeName(), "st_mysql*") == 0;
    if (!handle.isValid() || !isClientHandle)
        return nullptr;
    return *static_cast<MYSQL *const *>(handle.constData());
}

// The options a connection gets before it reaches the server; false when the library refused
// one, and then the connection is not made.
bool protect(MYSQL *mysql, SetOption setOption, SetOption getOption)
{
    if (setOption(mysql, MARIADB_OPT_RESTRICTED_AUTH,
                  ErpConnectionSecurity::allowedAuthentication()) != 0)
        return false;
    char *caFile = nullptr;
    getOption(mysql, MYSQL_OPT_SSL_CA, &caFile);
    if (!caFile)
        return true;
    // The library requires TLS only when it is also told to verify the certificate; without
    // it, a server without TLS is served in clear.
    my_bool verify = 1;
    return setOption(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify) == 0;
}

} // namespace

bool ErpConnectionSecurity::parseMode(const QString &text, Mode &mode)
{
    const QString name = text.trimmed().toLower();
    for (const Mode candidate : {Mode::Off, Mode::Prefer, Mode::Require}) {
        if (name == modeName(candidate)) {
            mode = candidate;
            return true;
        }
    }
    return false;
}

QString ErpConnectionSecurity::modeName(Mode mode)
{
    switch (mode) {
    case Mode::Off:
        return QStringLiteral("desligado");
    case Mode::Prefer:
        return QStringLiteral("preferir");
    case Mode::Require:
        break;
    }
    return QStringLiteral("exigir");
}

QString ErpConnectionSecurity::connectOptions(Mode mode, const QString &caFile)
{
    switch (mode) {
    case Mode::Off:
        return {};
    case Mode::Prefer:
        return QStringLiteral("SSL_CIPHER=") + kPreferredCiphers;
    case Mode::Require:
        break;
    }
    if (caFile.trimmed().isEmpty())
        throw Failure(QStringLiteral("TLS=exigir precisa do certificado da autoridade que assina "
                                     "o do servidor do ERP (CA em Pontuaro.ini [ERP]); a conexão "
                                     "não foi feita"));
    // The driver splits its options at ";" and takes "=" as the end of a name.
    if (caFile.contains(QLatin1Char(';')))
        throw Failure(
            QStringLiteral("O caminho do CA não pode ter \";\"; a conexão não foi feita"));
    return QStringLiteral("SSL_CA=") + caFile;
}

QString ErpConnectionSecurity::cipher(const QSqlDatabase &connection)
{
    MYSQL *mysql = handleOf(connection);
    static const auto getCipher = clientLibraryFunction<GetCipher>("mysql_get_ssl_cipher");
    if (!mysql || !getCipher)
        return {};
    const char *name = getCipher(mysql);
    return name ? QString::fromLatin1(name) : QString();
}

QString ErpConnectionSecurity::describe(const QSqlDatabase &connection)
{
    if (!connection.isOpen())
        return {};
    const QString name = cipher(connection);
    return name.isEmpty() ? QStringLiteral("sem criptografia")
                          : QStringLiteral("criptografada (TLS, %1)").arg(name);
}

const char *ErpConnectionSecurity::allowedAuthentication()
{
    return "mysql_native_password,caching_sha2_password,sha256_password,client_ed25519";
}

// Every connection of Qt's MySQL driver comes through here (see the header).
extern "C" MYSQL *STDCALL mysql_real_connect(MYSQL *mysql, const char *host, const char *user,
                                             const char *password, const char *database,
                                             unsigned int port, const char *socket,
                                             unsigned long flags)
{
    static const auto realConnect = clientLibraryFunction<RealConnect>("mysql_real_connect");
    static const auto setOption = clientLibraryFunction<SetOption>("mysql_optionsv");
    static const auto getOption = clientLibraryFunction<SetOption>("mysql_get_optionv");
    if (!realConnect || !setOption || !getOption || !protect(mysql, setOption, getOption))
        return nullptr;
    return realConnect(mysql, host, user, password, database, port, socket, flags);
}
