#pragma once

// FrameEditorOther: the "Sonstiges" (other) tab of the editor's search-engine
// tool window: the engine's remark, accepted domain endings and submission
// rules.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "NuvaTypes.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TEmbeddedWB;

// The tab "Sonstiges" of the engine tool window: the remark, the accepted
// domain endings and the submission rules of the engine. As on the tab
// "Allgemein", writing a property is no change; only the user's changes mark
// the tab modified and raise OnChanged.
class TFrameTabEditorOther : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameTabEditorOther(QWidget* parent = nullptr);

  QString Remark() const;
  void SetRemark(const QString& text);
  QString Domain() const;
  void SetDomain(const QString& text);
  QString MultiEntry() const;  // "Y" / "N"
  void SetMultiEntry(const QString& value);
  QString SexType() const;  // "S", "N" or "-"
  void SetSexType(const QString& value);
  QString ComType() const;  // "C", "N" or "-"
  void SetComType(const QString& value);
  int MaxDesChars() const;
  void SetMaxDesChars(int value);
  int MaxDesWords() const;
  void SetMaxDesWords(int value);
  int MaxKeyChars() const;
  void SetMaxKeyChars(int value);
  int MaxKeyWords() const;
  void SetMaxKeyWords(int value);
  QString KeywordsCommaSep() const;  // "Y" / "N"
  void SetKeywordsCommaSep(const QString& value);
  TEmbeddedWB* Browser() const;
  void SetBrowser(TEmbeddedWB* browser);
  bool Modified() const { return m_modified; }
  TNotifyEvent OnChanged;

  // Defaults: no remark or endings, repeated entries allowed, no rule on
  // adult or commercial content, no limits, keywords separated by commas.
  void Clear();
  void ResetModified() { m_modified = false; }
  void GetAllLngText();

  QLineEdit* EditRemark;
  QLineEdit* EditDomain;
  QCheckBox* CheckBoxMultiEntry;
  QCheckBox* CheckBoxOnlySex;
  QCheckBox* CheckBoxNoSex;
  QCheckBox* CheckBoxOnlyCom;
  QCheckBox* CheckBoxNoCom;
  QSpinBox* SpinEditDesWords;
  QSpinBox* SpinEditDesChars;
  QSpinBox* SpinEditKeyWords;
  QSpinBox* SpinEditKeyChars;
  QCheckBox* CheckBoxKeywordsComma;
  QPushButton* ButtonHelp;

 private:
  void changed();
  void setSpin(QSpinBox* spin, int value);

  // Copies of what was written.
  QString m_remark;
  QString m_domain;
  QString m_multiEntry;
  QString m_sexType;
  QString m_comType;
  int m_maxDesChars = 0;
  int m_maxDesWords = 0;
  int m_maxKeyChars = 0;
  int m_maxKeyWords = 0;
  QString m_keywordsCommaSep;
  QPointer<TEmbeddedWB> m_browser;
  bool m_modified = false;
  bool m_writing = false;
};
