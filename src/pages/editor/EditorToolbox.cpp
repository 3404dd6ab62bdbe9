#include "EditorToolbox.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QScreen>
#include <QSet>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "CategoryTree.h"
#include "DataNuva.h"
#include "DialogService.h"
#include "EditorWidgets.h"
#include "EmbeddedWB.h"
#include "FrameEditorCategory.h"
#include "FrameEditorCommon.h"
#include "FrameEditorLink.h"
#include "FrameEditorOther.h"
#include "HptMod.h"
#include "HtmlDocument.h"
#include "HtmlForm.h"
#include "HtmlHelpAPI.h"
#include "NuvaMethods.h"
#include "PageBridge.h"
#include "SubmitDialog.h"
#include "SubmitUtils.h"
#include "TdbTable.h"
#include "TdbTransaction.h"
#include "ValueDialog.h"

namespace {

TfrmEditorToolbox::DialogRunner& dialogRunner() {
  static TfrmEditorToolbox::DialogRunner runner;
  return runner;
}

QString text(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asString();
}
int number(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asInteger();
}
void set(TdbTable* t, const char* field, const QVariant& value) {
  t->fieldByName(QString::fromLatin1(field))->setValue(value);
}

bool engineRecord() {
  return Data && Data->MchTbl && Data->MchTbl->active() && !Data->MchTbl->isEmpty();
}

// The project's value of a field of its current record; 0 or "" without one.
QVariant projectValue(const char* field) {
  if (!Data || !Data->PrjTbl || !Data->PrjTbl->active() || Data->PrjTbl->isEmpty()) return {};
  return Data->PrjTbl->fieldByName(QString::fromLatin1(field))->value();
}

bool containsIgnoringCase(const QStringList& list, const QString& name) {
  return list.contains(name, Qt::CaseInsensitive);
}

}  // namespace

bool IsPersonalValueIndex(int kind) {
  // First name, name, company, e-mail, street, postcode, town, telephone,
  // fax, mobile, and first and last name together.
  static const QSet<int> personal = {3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 54};
  return personal.contains(kind);
}

void TfrmEditorToolbox::SetDialogRunner(DialogRunner runner) {
  dialogRunner() = std::move(runner);
}

int TfrmEditorToolbox::RunDialog(QDialog* dialog) {
  if (dialogRunner()) return dialogRunner()(dialog);
  return dialog->exec();
}

