#pragma once

#include <QString>

#include <memory>

// An INI settings file as Windows programs write them: sections and keys compared without
// regard to case, keys with blanks, Windows-1252 or UTF-8 text, CR LF line ends. Edits are kept
// in memory until save(), which writes the whole file at once in the encoding and line ends it
// was read with, so a failed write never leaves half a file behind. A file that save() would
// not give back whole (binary, damaged or cut short) is never written. A key that appears twice
// in a section reads as its first value, as Windows reads it.
class IniFile
{
public:
    explicit IniFile(QString path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    const QString &path() const { return m_path; }
    bool exists() const { return m_exists; }
    // False when the file exists but is not a readable settings file (binary data, unreadable);
    // such a file reads as empty and is never overwritten.
    bool isUsable() const { return m_errorText.isEmpty(); }
    const QString &errorText() const { return m_errorText; }
    // Why save() refuses to write the file; empty when it may. Besides an unusable file, that
    // is one with a line that is neither a section, a setting nor a comment, or one that ends
    // in the middle of a character: such a file is read as far as it goes, but rewriting it
    // would lose what could not be read. A refusal that only the written text shows is set when
    // save() finds it.
    const QString &saveRefusal() const { return m_saveRefusal; }

    QString value(const QString &section, const QString &key,
                  const QString &defaultValue = {}) const;
    bool contains(const QString &section, const QString &key) const;
    // Throws Failure for a value with a line break, which would add lines of its own.
    void setValue(const QString &section, const QString &key, const QString &value);

    // Files holding secrets are written owner-only (see OwnerFile).
    void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }

    // Writes the file; throws Failure when it cannot, or with saveRefusal() when it must not.
    void save();
    // Writes only the key's line (its first, when it appears more than once) with the new
    // value, or adds the key to its section (the section at the end of the file, when
    // missing); every other byte of the file stays as it is. The value is set in memory too.
    // Throws Failure as save() and setValue() do.
    void saveValueLine(const QString &section, const QString &key, const QString &value);

private:
    enum class Encoding { Utf8, Utf8WithSignature, Windows1252 };

    void load();
    QString decode(const QByteArray &bytes);
    void checkLines(const QString &text);
    void refuseIfReadBackAsUtf8(const QByteArray &bytes);
    QByteArray encode(const QString &text);
    void writeFile(const QByteArray &bytes);

    QString m_path;
    bool m_exists = false;
    QString m_errorText;
    QString m_saveRefusal;
    Encoding m_encoding = Encoding::Utf8;
    bool m_crlf = false;
    bool m_ownerOnly = false;
    struct Data;
    std::unique_ptr<Data> m_data;
};
