#pragma once

// IniFile: reading and writing settings files in the format of Windows
// profile files ("[Section]" and "key=value" lines), such as "Nuvasto.ini".

#include <QString>
#include <QStringList>
#include <memory>

// A settings file with the rules of Windows profile files: section and key
// names are compared without regard to case, the first line of a key counts,
// keys and values are trimmed of blanks, every other line of the file is kept
// as written. A missing file reads as empty (every read gives its default).
// Each write goes to disk at once and never raises: it reports failure by its
// result only. The file is code page 1252 text with CR LF line ends, or UTF-8
// with a byte-order mark when a character does not fit the code page; a
// UTF-8 file without the mark reads as UTF-8. Reading costs time in
// proportion to the file's size once; every read after that one lookup.
class IniFile {
 public:
  explicit IniFile(QString fileName);

  const QString& fileName() const { return m_fileName; }

  QString readString(const QString& section, const QString& key, const QString& def) const;
  // Decimal, or hexadecimal with "$" or "0x"; anything else gives the default.
  int readInteger(const QString& section, const QString& key, int def) const;
  // An integer other than 0 is true.
  bool readBool(const QString& section, const QString& key, bool def) const;
  double readFloat(const QString& section, const QString& key, double def) const;

  bool writeString(const QString& section, const QString& key, const QString& value);
  bool writeInteger(const QString& section, const QString& key, int value);
  bool writeBool(const QString& section, const QString& key, bool value);  // "1" / "0"
  bool writeFloat(const QString& section, const QString& key, double value);

  // Key names of a section in file order (each once).
  QStringList readSection(const QString& section) const;
  // Every section name in file order.
  QStringList readSections() const;
  // "key=value" lines of a section.
  QStringList readSectionValues(const QString& section) const;
  bool sectionExists(const QString& section) const;
  bool valueExists(const QString& section, const QString& key) const;

  bool eraseSection(const QString& section);
  bool deleteKey(const QString& section, const QString& key);

  // Files that hold secrets: every write leaves the file readable and
  // writable by its owner only.
  void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }

  // Between beginUpdate() and endUpdate() the writes of this object collect
  // in memory and go to disk once, at endUpdate() (also when the object is
  // destroyed first). Reads through this object see them at once.
  void beginUpdate();
  bool endUpdate();

  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  struct Parsed;

 private:
  std::shared_ptr<const Parsed> parsed() const;
  QStringList lines() const;
  bool store(const QStringList& lines) const;

  QString m_fileName;
  bool m_ownerOnly = false;
  int m_updating = 0;
  mutable std::shared_ptr<const Parsed> m_pending;
};