TfrmEditorToolbox::TfrmEditorToolbox(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmEditorToolbox"));
  setProperty("Tag", 1);
  setWindowTitle(QStringLiteral("Eigenschaften"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  PageControlToolbox = EditorNamed(new QTabWidget(this), "PageControlToolbox", 0);
  PageControlToolbox->setUsesScrollButtons(true);
  PageControlToolbox->tabBar()->setMouseTracking(true);  // hot-tracked tabs
  layout->addWidget(PageControlToolbox);

  auto sheet = [this](QWidget* tab, const char* name, const QString& caption) {
    tab->setObjectName(
        QString::fromLatin1(name).replace(QLatin1String("TabSheet"), QLatin1String("TabEditor")));
    // The sheet's caption is translated by its own name, as the window's
    // other texts are.
    PageControlToolbox->addTab(tab, caption);
    tab->setProperty("TabSheet", QString::fromLatin1(name));
  };
  TabEditorCommon = new TFrameTabEditorCommon(PageControlToolbox);
  sheet(TabEditorCommon, "TabSheetGeneral", QStringLiteral("Allgemein"));
  TabEditorCommon->setObjectName(QStringLiteral("TabEditorCommon"));
  TabEditorOther = new TFrameTabEditorOther(PageControlToolbox);
  sheet(TabEditorOther, "TabSheetOther", QStringLiteral("Sonstiges"));
  TabEditorOther->setObjectName(QStringLiteral("TabEditorOther"));
  TabEditorLink = new TFrameTabEditorLink(PageControlToolbox);
  sheet(TabEditorLink, "TabSheetInputFields", QStringLiteral("Verknüpfungen"));
  TabEditorLink->setObjectName(QStringLiteral("TabEditorLink"));

  struct Def {
    TFrameTabEditorCategory** tab;
    const char* sheetName;
    const char* tabName;
    const char* caption;
    const char* letter;
  };
  const Def defs[] = {
      {&TabEditorCategory, "TabSheetCategory", "TabEditorCategory", "Kategorien", "K"},
      {&TabEditorRegion, "TabSheetRegion", "TabEditorRegion", "Region", "R"},
      {&TabEditorLand, "TabSheetLand", "TabEditorLand", "Land", "C"},
      {&TabEditorLanguage, "TabSheetLanguage", "TabEditorLanguage", "Sprache", "L"},
      {&TabEditorAddress, "TabSheetAddress", "TabEditorAddress", "Anrede", "A"},
      {&TabEditorSiteType, "TabSheetSiteType", "TabEditorSiteType", "Seitentyp", "T"},
  };
  for (const Def& d : defs) {
    auto* tab = new TFrameTabEditorCategory(PageControlToolbox);
    *d.tab = tab;
    sheet(tab, d.sheetName, QString::fromUtf8(d.caption));
    tab->setObjectName(QString::fromLatin1(d.tabName));
    tab->EnumType = QString::fromLatin1(d.letter);
    m_mappings.append({tab, tab->EnumType});
    setSheetVisible(tab, false);
  }

  TabEditorCommon->OnChanged = [this](QObject*) { DataChanged(); };
  TabEditorOther->OnChanged = [this](QObject*) { DataChanged(); };
  TabEditorLink->OnChanged = [this](QObject*) { DataChanged(); };
  TabEditorLink->OnEnumChanged = [this](QObject*) { EnumFieldsChanged(); };
  TabEditorLink->OnLinkToFocused = [this](QObject*) { LinkFocusedField(); };
  for (const Mapping& m : std::as_const(m_mappings)) {
    m.tab->OnChanged = [this](QObject*) { DataChanged(); };
    m.tab->OnProgress = [this](const QString& text, int progress, int max, bool& cancel) {
      TabEditorLink->LinkProgress(text, progress, max, cancel);
    };
  }
  // Every key of the window's controls comes by the window first.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  GetAllLngText();
  // Wide enough for the fixed tabs and the mapping tabs most pages bring
  // (categories, country, language, salutation), none behind the tab
  // bar's scroll arrows.
  // As high as the tallest tab wants; a screen with less room scrolls it.
  resize(std::max(340, widthForTabs({TabEditorCommon, TabEditorOther, TabEditorLink, TabEditorCategory,
                                     TabEditorLand, TabEditorLanguage, TabEditorAddress})),
         std::max(640, sizeHint().height()));
}

int TfrmEditorToolbox::widthForTabs(const QList<QWidget*>& tabs) const {
  QTabBar* bar = PageControlToolbox->tabBar();
  int width = 0;
  for (QWidget* tab : tabs) {
    const int index = PageControlToolbox->indexOf(tab);
    if (index < 0) continue;
    // A hidden tab measures what it would take when shown: its caption
    // with the style's room around it.
    QStyleOptionTab option;
    option.initFrom(bar);
    option.shape = bar->shape();
    option.text = bar->tabText(index);
    const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, bar);
    const QSize text(bar->fontMetrics().size(Qt::TextShowMnemonic, option.text).width() + space,
                     bar->fontMetrics().height());
    width += bar->style()->sizeFromContents(QStyle::CT_TabBarTab, &option, text, bar).width();
  }
  // The window's and the tab widget's frames, and a little room.
  const QMargins m = layout() ? layout()->contentsMargins() : QMargins();
  return width + m.left() + m.right() +
         2 * PageControlToolbox->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
}

void TfrmEditorToolbox::fitTabs() {
  QList<QWidget*> shown;
  for (int i = 0; i < PageControlToolbox->count(); ++i)
    if (PageControlToolbox->isTabVisible(i)) shown << PageControlToolbox->widget(i);
  int wanted = widthForTabs(shown);
  if (const QScreen* s = screen()) wanted = std::min(wanted, s->availableGeometry().width());
  if (width() < wanted) resize(wanted, height());
}

TfrmEditorToolbox::~TfrmEditorToolbox() {
  m_destroying = true;
  if (m_document) {
    m_document->OnSubmit = nullptr;
    m_document->OnReset = nullptr;
  }
}

TEmbeddedWB* TfrmEditorToolbox::Browser() const {
  return TabEditorLink->Browser();
}

void TfrmEditorToolbox::SetBrowser(TEmbeddedWB* browser) {
  TabEditorCommon->SetBrowser(browser);
  TabEditorOther->SetBrowser(browser);
  TabEditorLink->SetBrowser(browser);
}

TNuvaHtmlDocument* TfrmEditorToolbox::Document() const {
  return m_document;
}

void TfrmEditorToolbox::SetDocument(TNuvaHtmlDocument* document) {
  disconnect(m_formsWatch);
  m_document = document;
  TabEditorLink->SetDocument(document);
  if (document)
    m_formsWatch = connect(document, &TNuvaHtmlDocument::formsAdded, this,
                           [this](const QList<TNuvaHtmlForm*>& forms,
                                  const QList<TNuvaHtmlElement*>& fields) { formsAppeared(forms, fields); });
}

void TfrmEditorToolbox::formsAppeared(const QList<TNuvaHtmlForm*>&, const QList<TNuvaHtmlElement*>& fields) {
  TNuvaHtmlDocument* doc = m_document;
  if (!doc || m_updating || m_destroying || m_engineId < 0) return;
  // What the page builds later is linked as what it brought at once; the
  // user's own changes are not taken for changes of the page.
  const bool modified = m_modified;
  m_updating = true;
  struct Done {
    TfrmEditorToolbox* w;
    bool modified;
    ~Done() {
      w->m_updating = false;
      w->m_modified = modified;
    }
  } done{this, modified};
  m_nextStepSend = false;
  if (doc->ActiveForm() < 0) {
    // No form was being defined: the page's forms are linked now, as when
    // the page came, unless the user has begun a definition of his own.
    if (modified) return;
    if (m_engineId > 0)
      TabEditorLink->LinkLoadedEngine(m_engineId, m_storedForm);
    else
      TabEditorLink->LinkNewPage();
    return;
  }
  // New fields of the form being defined are linked by their names.
  TNuvaHtmlForm* active = doc->Forms(doc->ActiveForm());
  QList<TNuvaHtmlElement*> mine;
  for (TNuvaHtmlElement* e : fields)
    for (int i = 0; active && i < active->ElementCount(); ++i)
      if (active->Elements(i) == e) mine << e;
  if (!mine.isEmpty()) TabEditorLink->LinkElementsByName(mine);
}

TFrameTabEditorCategory* TfrmEditorToolbox::MappingTab(const QString& letter) const {
  for (const Mapping& m : m_mappings)
    if (m.letter == letter) return m.tab;
  return nullptr;
}

bool TfrmEditorToolbox::SheetVisible(QWidget* tab) const {
  const int index = PageControlToolbox->indexOf(tab);
  return index >= 0 && PageControlToolbox->isTabVisible(index);
}

void TfrmEditorToolbox::setSheetVisible(QWidget* tab, bool visible) {
  const int index = PageControlToolbox->indexOf(tab);
  if (index >= 0) PageControlToolbox->setTabVisible(index, visible);
}

QString TfrmEditorToolbox::lngText(const QString& key, const QString& kind, const QString& def) const {
  return HptDM ? HptDM->GetLngText(const_cast<TfrmEditorToolbox*>(this), key, kind, def) : def;
}

void TfrmEditorToolbox::setEngineId(int engineId) {
  m_engineId = engineId;
  TabEditorLink->EngineId = engineId;
  for (const Mapping& m : std::as_const(m_mappings)) m.tab->EngineId = engineId;
}

void TfrmEditorToolbox::GetAllLngText() {
  // Every tab holds a help text under the same control name; each tab keeps
  // its own in the language table, under the tab's name.
  QList<QWidget*> tabs{TabEditorCommon, TabEditorOther, TabEditorLink};
  for (const Mapping& m : std::as_const(m_mappings)) tabs << m.tab;
  TranslateEditorWindow(this, tabs);
  TabEditorCommon->GetAllLngText();
  TabEditorOther->GetAllLngText();
  TabEditorLink->GetAllLngText();
  for (const Mapping& m : std::as_const(m_mappings)) m.tab->GetAllLngText();
  repaint();
}

void TfrmEditorToolbox::keyPressEvent(QKeyEvent* event) {
  if (TheKeyDown) TheKeyDown(event);
  QWidget::keyPressEvent(event);
}

bool TfrmEditorToolbox::eventFilter(QObject* watched, QEvent* event) {
  // The window previews the keys of its controls.
  if (event->type() == QEvent::KeyPress && TheKeyDown) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F12) {
      TheKeyDown(key);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- for a page

void TfrmEditorToolbox::ResetForPage() {
  TdbTable* categories = Data ? Data->CatTbl : nullptr;
  if (categories != m_categoryTable || !categories) {
    disconnect(m_categoryWatch);
    m_categoryTable = categories;
    m_treesLoaded = false;
    if (categories)
      // Closed (an update replaces the files) or edited: read again. A
      // lookup's filter and its end (which signal too) change nothing.
      m_categoryWatch = connect(categories, &TdbTable::stateChanged, this, [this, categories] {
        if (!categories->active() || categories->state() != TdbState::Browse) m_treesLoaded = false;
      });
  }
  if (!m_treesLoaded) {
    TabEditorLink->LoadValueTree();
    for (const Mapping& m : std::as_const(m_mappings)) {
      setSheetVisible(m.tab, false);
      m.tab->EnumType = m.letter;
      m.tab->LoadCategories();
    }
    m_treesLoaded = categories && categories->active();
  } else {
    // Every navigation comes here: the trees stay, the previous page's
    // links and mappings go.
    TabEditorLink->ClearForPage();
    for (const Mapping& m : std::as_const(m_mappings)) {
      setSheetVisible(m.tab, false);
      m.tab->EnumType = m.letter;
      m.tab->ClearForPage();
    }
  }
  m_nextStepSend = false;
  if (m_document) {
    m_document->OnSubmit = [this](QObject* sender, bool& perform) { FormSubmit(sender, perform); };
    m_document->OnReset = [this](QObject* sender, bool& perform) { FormReset(sender, perform); };
  }
}

void TfrmEditorToolbox::NewFromPage() {
  m_updating = true;
  struct Done {
    TfrmEditorToolbox* w;
    ~Done() { w->m_updating = false; }
  } done{this};
  TEmbeddedWB* browser = Browser();
  // The document's own title: a page without one has no name (the
  // browser would show its address instead).
  QString name;
  if (browser)
    name = (browser->HasDocument() ? browser->Bridge()->DocumentTitle() : browser->LocationName()).trimmed();
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name = name.left(dot);
  if (name.isEmpty())
    name = lngText(QStringLiteral("MaschineName"), QStringLiteral("RTInfo"), QStringLiteral("Unbenannt"));
  QString address = browser ? browser->LocationURL() : QString();
  if (address.trimmed().isEmpty()) address = QStringLiteral("http://");

  OriginName.clear();
  setEngineId(0);
  m_storedForm = 0;
  TabEditorCommon->Clear();
  TabEditorOther->Clear();
  TabEditorLink->ResetLinks();
  m_modified = false;

  TabEditorLink->SetMachineName(name);
  for (const Mapping& m : std::as_const(m_mappings)) m.tab->MachineName = name;
  TabEditorCommon->SetMachineName(name);
  TabEditorCommon->SetSubmissionUrl(address);
  TabEditorCommon->ResetModified();
  TabEditorOther->ResetModified();

  TabEditorLink->LinkNewPage();
  m_nextStepSend = false;
  m_modified = false;
}

void TfrmEditorToolbox::LoadMachine() {
  if (m_destroying || m_updating) return;
  TWaitCursor cursor;
  m_updating = true;
  struct Done {
    TfrmEditorToolbox* w;
    ~Done() {
      w->m_updating = false;
      w->m_modified = false;
    }
  } done{this};
  if (!engineRecord()) return;
  TdbTable* mch = Data->MchTbl;
  TabEditorCommon->SetMachineName(text(mch, "MchNam"));
  OriginName = TabEditorCommon->MachineName();
  TabEditorCommon->SetMachineType(text(mch, "MchTyp"));
  TabEditorCommon->SetSubmissionUrl(text(mch, "MchUrl"));
  TabEditorCommon->SetCreateDate(mch->fieldByName(QStringLiteral("MchCre"))->asDateTime());
  TabEditorCommon->SetUpdateDate(mch->fieldByName(QStringLiteral("MchUpd"))->asDateTime());
  TabEditorCommon->SetLastSubmissionDate(mch->fieldByName(QStringLiteral("MchLed"))->asDateTime());
  TabEditorCommon->SetHomepageUrl(text(mch, "MchHom"));
  TabEditorCommon->SetSiteCount(number(mch, "MchFco"));
  TabEditorCommon->ResetModified();
  QString filters;
  if (text(mch, "MchTop") == u"Y") filters += u'T';
  if (number(mch, "MchCtr") == 4000) filters += u'G';
  if (text(mch, "MchUsr") == u"Y") filters += u'U';
  if (text(mch, "MchFfa") == u"Y") filters += u'F';
  TabEditorCommon->SetMachineFilters(filters);

  TabEditorOther->SetMultiEntry(text(mch, "MchMul"));
  TabEditorOther->SetSexType(text(mch, "MchSex"));
  TabEditorOther->SetComType(text(mch, "MchCom"));
  TabEditorOther->SetMaxKeyChars(number(mch, "MchMkc"));
  TabEditorOther->SetMaxKeyWords(number(mch, "MchMkw"));
  TabEditorOther->SetMaxDesChars(number(mch, "MchMdc"));
  TabEditorOther->SetMaxDesWords(number(mch, "MchMdw"));
  TabEditorOther->SetKeywordsCommaSep(text(mch, "MchKey"));
  TabEditorOther->SetDomain(text(mch, "MchPln"));
  TabEditorOther->SetRemark(text(mch, "MchRem"));
  TabEditorOther->ResetModified();

  const QString name = TabEditorCommon->MachineName();
  for (const Mapping& m : std::as_const(m_mappings)) m.tab->MachineName = name;
  TabEditorLink->SetMachineName(name);
  TabEditorLink->UserValue = text(mch, "MchIdv");
  setEngineId(number(mch, "MchInd"));
  m_storedForm = number(mch, "MchFnr");
  TabEditorLink->LinkLoadedEngine(m_engineId, m_storedForm);
  m_modified = false;
  m_nextStepSend = false;
}

void TfrmEditorToolbox::DataChanged() {
  if (m_updating) return;
  m_nextStepSend = false;
  m_modified = true;
  if (OnDataChanged) OnDataChanged(this);
}

void TfrmEditorToolbox::EnumFieldsChanged() {
  const QString letters = TabEditorLink->EnumFields();
  static const char* const order[] = {"K", "A", "C", "R", "L", "T"};
  for (const char* l : order) {
    const QString letter = QString::fromLatin1(l);
    TFrameTabEditorCategory* tab = MappingTab(letter);
    if (!letters.contains(letter)) {
      setSheetVisible(tab, false);
      // A tab without a field holds no mappings: nothing to drop (a
      // category tree has thousands of nodes, and every link of a page
      // comes by here).
      if (!tab->EnumElement()) continue;
      tab->UnlinkAll();
      tab->SetEnumElement(nullptr);
      continue;
    }
    TNuvaHtmlElement* element = TabEditorLink->FindElementByCategoryType(letter);
    if (element == tab->EnumElement()) continue;
    tab->SetEnumElement(element);
    tab->CancelLoading = false;
    tab->LoadMappings();
    if (tab->CancelLoading) {
      tab->UnlinkAll();
      TabEditorLink->UnlinkElement(element);
      tab->SetEnumElement(nullptr);
    } else {
      setSheetVisible(tab, true);
    }
  }
  fitTabs();
  m_nextStepSend = false;
}

// ---------------------------------------------------------------- drops

bool TfrmEditorToolbox::ActivateForm(int formIndex) {
  TNuvaHtmlDocument* doc = m_document;
  if (!doc) return false;
  if (doc->ActiveForm() < 0) {
    doc->SetActiveForm(formIndex);
    return true;
  }
  if (doc->ActiveForm() == formIndex) return true;
  const ModalResult answer =
      MessageDlg(lngText(QStringLiteral("MsgDlgActiveForm"), QStringLiteral("RTMsgDlg"),
                         QStringLiteral("Sie möchten eine Verknüpfung auf ein anderes Formular leiten!\r\n"
                                        "Möchten Sie das aktuelle Formular wechseln?")),
                 MsgType::Warning, MsgButton::Yes | MsgButton::No | MsgButton::Help);
  if (answer == ModalResult::Yes) {
    TabEditorLink->UnlinkAll();
    doc->SetActiveForm(formIndex);
    return true;
  }
  // "Hilfe" explains the question and changes nothing: the links and the
  // active form stay, the drop is not made.
  if (answer == ModalResult::Help)
    ShowHelpTopic(QStringLiteral("HTML\\Hilfe_Buttons\\H_Suchmaschineneigenschaften.html"));
  return false;
}

void TfrmEditorToolbox::DropOnElement(const THtmlElementInfo& element, bool withProgress) {
  TNuvaHtmlDocument* doc = m_document;
  if (element.IsNull() || !doc) return;
  // The drop arrives as the page's answer and may ask (another form, the
  // user's value) in a modal window: while it asks, the page's callbacks
  // wait, so no new document, form or answer replaces the fields this drop
  // works on, and the modal window keeps the user's commands away.
  TPageCallbackHold hold(doc->Page());
  const int f = doc->FormIndexOf(element);
  const int before = doc->ActiveForm();
  if (f == -1 || !ActivateForm(f)) return;
  int s = -1;
  int i = -1;
  TabEditorLink->SelectedValue(s, i);
  TNuvaHtmlElement* object = doc->ElementByHandle(element.Handle);
  if (s == TFrameTabEditorLink::UserSection && i == TFrameTabEditorLink::UserValueItem) {
    TfrmUserValue dialog(this);
    dialog.SetElement(element);
    dialog.SetValue(element.HasUserValue ? element.UserValue : QString());
    if (RunDialog(&dialog) != QDialog::Accepted) return;
    if (object) object->SetUserAttribute(dialog.Value());
    TabEditorLink->UserValue = dialog.Value();
  } else if (s == TFrameTabEditorLink::UserSection && i == TFrameTabEditorLink::OptionButtonItem) {
    // The value belongs to this field; it becomes the engine's user value
    // only where the engine has none yet (a run sends that one).
    if (object) object->SetUserAttribute(element.Value);
    if (TabEditorLink->UserValue.isEmpty()) TabEditorLink->UserValue = element.Value;
  }
  try {
    if (before != f) TabEditorLink->LinkFormFields(f + 1);
    if (withProgress)
      TabEditorLink->LinkElementWithProgress(element);
    else
      TabEditorLink->LinkElement(element);
  } catch (...) {
    // The drop keeps whatever links it made.
  }
}

void TfrmEditorToolbox::LinkFocusedField() {
  TEmbeddedWB* browser = Browser();
  if (!browser || !m_document || !browser->HasDocument()) return;
  QPointer<TfrmEditorToolbox> self(this);
  browser->FocusedElement([self](const THtmlElementInfo& element) {
    if (self) self->linkFocused(element);
  });
}

void TfrmEditorToolbox::linkFocused(const THtmlElementInfo& element) {
  int s = -1;
  int i = -1;
  if (!TabEditorLink->SelectedValue(s, i)) return;
  // What a drop accepts: a field of the page; the option-button value only
  // on an option button.
  const bool optionValue =
      s == TFrameTabEditorLink::UserSection && i == TFrameTabEditorLink::OptionButtonItem;
  if (element.IsNull() || !IsFormField(element) || (optionValue && !element.IsOptionButton())) {
    MessageDlg(lngText(QStringLiteral("MsgDlgNoFocusedField"), QStringLiteral("RTMsgDlg"),
                       QStringLiteral("Kein Eingabefeld der Seite hat den Fokus.\r\n"
                                      "Gehen Sie in der Seite mit der Tabulatortaste (oder einem Klick) in "
                                      "das Feld und verknüpfen Sie dann den gewählten Wert mit der "
                                      "Eingabetaste oder mit Strg+Umschalt+K.")),
               MsgType::Information, MsgButton::OK);
    return;
  }
  DropOnElement(element, true);
}

// ---------------------------------------------------------------- saving

bool TfrmEditorToolbox::CheckAllFieldsLinked() {
  TNuvaHtmlDocument* doc = m_document;
  if (!doc) return true;
  TNuvaHtmlForm* form = doc->Forms(doc->ActiveForm());
  if (!form) return true;
  QStringList missing;
  int more = 0;
  for (int k = 0; k < form->ElementCount(); ++k) {
    TNuvaHtmlElement* e = form->Elements(k);
    if (!e || e->IsLinked()) continue;
    // The box names a screenful; its buttons stay on the screen.
    if (missing.size() < MaxListedFields)
      missing << e->Name + QStringLiteral("\r\n");
    else
      ++more;
  }
  if (missing.isEmpty()) return true;
  QString list = missing.join(QStringLiteral("\r\n")).trimmed();
  if (more > 0)
    list += QStringLiteral("\r\n\r\n") +
            FormatLngText(lngText(QStringLiteral("MsgDlgMoreFields"), QStringLiteral("RTMsgDlg"),
                                  QStringLiteral("… und %d weitere Felder")),
                          {QString::number(more)});
  const ModalResult answer =
      MessageDlg(lngText(QStringLiteral("MsgDlgIsMissingField"), QStringLiteral("RTMsgDlg"),
                         QStringLiteral("Es sind noch nicht alle Felder verknüpft!\r\n"
                                        "Fehlende Feldverknüpfungen:\r\n%s"))
                     .replace(QLatin1String("%s"), list),
                 MsgType::Warning, MsgButton::Cancel | MsgButton::Ignore);
  return answer == ModalResult::Ignore;
}

void TfrmEditorToolbox::writeRecord(bool appended) {
  TdbTable* mch = Data->MchTbl;
  const QString filters = TabEditorCommon->MachineFilters();
  const QDateTime now = Now();
  const QString url = TabEditorCommon->SubmissionUrl();
  set(mch, "MchNam", OriginName);
  set(mch, "MchTyp", TabEditorCommon->MachineType());
  set(mch, "MchUrl", url);
  set(mch, "MchTop", filters.contains(u'T') ? QStringLiteral("Y") : QStringLiteral("N"));
  set(mch, "MchCtr", filters.contains(u'G') ? 4000 : 0);
  set(mch, "MchUsr", QStringLiteral("N"));
  set(mch, "MchFfa", filters.contains(u'F') ? QStringLiteral("Y") : QStringLiteral("N"));
  // For an engine of the code service the field counts the codes to try;
  // the form number of the page has no place there.
  if (!url.contains(QLatin1String("!PUSER!")))
    set(mch, "MchFnr", m_document ? m_document->ActiveForm() + 1 : 0);
  else if (appended)
    set(mch, "MchFnr", 0);
  if (appended) set(mch, "MchCre", now);
  set(mch, "MchUpd", now);
  // A stored engine keeps its manual mark, the date of its last entry (the
  // later of the stored one and the one shown) and whether it is selected:
  // they are the user's marks, not part of the definition.
  const bool markedByHand =
      !appended && MaskToStatusSet(number(mch, "MchLst")).contains(TMachineStatus::mssManualSubmitted);
  if (!markedByHand) set(mch, "MchLst", 0);
  QDateTime last = TabEditorCommon->LastSubmissionDate();
  if (!appended) {
    const QDateTime stored = mch->fieldByName(QStringLiteral("MchLed"))->asDateTime();
    if (!IsNoDate(stored) && (IsNoDate(last) || stored > last)) last = stored;
  }
  mch->fieldByName(QStringLiteral("MchLed"))->setValue(IsNoDate(last) ? QVariant() : QVariant(last));
  set(mch, "MchRep", QStringLiteral("N"));
  if (appended) set(mch, "MchSel", QStringLiteral("N"));
  set(mch, "MchHom", TabEditorCommon->HomepageUrl());
  set(mch, "MchRea", QStringLiteral("N"));
  if (appended) {
    set(mch, "MchOri", QStringLiteral("U"));
    set(mch, "MchSta", QStringLiteral("L"));
  }
  set(mch, "MchRco", 0);
  set(mch, "MchFco", TabEditorCommon->SiteCount());
  set(mch, "MchOfs", QStringLiteral("N"));
  set(mch, "MchIdv", TabEditorLink->UserValue);
  set(mch, "MchMul", TabEditorOther->MultiEntry());
  set(mch, "MchSex", TabEditorOther->SexType());
  set(mch, "MchCom", TabEditorOther->ComType());
  set(mch, "MchMkc", TabEditorOther->MaxKeyChars());
  set(mch, "MchMkw", TabEditorOther->MaxKeyWords());
  set(mch, "MchMdc", TabEditorOther->MaxDesChars());
  set(mch, "MchMdw", TabEditorOther->MaxDesWords());
  set(mch, "MchKey", TabEditorOther->KeywordsCommaSep());
  set(mch, "MchSha", QStringLiteral("N"));
  set(mch, "MchPln", TabEditorOther->Domain());
  set(mch, "MchRem", TabEditorOther->Remark());
  set(mch, "MchQui", QStringLiteral("N"));
  mch->post();
}

void TfrmEditorToolbox::relocate(int engineId) {
  if (!Data || !Data->MchTbl->active() || engineId < 0) return;
  try {
    Data->MchTbl->locate(QStringLiteral("MchInd"), {engineId});
  } catch (const std::exception&) {
    // The cursor stays where it is.
  }
}

bool TfrmEditorToolbox::ConfirmName(const QString& name) {
  if (!Data || !Data->MchTbl || name.isEmpty()) return true;
  // A cursor of its own: the shared one stays where it is.
  TdbTable engines;
  engines.setDatabaseName(Data->MchTbl->databaseName());
  engines.setTableName(Data->MchTbl->tableName());
  engines.open();
  bool taken = false;
  for (engines.first(); !engines.eof() && !taken; engines.next()) {
    if (number(&engines, "MchInd") == m_engineId || text(&engines, "MchSta").trimmed() == u"D") continue;
    taken = text(&engines, "MchNam").trimmed().compare(name, Qt::CaseInsensitive) == 0;
  }
  if (!taken) return true;
  return MessageDlg(FormatLngText(
                        lngText(QStringLiteral("MsgDlgNameTaken"), QStringLiteral("RTMsgDlg"),
                                QStringLiteral("Eine andere Suchmaschine heißt schon \"%s\".\r\n"
                                               "Zwei Suchmaschinen eines Namens sind in Auswahlen, "
                                               "Berichten und Eintragsläufen nicht auseinanderzuhalten.\r\n"
                                               "Trotzdem unter diesem Namen speichern?")),
                        {name}),
                    MsgType::Warning, MsgButton::Yes | MsgButton::No) == ModalResult::Yes;
}

bool TfrmEditorToolbox::SaveMachine() {
  if (!CheckAllFieldsLinked()) return false;
  if (!Data || !Data->MchTbl) return false;
  const QString newName = TabEditorCommon->MachineName().trimmed().remove(u'?').trimmed();
  if (!ConfirmName(newName)) return false;
  TdbTable* mch = Data->MchTbl;
  const int before = engineRecord() ? number(mch, "MchInd") : -1;
  int stored = -1;
  QString error;
  {
    TWaitCursor cursor;
    try {
      mch->close();
      mch->setIndexName(QStringLiteral("MchNam.ind"));
      mch->open();
      // The record, its field links and its option mappings go in together
      // or not at all.
      TdbTransaction engines(mch);
      TdbTransaction links(Data->LpaTbl);
      TdbTransaction options(Data->LeqTbl);
      // The row of this definition, by its id: another engine of the same
      // name is never touched. (Before a load or a new page the definition
      // knows its engine by its name alone.)
      bool found = false;
      if (m_engineId > 0) {
        found = mch->locate(QStringLiteral("MchInd"), {m_engineId});
      } else if (m_engineId < 0) {
        const QString origin = OriginName.trimmed();
        found = !origin.isEmpty() && mch->findKey({origin});
      }
      bool appended = false;
      if (found) {
        mch->edit();
        if (text(mch, "MchSta").trimmed() != u"L") set(mch, "MchSta", QStringLiteral("C"));
      } else {
        const int id = NextTableId(Data->MchHlpTbl, QStringLiteral("MchInd"));
        mch->append();
        set(mch, "MchInd", id);
        set(mch, "MchSta", QStringLiteral("C"));
        appended = true;
      }
      const QString previousOrigin = OriginName;
      const int previousId = m_engineId;
      OriginName = newName;
      try {
        writeRecord(appended);
        stored = number(mch, "MchInd");
        setEngineId(stored);
        m_storedForm = number(mch, "MchFnr");
        const QString name = TabEditorCommon->MachineName();
        for (const Mapping& m : std::as_const(m_mappings)) m.tab->MachineName = name;
        TabEditorLink->SetMachineName(name);
        TabEditorLink->SaveLinks(stored, TabEditorCommon->SiteCount());
        for (const char* l : {"K", "R", "C", "L", "A", "T"}) {
          TFrameTabEditorCategory* tab = MappingTab(QString::fromLatin1(l));
          TWaitCursor wait;
          if (SheetVisible(tab)) tab->SaveMappings();
        }
        engines.commit();
        links.commit();
        options.commit();
      } catch (...) {
        OriginName = previousOrigin;
        setEngineId(previousId);
        throw;
      }
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
      stored = -1;
    }
  }
  relocate(stored >= 0 ? stored : before);
  Data->SetMachinesModified();
  if (!error.isEmpty()) {
    // Nothing of the save is in the tables; the definition stays modified.
    DialogService::instance().showError(error);
    return false;
  }
  m_modified = false;
  return true;
}

bool TfrmEditorToolbox::DeleteMachine() {
  // The engine of the definition, whatever the engine cursor stands on; a
  // new engine made from the page has no row to delete.
  bool deleted = false;
  if (m_engineId > 0 && Data && Data->MchTbl->active()) {
    TdbTable* mch = Data->MchTbl;
    relocate(m_engineId);
    if (engineRecord() && number(mch, "MchInd") == m_engineId) {
      const int id = m_engineId;
      TdbTransaction links(Data->LpaTbl);
      TdbTransaction options(Data->LeqTbl);
      TdbTransaction engines(mch);
      while (Data->LpaTbl->locate(QStringLiteral("LpaMch"), {id})) Data->LpaTbl->deleteRecord();
      while (Data->LeqTbl->locate(QStringLiteral("LeqMch"), {id})) Data->LeqTbl->deleteRecord();
      mch->edit();
      set(mch, "MchSta", QStringLiteral("D"));
      set(mch, "MchTyp", QStringLiteral("D"));
      // A deleted engine leaves the selection: it is never submitted to and
      // never counted among the chosen ones.
      set(mch, "MchSel", QStringLiteral("N"));
      mch->post();
      links.commit();
      options.commit();
      engines.commit();
      Data->SetMachinesModified();
      deleted = true;
    }
  }
  OriginName.clear();
  NewFromPage();
  return deleted;
}

// ---------------------------------------------------------------- manual submission

void TfrmEditorToolbox::FormSubmit(QObject* sender, bool& perform) {
  // Raised by the page's held submit and asks in modal windows: while it
  // asks, the page's callbacks wait (a new document, forms the page builds,
  // answers), so none of them runs the editor's page handling inside this
  // one; the modal windows keep the user's commands away.
  TPageCallbackHold hold(m_document ? m_document->Page() : nullptr);
  if (m_modified) {
    MessageDlg(lngText(QStringLiteral("MsgDlgOnSubmit"), QStringLiteral("RTMsgDlg"),
                       QStringLiteral("Sie müssen die geänderten Suchmaschinendaten zuerst speichern!")),
               MsgType::Information, MsgButton::OK);
    perform = false;
    return;
  }
  TNuvaHtmlDocument* doc = m_document;
  const auto* form = qobject_cast<const TNuvaHtmlForm*>(sender);
  const TNuvaHtmlForm* active = doc ? doc->Forms(doc->ActiveForm()) : nullptr;
  // The form the program fills carries the link marks' captions until it is
  // filled: it is sent only after that. Another form of the page is the
  // user's own and goes as he filled it.
  const bool ours = !form || form == active;
  const bool sendable = !ours || m_nextStepSend;
  {
    TfrmSubmitDlg dialog(this);
    dialog.SetSendAllowed(sendable);
    dialog.SetSubmitState(m_nextStepSend && sendable ? TSubmitState::ssSubmitData
                                                     : TSubmitState::ssFillProjectData);
    if (ours) dialog.SetNote(SecretsNote(form));
    if (RunDialog(&dialog) != QDialog::Accepted) {
      perform = false;
    } else {
      const bool send = sendable && dialog.SubmitState() == TSubmitState::ssSubmitData;
      // Another form sent as the user filled it is no entry at the engine:
      // nothing is recorded, and the program's own form keeps its step.
      if (!ours && send) return;
      m_nextStepSend = send;
    }
  }
  if (!perform) return;
  if (m_nextStepSend) {
    m_nextStepSend = false;
    TabEditorCommon->SetLastSubmissionDate(Now());
    if (OnManualSubmit) OnManualSubmit(this);
    return;
  }
  perform = false;
  // The form is filled with the project as the entry page shows it.
  if (ProjectReady && !ProjectReady()) return;
  FillForm();
  m_nextStepSend = true;
}

void TfrmEditorToolbox::FormReset(QObject*, bool& perform) {
  perform = false;
  // A new engine made from the page has nothing stored to go back to: the
  // cursor's engine is another one, and loading it would make the next
  // save overwrite that engine.
  if (m_engineId == 0 || (EngineChosen && !EngineChosen())) return;
  relocate(m_engineId);
  LoadMachine();
  m_modified = false;
}

namespace {

// A host of the site: the host itself or one below it ("www.example.com"
// and "add.example.com" belong to "example.com"; "badexample.com" does not).
bool sameSite(const QString& page, const QString& site) {
  auto bare = [](QString host) {
    host = host.toLower();
    if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
    return host;
  };
  const QString p = bare(page);
  const QString s = bare(site);
  if (p.isEmpty() || s.isEmpty()) return false;
  return p == s || p.endsWith(u'.' + s);
}

}  // namespace

bool TfrmEditorToolbox::SecretsAllowedHere() const {
  return secretsRefusal().isEmpty();
}

QString TfrmEditorToolbox::secretsRefusal() const {
  // Only a stored engine, the one the engine box shows: a definition made
  // from the page takes the page's own address as its site, so any page
  // would be its own engine's.
  const int chosen = ChosenEngineId ? ChosenEngineId() : m_engineId;
  if (m_engineId <= 0 || chosen != m_engineId)
    return lngText(QStringLiteral("SecretsNoEngine"), QStringLiteral("RTMsgDlg"),
                   QStringLiteral("Benutzername und Passwort bleiben leer: es ist keine gespeicherte "
                                  "Suchmaschine gewählt."));
  TNuvaHtmlDocument* doc = m_document;
  const QUrl page(doc && doc->Page() ? doc->Page()->DocumentUrl() : QString());
  if (page.scheme() == u"http" || page.scheme() == u"https") {
    for (const QString& address : {TabEditorCommon->SubmissionUrl(), TabEditorCommon->HomepageUrl()}) {
      const QUrl site = QUrl::fromUserInput(address.trimmed());
      if (site.isValid() && sameSite(page.host(), site.host())) return {};
    }
  }
  const QString site = QUrl::fromUserInput(TabEditorCommon->SubmissionUrl().trimmed()).host();
  return FormatLngText(lngText(QStringLiteral("SecretsOtherSite"), QStringLiteral("RTMsgDlg"),
                               QStringLiteral("Benutzername und Passwort bleiben leer: die Seite gehört "
                                              "nicht zur Website der Suchmaschine (%s).")),
                       {site.isEmpty() ? QStringLiteral("--") : site});
}

QString TfrmEditorToolbox::SecretsNote(const TNuvaHtmlForm* form) const {
  TNuvaHtmlDocument* doc = m_document;
  const TNuvaHtmlForm* active = doc ? doc->Forms(doc->ActiveForm()) : nullptr;
  if (!active) return {};
  const QString refusal = secretsRefusal();
  bool secrets = false;
  QStringList hidden;
  for (int k = 0; k < active->ElementCount(); ++k) {
    const TNuvaHtmlElement* e = active->Elements(k);
    if (!e->IsLinked()) continue;
    const int kind = e->LinkedNode()->Value;
    const bool secret = IsSecretValueIndex(kind);
    secrets = secrets || secret;
    // A secret that stays empty anyway is told about once, above.
    if (secret && !refusal.isEmpty()) continue;
    if ((secret || IsPersonalValueIndex(kind)) && form == active && form->HiddenFields.contains(e->Handle()))
      hidden << e->Name;
  }
  QStringList lines;
  if (secrets && !refusal.isEmpty()) lines << refusal;
  if (!hidden.isEmpty())
    lines << FormatLngText(
        lngText(QStringLiteral("PersonalHiddenFields"), QStringLiteral("RTMsgDlg"),
                QStringLiteral("Persönliche Angaben, Benutzername und Passwort kommen nur in "
                               "Felder, die Sie sehen. Leer bleiben: %s")),
        {hidden.join(QStringLiteral(", "))});
  return lines.join(u'\n');
}

QString TfrmEditorToolbox::fillValue(int kind, const QString& separator) {
  if (kind == TFrameTabEditorLink::UserValueKind || kind == TFrameTabEditorLink::OptionValueKind)
    return TabEditorLink->UserValue;
  // The project's value as such; the limits are the definition's own (a
  // new engine has no row, and another engine may bear its name).
  const QString value =
      SubmissionUtils ? SubmissionUtils->GetProjectContentbyIndex(kind, separator, QString()) : QString();
  if (kind >= 14 && kind <= 30)
    return ApplyLimits(value, TabEditorOther->MaxKeyChars(), TabEditorOther->MaxKeyWords());
  if (kind == 31 || kind == 32)
    return ApplyLimits(value, TabEditorOther->MaxDesChars(), TabEditorOther->MaxDesWords());
  return value;
}

void TfrmEditorToolbox::FillForm() {
  TNuvaHtmlDocument* doc = m_document;
  if (!doc || !doc->Page()) return;
  const QString separator =
      TabEditorOther->KeywordsCommaSep() == u"Y" ? QStringLiteral(",") : QStringLiteral(" ");
  TNuvaHtmlForm* form = doc->ActiveForm() >= 0 ? doc->Forms(doc->ActiveForm()) : nullptr;
  if (!form) return;
  const bool secretsHere = SecretsAllowedHere();
  for (int k = 0; k < form->ElementCount(); ++k) {
    TNuvaHtmlElement* e = form->Elements(k);
    if (!e || !e->IsLinked()) continue;
    if (e->IsOptionButton()) {
      FillOptionButtons(e, separator);
      continue;
    }
    if (e->EntryCount() > 0) {
      FillSelect(e);
      continue;
    }
    const int kind = e->LinkedNode()->Value;
    QString value = fillValue(kind, separator);
    if (e->MaxLength > 0) value = value.left(e->MaxLength);
    // The engine's user name and password only on its own site, and like
    // every personal value only into a field the user sees; where they may
    // not go the program writes nothing (what the user typed stays).
    if (IsSecretValueIndex(kind)) {
      if (secretsHere) e->SetSecretValue(value);
    } else if (IsPersonalValueIndex(kind)) {
      e->SetSecretValue(value);
    } else {
      e->SetValue(value);
    }
    // The link mark made the field read-only.
    e->SetDomProperty(QStringLiteral("disabled"), false);
    e->SetDomProperty(QStringLiteral("readOnly"), false);
  }
}

void TfrmEditorToolbox::FillOptionButtons(TNuvaHtmlElement* element, const QString& separator) {
  if (!element || !element->IsLinked() || !element->IsOptionButton()) return;
  const int kind = element->LinkedNode()->Value;
  QString wanted;
  const QString letter = PlaceholderCategoryType(kind);
  if (kind == TFrameTabEditorLink::OptionValueKind) {
    wanted = TabEditorLink->OptionValueOf(element);
  } else if (letter != u"N") {
    // The option the engine names for the project's category, as a list's.
    QStringList names;
    for (int k = 0; k < element->EntryCount(); ++k) names << element->Entries(k)->Value.trimmed().toUpper();
    wanted = FindEquivalentName(letter, kind == 40, names);
  } else if (!IsSecretValueIndex(kind)) {
    wanted = fillValue(kind, separator);
  }
  element->CheckOption(wanted);
}

void TfrmEditorToolbox::FillSelect(TNuvaHtmlElement* element) {
  if (!element || !element->IsLinked() || element->EntryCount() == 0) return;
  if (element->Tag != u"SELECT") return;
  TWaitCursor cursor;
  element->SetDomProperty(QStringLiteral("disabled"), false);
  element->RemoveDummyOption();
  const int kind = element->LinkedNode()->Value;
  const QString letter = PlaceholderCategoryType(kind);
  if (letter == u"N") return;
  QStringList names;
  for (int k = 0; k < element->EntryCount(); ++k) {
    const TNuvaHtmlEnumeration* entry = element->Entries(k);
    const QString caption = entry->Caption.trimmed();
    names << (caption.isEmpty() ? entry->Value.trimmed().toUpper() : entry->Caption.toUpper());
  }
  const QString wanted = FindEquivalentName(letter, kind == 40, names).trimmed().toUpper();
  int chosen = -1;
  if (!wanted.isEmpty()) {
    for (int k = 0; k < names.size() && chosen < 0; ++k)
      if (names.at(k).compare(wanted, Qt::CaseInsensitive) == 0) chosen = k;
  }
  if (chosen < 0) {
    // The main category's name of the project, else the first option.
    QString parent;
    if (Data) parent = Data->CategoryName(Data->CategoryParent(projectValue("PrjCat").toInt())).toUpper();
    for (int k = 0; k < element->EntryCount() && chosen < 0; ++k) {
      const QString caption = element->Entries(k)->Caption.trimmed().toUpper();
      if (!caption.isEmpty() && caption == parent) chosen = k;
    }
    if (chosen < 0) chosen = 0;
  }
  element->SetDomProperty(QStringLiteral("selectedIndex"), chosen);
}

QString TfrmEditorToolbox::FindEquivalentName(const QString& letter, bool isKind40,
                                              const QStringList& optionNames) {
  if (!Data || !Data->CatTbl->active()) return {};
  TdbTable* cat = Data->CatTbl;
  const TdbLocateOptions exact{false, false};
  bool found = false;
  const int prjCat = projectValue("PrjCat").toInt();
  if (letter == u"K") {
    const int id = isKind40 ? prjCat : Data->CategoryParent(prjCat);
    found = cat->locate(QStringLiteral("CatInd;CatTyp"), {id, letter}, exact);
  } else if (letter == u"A") {
    found = cat->locate(QStringLiteral("CatTyp;CatVal"), {letter, projectValue("PrjAdr").toInt()}, exact);
  } else if (letter == u"C") {
    found = cat->locate(QStringLiteral("CatInd;CatTyp"), {projectValue("PrjCtr").toInt(), letter}, exact);
  } else if (letter == u"L") {
    found = cat->locate(QStringLiteral("CatInd;CatTyp"), {projectValue("PrjLng").toInt(), letter}, exact);
  } else if (letter == u"T") {
    found = cat->locate(QStringLiteral("CatTyp;CatVal"), {letter, projectValue("PrjTyp").toInt()}, exact);
  } else if (letter == u"R") {
    if (Data->Ca2Tbl->active() &&
        Data->Ca2Tbl->locate(QStringLiteral("Ca2Bez"), {projectValue("PrjBld").toString()}, exact))
      found = cat->locate(QStringLiteral("CatInd"), {number(Data->Ca2Tbl, "Ca2Cat")}, exact);
  }
  if (!found) return {};
  const int category = number(cat, "CatInd");
  const int parent = number(cat, "CatPar");
  // The definition's own engine (a new one has no rows of its own).
  const int engine = m_engineId >= 0 ? (m_engineId > 0 ? m_engineId : -1)
                                     : (engineRecord() ? number(Data->MchTbl, "MchInd") : -1);

  auto lookup = [&](int c) -> QString {
    if (engine >= 0 && Data->LeqTbl->active() &&
        Data->LeqTbl->locate(QStringLiteral("LeqMch;LeqCat;LeqTyp"), {engine, c, letter}, exact))
      return text(Data->LeqTbl, "LeqNam");
    TdbTable* geq = Data->GeqTbl;
    if (!geq->active() || !geq->locate(QStringLiteral("GeqCat;GeqTyp"), {c, letter}, exact)) return {};
    while (!geq->eof() && number(geq, "GeqCat") == c) {
      const QString name = text(geq, "GeqNam");
      if (containsIgnoringCase(optionNames, name.trimmed())) return name;
      geq->next();
    }
    return {};
  };
  QString result = lookup(category);
  if (result.isEmpty() && parent != -1) result = lookup(parent);
  return result;
}
