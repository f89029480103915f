/*
 * Keeps the component's messages in one process-wide table and hands them out by key, by key with
 * values filled in, or by connection status. The texts stand in constant rows for each language,
 * and SetTranslator copies them into the table, Portuguese first. ParloFormat and StatusText both
 * fetch their text through ParloText, so a change of language reaches all three at once. Strings
 * already returned are separate copies and keep the old language until the caller asks again.
 */
#include "browser/translatorparlo.h"

#include <array>
#include <span>

namespace {

// The text is a plain pointer to a literal so that the tables can be constexpr; writeRows turns it
// into a QString. The key is used as the index into the table, so rows may stand in any order, and
// of two rows with the same key the later one wins.
struct TextRow
{
    TParloTextKey key;
    const char *text;
};

// The refusal texts point the shop to where this project publishes its updates.
#define PONTUARO_COMPONENT_UPDATES "https://pontuaro.example/atualizacoes"
// These are macros rather than constants because the compiler joins only adjacent string literals,
// which is how the addresses get into the middle of the texts below.
#define PONTUARO_BROWSER_UPDATES "https://pontuaro.example/atualizacoes/navegador"

// The base that the other languages are laid over, so it needs a row for every key: a key missing
// here and in the chosen language would stay empty, or keep the text of the language set before.
// Placeholders are filled by position, so each translation must keep their number and order. In
// Text_RuntimeVersionIncompatible the first "%s" is the required version and the second the
// identified one; swapping them in one language would swap the versions shown.
constexpr TextRow kPortuguese[] = {
    {Text_NotConnected, "Você não está conectado ao Servidor de serviço"},
    {Text_BrowserCreateError, "Erro ao criar browser no CEF"},
    {Text_ComponentCaption, "Componente TParlo Brasil"},
    {Text_MemoryUsed, "Memória usada pela Aplicação: "},
    {Text_MemoryTotal, "Memória total: "},
    {Text_MemoryAvailable, "Memória física disponível: "},
    {Text_MemoryLoad, "Mémoria Carregada: "},
    {Text_PageScriptNotReady, "Console ainda não obteve os comandos de PARLO JS"},
    {Text_ComponentVersionIncompatible,
     "Sua versão do componente TParlo não é compatível com o novo JavaScript, por favor, "
     "atualize suas biblioteca em " PONTUARO_COMPONENT_UPDATES},
    {Text_RuntimeVersionIncompatible,
     "Sua versão do CEF4 não é compatível, por favor, atualize suas biblioteca "
     "em " PONTUARO_BROWSER_UPDATES "\r\nVersão requerida: %s\r\nVersão identificada: %s"},
    {Text_SslDllMissing,
     "Seu computador não possui as DLLs \"libeay32.dll\" e \"ssleay32.dll\". Para continuar "
     "coloque as DLL na pasta system ou dentro do diretório da aplicação."},
    {Text_InvalidPath, "O caminho %s é inválido"},
    {Text_InvalidNumber, "Número inválido"},
    {Text_NoContentToSend, "Não existe nenhum conteúdo a ser enviado na mensagem"},
    {Text_FileError, "Erro no arquivo repassado (%s)"},
    {Text_UnknownError, "Erro Desconhecido"},
    {Text_NotAfterInit, "Não é possível realizar essa operação após a inicialização do componente"},
    {Text_PreviousSessionRunning,
     "A sessão anterior ainda está sendo finalizada, tente novamente mais tarde"},
    {Text_ClosingApplication, "Aguarde... Finalizando aplicação"},
    {Text_ShuttingDown, "Aguarde.. Finalizando o serviço.."},
    {Text_StoppingThreads, "Finalizando todas as threads com segurança"},
    {Text_ConfirmExit, "Deseja Finalizar a aplicação?"},
    {Text_GlobalCefAppNotStarted,
     "A configuração global do navegador (GlobalCEFApp) não foi iniciada no código de início do "
     "programa. Chame GlobalCEFApp->StartMainProcess() antes de criar qualquer janela, como faz "
     "o main() do programa de demonstração (app/main.cpp)."},
    {Text_BatteryRange, "O valor deve estar entre 5 e 90"},
    {Text_AttachmentFolder, "TParloAnexos"},
    {Text_CreateDirError, "Erro ao criar diretório em "},
    {Text_StatusParlo_Initialized, "Conectado com sucesso ao Servidor de serviço"},
    {Text_StatusParlo_Initializing, "Inicializando Servidor de serviço"},
    {Text_StatusParlo_Destroying, "Destruindo e fechando Tparlo"},
    {Text_StatusParlo_Destroy, "TParlo finalizado"},
    {Text_StatusServer_Disconnected, "Não Conectado ao Servidor de serviço e TParlo"},
    {Text_StatusServer_Disconnecting, "Desconectado do Servidor de serviço e TParlo "},
    {Text_StatusServer_Connected, "Servidor de serviço Conectado"},
    {Text_StatusServer_ConnectedDown, "Sessão finalizada via Celular"},
    {Text_StatusServer_Connecting, "Aguarde, Conectando ao Servidor de serviço"},
    {Text_StatusServer_ConnectingNoPhone, "Erro ao conectar, Telefone desligado"},
    {Text_StatusServer_ConnectingReaderCode, "Aguardando leitura QR Code"},
    {Text_StatusServer_TimeOut, "Erro ao conectar (TimeOut)"},
};

// Has a row for every key, so no Portuguese text remains once it has been written. A new key left
// out here would compile and show its Portuguese text.
constexpr TextRow kEnglish[] = {
    {Text_NotConnected, "You are not connected to the service server"},
    {Text_BrowserCreateError, "Error creating browser in CEF"},
    {Text_ComponentCaption, "Brazil TParlo Component"},
    {Text_MemoryUsed, "Memory used by the application: "},
    {Text_MemoryTotal, "Total memory: "},
    {Text_MemoryAvailable, "Available physical memory: "},
    {Text_MemoryLoad, "Memory load: "},
    {Text_PageScriptNotReady, "The console has not obtained the PARLO JS commands yet"},
    {Text_ComponentVersionIncompatible,
     "Your version of the TParlo component is not compatible with the new JavaScript, please "
     "update your libraries at " PONTUARO_COMPONENT_UPDATES},
    {Text_RuntimeVersionIncompatible,
     "Your CEF4 version is not compatible, please update your libraries "
     "at " PONTUARO_BROWSER_UPDATES "\r\nRequired version: %s\r\nIdentified version: %s"},
    {Text_SslDllMissing,
     "Your computer does not have the DLLs \"libeay32.dll\" and \"ssleay32.dll\". To continue, "
     "place the DLLs in the system folder or in the application's folder."},
    {Text_InvalidPath, "The path %s is invalid"},
    {Text_InvalidNumber, "Invalid number"},
    {Text_NoContentToSend, "There is no content to be sent in the message"},
    {Text_FileError, "Error in the given file (%s)"},
    {Text_UnknownError, "Unknown error"},
    {Text_NotAfterInit, "This operation cannot be performed after the component has started"},
    {Text_PreviousSessionRunning,
     "The previous session is still being closed, please try again later"},
    {Text_ClosingApplication, "Please wait... Closing the application"},
    {Text_ShuttingDown, "Wait.. TParlo is Terminating.."},
    {Text_StoppingThreads, "Stopping all threads safely"},
    {Text_ConfirmExit, "Do you want to close the application?"},
    {Text_GlobalCefAppNotStarted,
     "The global browser configuration (GlobalCEFApp) was not started in the program's start "
     "code. Call GlobalCEFApp->StartMainProcess() before creating any window, as main() of the "
     "demonstration program (app/main.cpp) does."},
    {Text_BatteryRange, "The value must be between 5 and 90"},
    {Text_AttachmentFolder, "TParloAttachment"},
    {Text_CreateDirError, "Error creating the folder at "},
    {Text_StatusParlo_Initialized, "Successfully connected to the service server"},
    {Text_StatusParlo_Initializing, "Initialising the service server"},
    {Text_StatusParlo_Destroying, "Destroying and closing the TParlo"},
    {Text_StatusParlo_Destroy, "TParlo finished"},
    {Text_StatusServer_Disconnected, "Not connected to the service server and TParlo"},
    {Text_StatusServer_Disconnecting, "Disconnected from the service server and TParlo "},
    {Text_StatusServer_Connected, "Service server connected"},
    {Text_StatusServer_ConnectedDown, "Session ended from the phone"},
    {Text_StatusServer_Connecting, "Please wait, connecting to the service server"},
    {Text_StatusServer_ConnectingNoPhone, "Error connecting, phone switched off"},
    {Text_StatusServer_ConnectingReaderCode, "Waiting QR code scan"},
    {Text_StatusServer_TimeOut, "Error connecting (TimeOut)"},
};

// Spanish has no texts of its own for the attachment folder, the folder error and the start-up
// hint: those keep their Portuguese texts.
constexpr TextRow kSpanish[] = {
    {Text_NotConnected, "No estás conectado al servidor de servicio"},
    {Text_BrowserCreateError, "Error al crear el navegador en CEF"},
    {Text_ComponentCaption, "Componente TParlo Brasil"},
    {Text_MemoryUsed, "Memoria usada por la aplicación: "},
    {Text_MemoryTotal, "Memoria total: "},
    {Text_MemoryAvailable, "Memoria física disponible: "},
    {Text_MemoryLoad, "Memoria cargada: "},
    {Text_PageScriptNotReady, "La consola aún no obtuvo los comandos de PARLO JS"},
    {Text_ComponentVersionIncompatible,
     "Su versión del componente TParlo no es compatible con el nuevo JavaScript, por favor, "
     "actualice sus bibliotecas en " PONTUARO_COMPONENT_UPDATES},
    {Text_RuntimeVersionIncompatible,
     "Su versión de CEF4 no es compatible, por favor, actualice sus bibliotecas "
     "en " PONTUARO_BROWSER_UPDATES "\r\nVersión requerida: %s\r\nVersión identificada: %s"},
    {Text_SslDllMissing,
     "Su computadora no tiene las DLL \"libeay32.dll\" y \"ssleay32.dll\". Para continuar, "
     "coloque las DLL en la carpeta system o dentro del directorio de la aplicación."},
    {Text_InvalidPath, "La ruta %s no es válida"},
    {Text_InvalidNumber, "Número no válido"},
    {Text_NoContentToSend, "No hay ningún contenido para enviar en el mensaje"},
    {Text_FileError, "Error en el archivo indicado (%s)"},
    {Text_UnknownError, "Error desconocido"},
    {Text_NotAfterInit,
     "No es posible realizar esta operación después de la inicialización del componente"},
    {Text_PreviousSessionRunning,
     "La sesión anterior todavía se está cerrando, inténtelo de nuevo más tarde"},
    {Text_ClosingApplication, "Espere... Cerrando la aplicación"},
    {Text_ShuttingDown, "Espere... Terminando TParlo.."},
    {Text_StoppingThreads, "Terminando todos los hilos con seguridad"},
    {Text_ConfirmExit, "¿Desea cerrar la aplicación?"},
    {Text_BatteryRange, "El valor debe estar entre 5 y 90"},
    {Text_StatusParlo_Initialized, "Conectado con éxito al servidor de servicio"},
    {Text_StatusParlo_Initializing, "Inicializando el servidor de servicio"},
    {Text_StatusParlo_Destroying, "Destruyendo y cerrando la aplicación"},
    {Text_StatusParlo_Destroy, "TParlo terminado"},
    {Text_StatusServer_Disconnected, "No conectado al servidor de servicio y TParlo"},
    {Text_StatusServer_Disconnecting, "Desconectado del servidor de servicio y TParlo "},
    {Text_StatusServer_Connected, "Servidor de servicio conectado"},
    {Text_StatusServer_ConnectedDown, "Sesión terminada desde el celular"},
    {Text_StatusServer_Connecting, "Espere, conectando al servidor de servicio"},
    {Text_StatusServer_ConnectingNoPhone, "Error al conectar, teléfono apagado"},
    {Text_StatusServer_ConnectingReaderCode, "En espera a leer el código QR"},
    {Text_StatusServer_TimeOut, "Error al conectar (TimeOut)"},
};

#undef PONTUARO_COMPONENT_UPDATES
#undef PONTUARO_BROWSER_UPDATES

// Indexed by the numeric value of TStatusType, so the entries must follow the order of that
// enumeration: a status inserted there needs its key at the same position here. Too many entries
// do not compile, but too few do: the rest become key 0, which is Text_NotConnected, and such a
// status would show that message.
constexpr std::array<TParloTextKey, kStatusTypeCount> kStatusKeys = {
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

// The table's state: one text for each key, at the key's numeric value, and whether a language has
// been set. The enumeration must therefore keep counting from 0 without gaps, and its last key
// must remain the one that kParloTextKeyCount is computed from.
struct TextTable
{
    std::array<QString, kParloTextKeyCount> texts;
    bool loaded = false;

    // Gives the caption a text that can be shown before any language is chosen. It leaves loaded
    // false, and the first SetTranslator call overwrites it.
    TextTable() { texts[Text_ComponentCaption] = QStringLiteral("TParlo component"); }
};

// A local static is built on the first call, so the table exists even when another static object
// asks for a text during program start.
TextTable &textTable()
{
    static TextTable table;
    return table;
}

// Writes only the keys that have a row and leaves the others as they were, which is what lets a
// language with gaps fall back on the one written before it. The literals contain accented letters
// and must be UTF-8, since they are decoded as such.
void writeRows(std::span<const TextRow> rows)
{
    for (const TextRow &row : rows)
        textTable().texts[row.key] = QString::fromUtf8(row.text);
}

} // namespace

void TTranslatorParlo::SetTranslator(TLanguageParlo PLanguage)
{
    // Also needed when the language changes later, not just the first time. Going from English to
    // Spanish, Text_AttachmentFolder has no Spanish row: without this reset it would stay
    // "TParloAttachment", and with it the text returns to "TParloAnexos". A language value that
    // the switch does not list ends up as Portuguese for the same reason.
    LanguageDefault();
    switch (PLanguage) {
    case TL_English:
        LanguageEnglish();
        break;
    case TL_Espanol:
        LanguageEspanol();
        break;
    case TL_Portugues_BR:
    case TL_Farsi: // no Farsi texts exist: Portuguese stays throughout
        break;
    }
    // Set after the rows are written and never cleared, so it stays true through later language
    // changes.
    textTable().loaded = true;
}

void TTranslatorParlo::LanguageDefault()
{
    writeRows(kPortuguese);
}

void TTranslatorParlo::LanguageEnglish()
{
    writeRows(kEnglish);
}

// Must run after LanguageDefault, because its rows do not cover every key.
void TTranslatorParlo::LanguageEspanol()
{
    writeRows(kSpanish);
}

// The bounds-checked at() throws std::out_of_range for a key outside the table instead of reading
// past its end.
QString ParloText(TParloTextKey key)
{
    return textTable().texts.at(key);
}

QString ParloFormat(TParloTextKey key, const QStringList &values)
{
    return FillPlaceholders(ParloText(key), values);
}

// Copies the format piece by piece and searches on in the format, never in the result, so inserted
// values are not scanned. With "A %s, B %s" and the values "%s" and "2", the first match is at 2
// and from becomes 4; the second is at 8, adds ", B " and "2", and the result is "A %s, B 2".
// Values beyond the last placeholder are ignored.
QString FillPlaceholders(const QString &format, const QStringList &values)
{
    static const QString placeholder = QStringLiteral("%s");
    QString filled;
    qsizetype from = 0;
    qsizetype next = 0;
    for (qsizetype at = format.indexOf(placeholder); at >= 0;
         at = format.indexOf(placeholder, from)) {
        filled += QStringView(format).mid(from, at - from);
        // value() returns an empty string past the end of the list, where at() or the index
        // operator would require a valid index.
        filled += values.value(next++);
        from = at + placeholder.size();
    }
    // Adds what follows the last placeholder, or the whole format when it has none.
    filled += QStringView(format).mid(from);
    return filled;
}

// A status of 1, for example, selects Text_StatusParlo_Initializing. A value outside kStatusKeys
// makes at() throw std::out_of_range.
QString StatusText(TStatusType status)
{
    return ParloText(kStatusKeys.at(status));
}

bool ParloTextsLoaded()
{
    return textTable().loaded;
}
