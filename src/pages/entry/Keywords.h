#pragma once

// Keywords: the keyword editor dialog of the entry page: the project's
// keywords, a preview of the META tags built from them, and the import of
// keywords and other page data from a web page or an HTML file.

#include <QDialog>
#include <QPointer>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TMetaImport;

// The keyword editor: the project's 16 keywords and its further keywords,
// a preview of the META block built from them and from the page values
// handed in, which can be saved or copied, and the import of keywords,
// description, title and author from a web page or a local HTML file. The
// keywords travel through the data module's shared fields (KeywordArray,
// ExtraKeywords, KeywordLine, MetaFound).
//
// The entry page creates it for one use, sets the page values, shows it
// modally and reads them back after OK.
class TfrmKeywords : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKeywords(QWidget* parent = nullptr);
  ~TfrmKeywords() override;

  // Page values: filled before showing, read after OK.
  QString Title() const { return m_title; }
  void SetTitle(const QString& v) { m_title = v; }
  QString Description() const { return m_description; }
  void SetDescription(const QString& v);
  QString Language() const { return m_language; }
  void SetLanguage(const QString& v);
  QString Author() const { return m_author; }
  void SetAuthor(const QString& v);
  QString PageTopic() const { return m_pageTopic; }
  void SetPageTopic(const QString& v);
  QString Url() const { return m_url; }
  void SetUrl(const QString& v) { m_url = v; }

  // The dialog's own import (freed when the dialog closes).
  TMetaImport* FMetaImport = nullptr;

  QGroupBox* gbKeywords = nullptr;
  std::array<QLineEdit*, 16> edtKeyWord{};
  std::array<QLabel*, 16> lblKeyWord{};
  QLabel* lblAddKeywords = nullptr;
  QLineEdit* edtAddKeywords = nullptr;
  QGroupBox* gbManager = nullptr;
  QPlainTextEdit* memMeta = nullptr;
  QPushButton* btnClose = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;
  QToolButton* btnMetaImport = nullptr;
  QMenu* PopupImport = nullptr;
  QAction* Lokal1 = nullptr;
  QAction* Internet1 = nullptr;
  QToolButton* btnMetaExport = nullptr;
  QMenu* PopupExport = nullptr;
  QAction* Speichern1 = nullptr;
  QAction* Kopieren1 = nullptr;
  QAction* AlleWoerterloeschen1 = nullptr;

  // The joined keywords: the non-blank edits, trimmed, joined by ", ".
  QString JoinedKeywords() const;
  // The line of keywords the entry page shows: the non-blank keywords,
  // trimmed, joined by ", ", then "," and the further keywords when there
  // are any. The same after OK and after the project is opened again.
  static QString KeywordLineOf(const std::array<QString, 16>& keywords, const QString& extra);
  // Rebuilds the preview.
  void KeywordChange();

  void btnCloseClick();
  void btnHelpClick();
  void Internet1Click();
  void Lokal1Click();
  void Speichern1Click();
  void Kopieren1Click();
  void AlleWoerterloeschen1Click();

  // Handlers of the import's events.
  void OnMetaBusy(QObject* sender);
  void OnMetaReady(QObject* sender);
  void OnMetaTimeout(QObject* sender);
  void OnMetaError(QObject* sender, const QString& msg);
  void OnRedirect(QObject* sender, const QString& newUrl, bool& abort);

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  bool moveFocus(bool forward);
  QString lng(const QString& key, const QString& kind, const QString& def);

  QString m_title, m_description, m_language, m_author, m_pageTopic, m_url;
  bool m_shown = false;
  // The running import's end was told already (a failure's box, a
  // refused relocation).
  bool m_importReported = false;
};

// The META block line of one name and value.
QString MetaLine(const QString& name, const QString& value);
