// pontuaro-cfg: writes a scrambled server configuration file (PROFILE.CFG) for the ERP
// database, so that the demo and the tests can make one. The password is read from the first
// line of standard input, so that it never shows in the process list.

#include "common/failure.h"
#include "erp/serverconfigfile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// Returns the line without its line end and keeps blanks at its ends, since they may belong to the
// password. Empty input gives an empty password, not an error.
QString readPassword()
{
    QTextStream input(stdin);
    return input.readLine();
}

// Hands back 2 so that main can report and leave in one statement. QCommandLineParser itself ends
// with 1 for a bad option, so the two cases stay apart.
int fail(const QString &text)
{
    std::fprintf(stderr, "pontuaro-cfg: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pontuaro-cfg"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the ERP server configuration file of a profile. The password is read from the "
        "first line of standard input."));
    parser.addHelpOption();
    const QCommandLineOption key(QStringLiteral("key"),
                                 QStringLiteral("Scramble key, 0-255 (ChaveCFG in Pontuaro.ini)."),
                                 QStringLiteral("n"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Database server."),
                                  QStringLiteral("host"), QStringLiteral("localhost"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Server port."),
                                  QStringLiteral("port"), QStringLiteral("3306"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Database name."),
                                      QStringLiteral("name"), QStringLiteral("erp"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User name."),
                                  QStringLiteral("name"));
    parser.addOptions({key, host, port, database, user});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The .CFG file to write."));
    // Ends the program itself for --help and for unknown options, so the code below sees only
    // options it knows.
    parser.process(app);

    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("name exactly one output file"));
    // The key has no default: without --key the text is empty and the run stops here, so a key of
    // 0 has to be given explicitly.
    const std::optional<quint8> keyValue = ServerConfigFile::parseKey(parser.value(key));
    if (!keyValue)
        return fail(QStringLiteral("--key must be a number from 0 to 255"));
    const std::optional<int> portValue = ServerConfigFile::parsePort(parser.value(port));
    if (!portValue)
        return fail(QStringLiteral("--port must be a port number"));

    ServerProfile profile;
    profile.host = parser.value(host);
    profile.port = *portValue;
    profile.database = parser.value(database);
    profile.user = parser.value(user);
    // Read only once the arguments have passed, so a wrong option ends the run without waiting for
    // input.
    profile.password = readPassword();
    // A value the format cannot carry, such as a host of 51 characters, is found only here, and
    // ends with its reason and status 2.
    try {
        ServerConfigFile::write(parser.positionalArguments().first(), profile, *keyValue);
    } catch (const Failure &failure) {
        return fail(failure.text());
    }
    return 0;
}
