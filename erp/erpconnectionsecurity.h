#pragma once

#include <QString>

class QSqlDatabase;

// How the program's connections to the ERP's server are protected: the ERP's login and every
// customer's phone travel on them.
//
// Qt's MySQL driver offers TLS only as a few of the client library's options (a CA, a cipher
// list) and nothing of its authentication: a server, or whatever answers on its address, may ask
// for the password in clear ("mysql_clear_password"), and a required TLS quietly falls back to
// no TLS when the server offers none. So the program provides the client library's
// mysql_real_connect itself (it is exported from every executable that links the core, and the
// driver's call reaches it first): it allows only the authentication methods that never send
// the password in clear, makes a connection that names a CA require TLS with a verified
// certificate, and hands over to the library's own function.
class ErpConnectionSecurity
{
public:
    enum class Mode {
        // No TLS.
        Off,
        // TLS whenever the server offers it, its certificate unchecked: passive listeners learn
        // nothing, and a server without TLS is still served.
        Prefer,
        // TLS always, the server's certificate verified against the shop's CA (and naming the
        // server as it is addressed); no connection otherwise.
        Require,
    };

    // "[ERP] TLS" and "CA" in Pontuaro.ini.
    struct Settings
    {
        Mode mode = Mode::Prefer;
        QString caFile;
    };

    // The values of "[ERP] TLS" in Pontuaro.ini.
    static bool parseMode(const QString &text, Mode &mode);
    static QString modeName(Mode mode);

    // The driver's connect options for the mode, to add to the others ("a;b"). Throws Failure
    // for Require without a CA, and for a CA path the options cannot carry.
    static QString connectOptions(Mode mode, const QString &caFile);

    // Whether an open connection is encrypted, in the shop's words: "criptografada (TLS, …)" or
    // "sem criptografia"; empty for a connection that is not open.
    static QString describe(const QSqlDatabase &connection);
    // The cipher of an open connection, empty when it is not encrypted.
    static QString cipher(const QSqlDatabase &connection);

    // The authentication methods a connection may use: none of them sends the password in
    // clear.
    static const char *allowedAuthentication();
};
