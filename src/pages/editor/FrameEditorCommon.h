#pragma once

// FrameEditorCommon: the "Allgemein" (general) tab of the editor's
// search-engine tool window: the engine's name, dates, type, selection flags,
// addresses and page count.

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "NuvaTypes.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TEditorRadioGroup;
class TEmbeddedWB;

// The tab "Allgemein" of the engine tool window: name, dates, type,
// selection flags, home page, add-URL address and page count of the engine
// being defined. The tool window writes the engine record into the
// properties and reads them back; writing a property never counts as a
// change, only what the user does marks the tab modified and raises
// OnChanged.
class TFrameTabEditorCommon : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameTabEditorCommon(QWidget* parent = nullptr);

  QString MachineName() const;
  void SetMachineName(const QString& name);
  void SetCreateDate(const QDateTime& date);
  void SetUpdateDate(const QDateTime& date);
  QDateTime LastSubmissionDate() const { return m_lastSubmission; }
  // Shows "--" for no date (0).
  void SetLastSubmissionDate(const QDateTime& date);
  // One of "SCLMD" for the chosen type. A letter that is none of them
  // chooses no type and shows no picture; it is then read back unchanged,
  // so that saving keeps what the engine had.
  QString MachineType() const;
  void SetMachineType(const QString& letter);
  // "T" (TOP engine), "G" (German engine), "F" (type link list).
  QString MachineFilters() const;
  void SetMachineFilters(const QString& letters);
  QString HomepageUrl() const;
  void SetHomepageUrl(const QString& url);
  QString SubmissionUrl() const;
  void SetSubmissionUrl(const QString& url);
  // The address last entered in the editor page's address box.
  QString OriginSubmissionUrl;
  int SiteCount() const { return m_siteCount; }
  // The spin edit shows 1 for 0.
  void SetSiteCount(int count);
  TEmbeddedWB* Browser() const;
  void SetBrowser(TEmbeddedWB* browser);
  bool Modified() const { return m_modified; }
  TNotifyEvent OnChanged;

  // Defaults: "<Unbenannt>", created and updated now, no last submission,
  // type "S", no flags, empty addresses, page count 0.
  void Clear();
  void ResetModified() { m_modified = false; }
  void GetAllLngText();

  // Controls (by their names).
  QLineEdit* EditMachineName;
  QLabel* LabelCreateDate;
  QLabel* LabelUpdateDate;
  QLabel* LabelLastDate;
  QLabel* ImageMachineType;
  TEditorRadioGroup* GroupBoxMachineType;
  QCheckBox* CheckBoxTop;
  QCheckBox* CheckBoxGerman;
  QLineEdit* EditHomepage;
  QLineEdit* EditSubmission;
  QAction* ButtonSubmission;
  QSpinBox* SpinEditSiteCount;
  QPushButton* ButtonHelp;

 private:
  void changed();
  void showMachineType();

  QString m_machineName;
  QDateTime m_create;
  QDateTime m_update;
  QDateTime m_lastSubmission;
  QString m_machineType;
  QString m_filters;
  QString m_homepage;
  QString m_submission;
  int m_siteCount = 0;
  QPointer<TEmbeddedWB> m_browser;
  bool m_modified = false;
  bool m_writing = false;
};

// The short date as the tabs show it ("dd.MM.yyyy").
QString EditorShortDate(const QDateTime& date);
// A date-time that stands for "no date" (invalid or day 0).
bool IsNoDate(const QDateTime& date);
