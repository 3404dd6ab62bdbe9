/*
 * Runs the meta-tag wizard as a fixed-size window with five stacked pages: the source choice,
 * keywords, description, language and category, the target files, and the finish. One forward and
 * one back button move through the pages; their captions also act as commands ("&Start", "St&op",
 * "&Fertigstellen", "&Schließen") that WeiterClick and ZurueckClick read. The constructor builds
 * the widgets, FormCreate reads the settings for the start mode and sets the start state, and then
 * the data module is created and the untouched fields are recorded. After each move,
 * NotebookPageChanged works out the title, the forward caption, the glyph and the enabled buttons
 * from kPages and the current state. closeEvent compares fields and targets with the recorded
 * snapshots to ask before work is lost, then stops web activity and writes the settings once.
 */
#include "U_Tagsmith.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "BzNavigatorGauge.h"
#include "DialogService.h"
#include "FileDropLists.h"
#include "HtmlHelpAPI.h"
#include "HttpCli.h"
#include "Inv_Wait.h"
#include "ProgramFolder.h"
#include "U_Info.h"
#include "U_Options.h"
#include "U_WwwDde.h"
#include "WizardPictures.h"

namespace Tagsmith {

namespace {

// The background colour of the input line while it is disabled.
const QColor kSilver(192, 192, 192);

// kPages is indexed by the page number. A glyph of -2 keeps whatever glyph the forward button
// already has, which on pages 0 and 1 is the one rbQuelleClick set.
struct PageInfo {
  const char* title;
  const char* forward;
  int glyph;  // -2: leave the glyph as it is
};
// Title line and forward button of each page.
const PageInfo kPages[5] = {
    {"  Willkommen beim Tagsmith - Quellenauswahl", "&Weiter", -2},
    {"  Schlüsselworte", "&Weiter", -2},
    {"  Beschreibung, Sprache und Kategorieauswahl", "&Weiter", 1},
    {"  Auswahl der Zieldateien", "&Fertigstellen", 9},
    {"  Meta-Tags erfolgreich eingebaut", "&Schließen", 4},
};

QLabel* label(const QString& text, QWidget* parent) {
  // Wrapping lets long texts fit the fixed window width.
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  return l;
}

}  // namespace

TWizard::TWizard(const QStringList& arguments, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Wizard"));
  setWindowTitle(QStringLiteral("Nuvasto®2000 Meta-Tag Wizard"));
  setWindowIcon(ProgramIcon());
  // The widgets must exist before FormCreate, which sets their texts and states.
  buildWindow();
  FormCreate(arguments);
  // The data module comes after the window.
  m_data = std::make_unique<TData>();
  if (m_mode == TStartMode::Nuva2000) m_data->FolderHint = TData::MainProgramFolderHint();
  // The snapshot is taken after FormCreate set its defaults; WorkWouldBeLost compares later fields
  // against this untouched state.
  m_startFields = Fields();
}

TWizard::~TWizard() = default;

void TWizard::buildWindow() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  Label20 = new QLabel(this);
  Label20->setObjectName(QStringLiteral("Label20"));
  Label20->setAutoFillBackground(true);
  QPalette titlePalette = Label20->palette();
  titlePalette.setColor(QPalette::Window, QColor(128, 128, 128));
  titlePalette.setColor(QPalette::WindowText, Qt::white);
  Label20->setPalette(titlePalette);
  QFont titleFont = Label20->font();
  titleFont.setBold(true);
  // Enlarges the default font by a quarter, for example 9 pt to 11.25 pt.
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
  Label20->setFont(titleFont);
  Label20->setMinimumHeight(30);
  root->addWidget(Label20);

  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(8, 8, 8, 8);
  auto* pnlRank = new QWidget(this);
  pnlRank->setObjectName(QStringLiteral("PnlRank"));
  imgRank = new QLabel(pnlRank);
  imgRank->setObjectName(QStringLiteral("imgRank"));
  imgRank->setPixmap(RankPicture(QSize(120, 330)));
  imgRank->setToolTip(QStringLiteral("Klicken Sie hier, um zur Ranking-Analyse zu gelangen!"));
  auto* rankLayout = new QVBoxLayout(pnlRank);
  rankLayout->setContentsMargins(0, 0, 0, 0);
  rankLayout->addWidget(imgRank);
  rankLayout->addStretch();
  middle->addWidget(pnlRank);

  Notebook = new QStackedWidget(this);
  Notebook->setObjectName(QStringLiteral("Notebook"));
  // Pages are added in this order, so their indexes match the pg constants and the rows of kPages.
  Notebook->addWidget(buildPage0());
  Notebook->addWidget(buildPage1());
  Notebook->addWidget(buildPage2());
  Notebook->addWidget(buildPage3());
  Notebook->addWidget(buildPage4());
  middle->addWidget(Notebook, 1);
  root->addLayout(middle, 1);

  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("PnlBottom"));
  auto* bl = new QHBoxLayout(bottom);
  bl->setContentsMargins(8, 4, 8, 8);
  btnInfo = new QPushButton(QStringLiteral("&Info"), bottom);
  btnInfo->setObjectName(QStringLiteral("btnInfo"));
  btnInfo->setFlat(true);
  btnOptions = new QPushButton(QStringLiteral("&Einstellungen"), bottom);
  btnOptions->setObjectName(QStringLiteral("btnOptions"));
  btnOptions->setFlat(true);
  // FormCreate shows the settings button again in every mode except Nuvasto.
  btnOptions->hide();
  btnHelp = new QPushButton(QStringLiteral("&Hilfe"), bottom);
  btnHelp->setObjectName(QStringLiteral("btnHelp"));
  btnHelp->setFlat(true);
  Zurueck = new QPushButton(QString::fromUtf8("&Zurück"), bottom);
  Zurueck->setObjectName(QStringLiteral("Zurueck"));
  Zurueck->setFlat(true);
  Zurueck->setMinimumWidth(80);
  Weiter = new QPushButton(QStringLiteral("&Weiter"), bottom);
  Weiter->setObjectName(QStringLiteral("Weiter"));
  Weiter->setFlat(true);
  Weiter->setMinimumWidth(80);
  btnAbbrechen = new QPushButton(QStringLiteral("&Abbrechen"), bottom);
  btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
  btnAbbrechen->setFlat(true);
  btnAbbrechen->setMinimumWidth(80);
  btnAbbrechen->setToolTip(QStringLiteral("Beendet den Tagsmith, ohne Meta-Tags einzubauen (Esc)"));
  bl->addWidget(btnInfo);
  bl->addWidget(btnOptions);
  bl->addWidget(btnHelp);
  bl->addStretch();
  bl->addWidget(Zurueck);
  bl->addWidget(Weiter);
  bl->addWidget(btnAbbrechen);
  root->addWidget(bottom);

  HttpCli = new THttpCli(this);
  HttpCli->setObjectName(QStringLiteral("HttpCli"));
  Wait = new TInvisibleWait(this);
  Wait->setObjectName(QStringLiteral("Wait"));
  Wait->SetStartValue(60);

  connect(Weiter, &QPushButton::clicked, this, &TWizard::WeiterClick);
  connect(Zurueck, &QPushButton::clicked, this, &TWizard::ZurueckClick);
  connect(btnAbbrechen, &QPushButton::clicked, this, &TWizard::btnAbbrechenClick);
  // Escape leaves the window as in a dialog; open lists and boxes take their
  // own Escape first.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName(QStringLiteral("EscapeShortcut"));
  connect(escape, &QShortcut::activated, this, &TWizard::btnAbbrechenClick);
  connect(btnInfo, &QPushButton::clicked, this, &TWizard::btnInfoClick);
  connect(btnOptions, &QPushButton::clicked, this, &TWizard::btnOptionsClick);
  connect(btnHelp, &QPushButton::clicked, this, &TWizard::btnHelpClick);
  // The main program's manual in the program folder has the wizard's chapter;
  // F1 presses the help button.
  SetHelpFile(ProgramFolder::path() + QStringLiteral("NuvastoD.chm"));
  // setCurrentIndex already emits this, so the explicit calls in WeiterClick and ZurueckClick run
  // the update a second time. The method derives everything from the current state, so running it
  // twice gives the same result.
  connect(Notebook, &QStackedWidget::currentChanged, this, &TWizard::NotebookPageChanged);
  connect(Wait, &TInvisibleWait::OnTimeout, this, &TWizard::WaitTimeout);
  connect(HttpCli, &THttpCli::headerData, this, &TWizard::httpHeader);
  connect(HttpCli, &THttpCli::documentData, this, &TWizard::httpData);
  connect(HttpCli, &THttpCli::requestDone, this, &TWizard::httpDone);

  // The window cannot be resized; the pages must fit 660 by 470.
  setFixedSize(660, 470);
}

QWidget* TWizard::buildPage0() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("Willkommen"));
  Label1 = label(
      QStringLiteral("Der Tagsmith erzeugt die Meta-Tags Ihrer Web-Seiten und baut sie in Ihre HTML-Dateien "
                     "ein. Wählen Sie, woher Schlüsselworte, Beschreibung, Sprache und Kategorie kommen "
                     "sollen; auf den nächsten Seiten können Sie alles prüfen und ergänzen."),
      page);
  Label1->setObjectName(QStringLiteral("Label1"));

  rbQuelle = new QGroupBox(QStringLiteral("Quelle wählen:"), page);
  rbQuelle->setObjectName(QStringLiteral("rbQuelle"));
  rbQuelleItems = new QButtonGroup(rbQuelle);
  auto* ql = new QVBoxLayout(rbQuelle);
  // Ids 0 to 4 equal the button indexes, which Source() reads back as a TSource. No button is
  // checked at first, so checkedId is -1 until the user clicks.
  for (int i = 0; i < 5; ++i) {
    auto* b = new QRadioButton(rbQuelle);
    b->setObjectName(QStringLiteral("rbQuelle%1").arg(i));
    rbQuelleItems->addButton(b, i);
    rbQuelleButtons[i] = b;
    ql->addWidget(b);
  }
  rbQuelleButtons[srcLocal]->setText(QStringLiteral("Lokal (Festplatte)"));
  rbQuelleButtons[srcWeb]->setText(QStringLiteral("Web"));
  rbQuelleButtons[srcManual]->setText(QStringLiteral("Benutzerdefiniert"));
  // The srcProject caption depends on the start mode and is set in FormCreate.
  rbQuelleButtons[srcStore]->setText(QStringLiteral("Nuvasto2000"));
  // idClicked is sent only for user clicks, not for programmatic checking.
  connect(rbQuelleItems, &QButtonGroup::idClicked, this, [this] { rbQuelleClick(); });

  Eingabe = new QLineEdit(page);
  Eingabe->setObjectName(QStringLiteral("Eingabe"));
  // The filter lets Enter in the input act as the forward button.
  Eingabe->installEventFilter(this);
  EingabeButton = new QToolButton(page);
  EingabeButton->setObjectName(QStringLiteral("EingabeButton"));
  EingabeButton->setText(QStringLiteral("..."));
  connect(Eingabe, &QLineEdit::textChanged, this, &TWizard::EingabeChange);
  connect(EingabeButton, &QToolButton::clicked, this, &TWizard::EingabeButtonClick);

  Gauge = new TBzNavigatorGauge(page);
  Gauge->setObjectName(QStringLiteral("Gauge"));
  Gauge->setFixedSize(200, 12);
  lblStatus = new QLabel(page);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));

  auto* input = new QHBoxLayout;
  input->addWidget(Eingabe, 1);
  input->addWidget(EingabeButton);
  auto* status = new QHBoxLayout;
  status->addWidget(Gauge);
  status->addWidget(lblStatus, 1);
  auto* l = new QVBoxLayout(page);
  l->addWidget(Label1);
  l->addWidget(rbQuelle);
  l->addLayout(input);
  l->addLayout(status);
  l->addStretch();
  return page;
}

QWidget* TWizard::buildPage1() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("keywords"));
  auto* l = new QVBoxLayout(page);
  l->addWidget(new QLabel(QStringLiteral("Schlüsselworte:"), page));
  auto* grid = new QGridLayout;
  // Seventeen edits carry Tag 1 to 17. The first 16 fill an 8-by-2 grid by row i % 8 and column i
  // / 8, so i = 9 lands at row 1, column 1; the seventeenth is placed below as the comma-separated
  // field.
  for (int i = 0; i < 17; ++i) {
    auto* e = new QLineEdit(page);
    e->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
    e->setProperty("Tag", i + 1);
    Edits[i] = e;
    if (i < 16) grid->addWidget(e, i % 8, i / 8);
  }
  l->addLayout(grid);
  l->addWidget(new QLabel(QStringLiteral("Zusätzliche Schlüsselwörter (mit Komma getrennt):"), page));
  Edits[16]->setToolTip(
      QStringLiteral("Hier können Sie zusätzliche Schlüssel- / Schlagwörter eingeben.\nDie einzelnen "
                     "Begriffe müssen mit Komma's getrennt sein."));
  l->addWidget(Edits[16]);
  l->addStretch();
  return page;
}

QWidget* TWizard::buildPage2() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("description"));
  descript = new QPlainTextEdit(page);
  descript->setObjectName(QStringLiteral("descript"));
  cbLanguage = new QComboBox(page);
  cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
  cbLanguage->addItems(LanguageItems());
  // No language is chosen until the user or SetFields picks one.
  cbLanguage->setCurrentIndex(-1);
  cbCategory = new QComboBox(page);
  cbCategory->setObjectName(QStringLiteral("cbCategory"));
  cbCategory->setEditable(true);
  // Typed text is never added to the list, and Fields turns text that matches no item into
  // category -1.
  cbCategory->setInsertPolicy(QComboBox::NoInsert);
  chbMetaFollow =
      new QCheckBox(QStringLiteral("Alle Links verfolgen (<meta name=\"robots\" content=\"follow\">)"), page);
  chbMetaFollow->setObjectName(QStringLiteral("chbMetaFollow"));
  chbMetaFollow->setChecked(true);
  // Only a click (or the space key) of the user counts as a choice.
  connect(chbMetaFollow, &QCheckBox::clicked, this, [this] { m_robotsChosen = true; });
  auto* note = label(
      QStringLiteral("Verwenden Sie innerhalb der Beschreibung nach Möglichkeit Ihre Schlüsselworte. Die "
                     "Beschreibung sollte ein ausformulierter Text sein, der den Inhalt Ihrer Seite kurz "
                     "wiedergibt."),
      page);
  QPalette grey = note->palette();
  grey.setColor(QPalette::WindowText, Qt::gray);
  note->setPalette(grey);

  auto* l = new QVBoxLayout(page);
  l->addWidget(new QLabel(QStringLiteral("Beschreibung der Seite:"), page));
  l->addWidget(descript, 1);
  auto* row = new QGridLayout;
  row->addWidget(new QLabel(QStringLiteral("Sprache:"), page), 0, 0);
  row->addWidget(cbLanguage, 1, 0);
  row->addWidget(new QLabel(QStringLiteral("Kategorie:"), page), 0, 1);
  row->addWidget(cbCategory, 1, 1);
  row->setColumnStretch(1, 1);
  l->addLayout(row);
  l->addWidget(chbMetaFollow);
  l->addWidget(note);
  return page;
}

QWidget* TWizard::buildPage3() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("Auswahl"));
  DriveComboBox = new QComboBox(page);
  DriveComboBox->setObjectName(QStringLiteral("DriveComboBox"));
  DirLabel = new QLabel(page);
  DirLabel->setObjectName(QStringLiteral("DirLabel"));
  // Plain text keeps folder names from being read as rich text.
  DirLabel->setTextFormat(Qt::PlainText);
  DirectoryListBox = new TFileDropList(page);
  DirectoryListBox->setObjectName(QStringLiteral("DirectoryListBox"));
  DirectoryListBox->setSelectionMode(QAbstractItemView::SingleSelection);
  DirectoryListBox->setDragEnabled(false);
  // Drops are matched by object name: the lists accept only drops from "Dateien", and the target
  // list accepts only drops from "FileListBox". Renaming these objects breaks dragging between
  // them.
  DirectoryListBox->AcceptsFrom = {QStringLiteral("Dateien")};
  FileListBox = new TFileDropList(page);
  FileListBox->setObjectName(QStringLiteral("FileListBox"));
  FileListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FileListBox->AcceptsFrom = {QStringLiteral("Dateien")};
  FileListBox->installEventFilter(this);
  FilterComboBox = new QComboBox(page);
  FilterComboBox->setObjectName(QStringLiteral("FilterComboBox"));
  FilterComboBox->addItem(QStringLiteral("HTML-Dateien"), QStringLiteral("*.htm;*.html"));
  FilterComboBox->addItem(QStringLiteral("Alle Dateien (*.*)"), QStringLiteral("*"));
  // Mask starts as "*.ht*" and is replaced by the item data of whichever filter the user
  // activates.
  FilterComboBox->setProperty("Mask", QStringLiteral("*.ht*"));

  auto* targets = new TTargetList(page);
  targets->setObjectName(QStringLiteral("Dateien"));
  targets->AcceptsFrom = {QStringLiteral("FileListBox")};
  targets->setColumnCount(1);
  targets->setHeaderHidden(true);
  targets->setRootIsDecorated(false);
  targets->setSelectionMode(QAbstractItemView::ExtendedSelection);
  targets->setEditTriggers(QAbstractItemView::NoEditTriggers);
  targets->installEventFilter(this);
  Dateien = targets;

  Rechts = new QPushButton(QStringLiteral(">"), page);
  Rechts->setObjectName(QStringLiteral("Rechts"));
  Alle = new QPushButton(QStringLiteral(">>"), page);
  Alle->setObjectName(QStringLiteral("Alle"));
  Links = new QPushButton(QStringLiteral("<"), page);
  Links->setObjectName(QStringLiteral("Links"));
  Keine = new QPushButton(QStringLiteral("<<"), page);
  Keine->setObjectName(QStringLiteral("Keine"));
  for (QPushButton* b : {Rechts, Alle, Links, Keine}) b->setFixedWidth(36);

  auto* source = new QVBoxLayout;
  source->addWidget(DriveComboBox);
  source->addWidget(DirLabel);
  source->addWidget(DirectoryListBox, 1);
  source->addWidget(FileListBox, 1);
  source->addWidget(FilterComboBox);
  auto* buttons = new QVBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {Rechts, Alle, Links, Keine}) buttons->addWidget(b);
  buttons->addStretch();
  auto* l = new QHBoxLayout(page);
  l->addLayout(source, 1);
  l->addLayout(buttons);
  l->addWidget(Dateien, 1);

  connect(Rechts, &QPushButton::clicked, this, &TWizard::RechtsClick);
  connect(Alle, &QPushButton::clicked, this, &TWizard::AlleClick);
  connect(Links, &QPushButton::clicked, this, &TWizard::LinksClick);
  connect(Keine, &QPushButton::clicked, this, &TWizard::KeineClick);
  // Selection changes re-run the page update so the four arrow buttons follow the selection.
  connect(FileListBox, &QListWidget::itemSelectionChanged, this, &TWizard::NotebookPageChanged);
  connect(Dateien, &QTreeWidget::itemSelectionChanged, this, &TWizard::NotebookPageChanged);
  connect(FileListBox, &QListWidget::itemDoubleClicked, this, [this] {
    // A double click moves a file only when exactly one is selected.
    if (FileListBox->selectedItems().size() == 1) RechtsClick();
  });
  connect(DirectoryListBox, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { SetFolder(QDir(m_folder).absoluteFilePath(item->text())); });
  connect(DriveComboBox, &QComboBox::activated, this,
          [this](int index) { SetFolder(DriveComboBox->itemData(index).toString()); });
  connect(FilterComboBox, &QComboBox::activated, this, [this](int index) {
    FilterComboBox->setProperty("Mask", FilterComboBox->itemData(index));
    refreshFiles();
  });
  // Only drops coming from the file list move entries to the targets; the source lists take back
  // only entries dropped from the targets.
  targets->OnDragDrop = [this](const QString& from) {
    if (from == QLatin1String("FileListBox")) RechtsClick();
  };
  for (TFileDropList* list : {DirectoryListBox, FileListBox})
    list->OnDragDrop = [this](const QString& from) {
      if (from == QLatin1String("Dateien")) LinksClick();
    };
  return page;
}

QWidget* TWizard::buildPage4() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("Abschluss"));
  lblGlueckwunsch = new QLabel(QStringLiteral("Herzlichen Glückwunsch,"), page);
  lblGlueckwunsch->setObjectName(QStringLiteral("lblGlueckwunsch"));
  QFont bold = lblGlueckwunsch->font();
  bold.setBold(true);
  lblGlueckwunsch->setFont(bold);
  ToDoList = new QTextEdit(page);
  ToDoList->setObjectName(QStringLiteral("ToDoList"));
  ToDoList->setReadOnly(true);
  btnPrint = new QPushButton(QStringLiteral("&Drucken"), page);
  btnPrint->setObjectName(QStringLiteral("btnPrint"));
  btnPrint->setToolTip(QStringLiteral("Druckt Aufgabenliste für aktuelles Projekt"));
  btnClipboard = new QPushButton(QStringLiteral("&Zwischenablage"), page);
  btnClipboard->setObjectName(QStringLiteral("btnClipboard"));
  btnClipboard->setToolTip(
      QStringLiteral("Kopiert Aufgabenliste für aktuelles Projekt in die Zwischenablage"));
  lblErfolg =
      label(QStringLiteral("Ihre Meta-Tags wurden erfolgreich erzeugt und in die von Ihnen gewählten Seiten "
                           "eingebaut."),
            page);
  lblErfolg->setObjectName(QStringLiteral("lblErfolg"));
  lblErgebnis = label(QString(), page);
  lblErgebnis->setObjectName(QStringLiteral("lblErgebnis"));
  auto* l = new QVBoxLayout(page);
  l->addWidget(lblGlueckwunsch);
  l->addWidget(lblErfolg);
  l->addWidget(lblErgebnis);
  l->addWidget(new QLabel(QStringLiteral("Zusammenfassung:"), page));
  l->addWidget(ToDoList, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(
      label(QStringLiteral("Diese Aufgabenliste können Sie ausdrucken oder in die Zwischenablage kopieren. "),
            page),
      1);
  row->addWidget(btnPrint);
  row->addWidget(btnClipboard);
  l->addLayout(row);
  connect(btnPrint, &QPushButton::clicked, this, &TWizard::btnPrintClick);
  connect(btnClipboard, &QPushButton::clicked, this, &TWizard::btnClipboardClick);
  return page;
}

void TWizard::FormCreate(const QStringList& arguments) {
  // 1. The start mode: titles, the settings button and the settings.
  m_mode = StartModeOf(arguments);
  const QString folder = ProgramFolder::path();
  QString source0 = QStringLiteral("Scorvel Projekt");
  switch (m_mode) {
    case TStartMode::Plain:
      m_settings = ReadTagsmithIni(folder + QStringLiteral("Tagsmith.ini"));
      break;
    case TStartMode::Nuva2000:
      // The main program's own projects are not kept in the predecessor's
      // store: its user's keywords are in the site's pages.
      rbQuelleButtons[srcStore]->setText(QStringLiteral("Nuvasto®2000 Projekt"));
      rbQuelleButtons[srcLocal]->setText(QStringLiteral("Lokal (Festplatte) (empfohlen)"));
      setWindowTitle(QStringLiteral("Nuvasto®2000 Meta-Tag Wizard"));
      // The second argument becomes the program path only when it names an existing folder.
      if (arguments.size() > 1 && !arguments[1].isEmpty() && QFileInfo(arguments[1]).isDir())
        m_programPath = arguments[1];
      // This platform has no predecessor's key: the user's settings are then
      // in "Tagsmith.ini", or else in the main program's own settings file.
      if (PredecessorRegistry::OpenKey())
        m_settings = ReadRegistrySettings();
      else
        m_settings = ReadMainProgramSettings(folder + QStringLiteral("Tagsmith.ini"),
                                             folder + QStringLiteral("Nuvasto.ini"));
      break;
    case TStartMode::Nuvasto:
      source0 = QStringLiteral("Nuvasto Projekt");
      m_settings = ReadNuvastoIni(folder + QStringLiteral("Nuvasto.ini"), &m_programPath);
      break;
    case TStartMode::Other:
      source0 = QStringLiteral("Scorvel Projekt (empfohlen)");
      m_settings = ReadTagsmithIni(folder + QStringLiteral("Tagsmith.ini"));
      break;
  }
  // This copy lets StoreSettings write back only the values that changed, in modes that did not
  // read "Tagsmith.ini".
  m_loadedSettings = m_settings;
  rbQuelleButtons[srcProject]->setText(source0);
  btnOptions->setVisible(m_mode != TStartMode::Nuvasto);

  // 2. The start state.
  Gauge->show();
  Gauge->SetActive(false);
  lblStatus->hide();
  // The input stays disabled and forward stays off until a source is clicked.
  setEingabeEnabled(false);
  Weiter->setEnabled(false);
  Zurueck->setEnabled(false);
  Notebook->setCurrentIndex(pgWillkommen);
  // Sets the title and the forward caption of the welcome page.
  NotebookPageChanged();

  // 3. The browser client.
  WwwDde = new TWwwDde(this);
  WwwDde->setObjectName(QStringLiteral("WwwDde"));

  // 4. The target list and page 3's folder.
  Dateien->clear();
  // The single column fills the viewport less 17 pixels and never goes below 0.
  Dateien->setColumnWidth(0, std::max(0, Dateien->viewport()->width() - 17));
  DriveComboBox->clear();
  DriveComboBox->addItem(QStringLiteral("/"), QStringLiteral("/"));
  DriveComboBox->addItem(QDir::homePath(), QDir::homePath());
  // Index 1 is the home folder, matching the SetFolder call below.
  DriveComboBox->setCurrentIndex(1);
  SetFolder(QDir::homePath());
}

void TWizard::setEingabeEnabled(bool on) {
  Eingabe->setEnabled(on);
  EingabeButton->setEnabled(on);
  QPalette pal = Eingabe->palette();
  // When enabled, the input takes the window's own Base colour; when disabled, it takes silver.
  pal.setColor(QPalette::Base, on ? palette().color(QPalette::Base) : kSilver);
  Eingabe->setPalette(pal);
}

void TWizard::setGlyph(QPushButton* button, int index) {
  button->setIcon(Glyph(index));
}

TWizard::TSource TWizard::Source() const {
  // With no button checked, checkedId returns -1, which is cast unchanged.
  return static_cast<TSource>(rbQuelleItems->checkedId());
}

TWizardFields TWizard::Fields() const {
  TWizardFields f;
  for (int i = 0; i < 17; ++i) f.edits[i] = Edits[i]->text();
  f.description = descript->toPlainText();
  f.language = cbLanguage->currentIndex();
  f.follow = chbMetaFollow->isChecked();
  f.robotsChosen = m_robotsChosen;
  // An empty box gives -1; otherwise findText gives the item index, or -1 when the text matches no
  // item.
  f.category = cbCategory->currentText().isEmpty() ? -1 : cbCategory->findText(cbCategory->currentText());
  return f;
}

void TWizard::SetFields(const TWizardFields& f) {
  for (int i = 0; i < 17; ++i) Edits[i]->setText(f.edits[i]);
  descript->setPlainText(f.description);
  // A language index outside the list clears the choice instead of selecting a wrong row.
  cbLanguage->setCurrentIndex(f.language >= 0 && f.language < cbLanguage->count() ? f.language : -1);
  chbMetaFollow->setChecked(f.follow);
  m_robotsChosen = f.robotsChosen;
  if (f.category >= 0 && f.category < cbCategory->count()) {
    cbCategory->setCurrentIndex(f.category);
  } else {
    // Clearing both the index and the edit text leaves the editable box empty.
    cbCategory->setCurrentIndex(-1);
    cbCategory->setEditText(QString());
  }
}

void TWizard::NotebookPageChanged() {
  const int page = Notebook->currentIndex();
  // The guard keeps the index within the five rows of kPages.
  if (page < 0 || page > 4) return;
  const PageInfo& info = kPages[page];
  Label20->setText(QString::fromUtf8(info.title));
  Weiter->setText(QString::fromUtf8(info.forward));
  if (info.glyph != -2) setGlyph(Weiter, info.glyph);
  if (page == pgAuswahl) {
    // On the target page, forward and "<<" need at least one target, ">" and "<" need a selection
    // on their side, and ">>" needs listed files.
    const bool targets = Dateien->topLevelItemCount() > 0;
    Weiter->setEnabled(targets);
    Rechts->setEnabled(!FileListBox->selectedItems().isEmpty());
    Links->setEnabled(!Dateien->selectedItems().isEmpty());
    Alle->setEnabled(FileListBox->count() > 0);
    Keine->setEnabled(targets);
  }
  // After the finish there is nothing left to cancel: "&Schließen" ends.
  btnAbbrechen->setVisible(page != pgAbschluss);
  // The finish page always allows forward, which then closes the window.
  if (page == pgAbschluss) {
    Weiter->setEnabled(true);
    // The title claims success only when every page took the block.
    if (!m_finishCounts.allChanged())
      Label20->setText(QStringLiteral("  Meta-Tags nicht in alle Seiten eingebaut"));
  }
}

void TWizard::rbQuelleClick() {
  // All controls are first reset to their non-web state; the web case below then overrides them.
  setEingabeEnabled(true);
  lblStatus->hide();
  Gauge->hide();
  Zurueck->setText(QString::fromUtf8("&Zurück"));
  Weiter->setText(QStringLiteral("&Weiter"));
  const TSource source = Source();
  m_readFile.clear();
  // Blocked so that setting the text does not run EingabeChange before the glyphs are set; it is
  // called once at the end instead.
  const QSignalBlocker quiet(Eingabe);
  switch (source) {
    case srcWeb:
      // The prefill is exactly 11 characters, so forward stays disabled until more is typed.
      Eingabe->setText(QStringLiteral("http://www."));
      EingabeButton->setIcon(Glyph(2));
      lblStatus->setText(QStringLiteral("Status: --"));
      lblStatus->show();
      Gauge->show();
      setGlyph(Zurueck, 4);
      Zurueck->setText(QStringLiteral("St&op"));
      setGlyph(Weiter, 7);
      Weiter->setText(QStringLiteral("&Start"));
      break;
    case srcManual:
    case srcNone:
      // The manual source clears the input; the no-source case keeps the text but disables it.
      if (source == srcManual) Eingabe->clear();
      setEingabeEnabled(false);
      EingabeButton->setIcon(QIcon());
      break;
    default:
      Eingabe->clear();
      EingabeButton->setIcon(Glyph(3));
      break;
  }
  if (source != srcWeb) {
    setGlyph(Zurueck, 0);
    setGlyph(Weiter, 1);
  }
  EingabeChange();
}

void TWizard::EingabeChange() {
  const QString text = Eingabe->text();
  switch (Source()) {
    case srcWeb: {
      // Secure addresses are today's rule; both kinds are fetched.
      const bool plain = text.contains(QLatin1String("http://www.")) && text.size() > 11;
      const bool secure = text.contains(QLatin1String("https://www.")) && text.size() > 12;
      Weiter->setEnabled(plain || secure);
      break;
    }
    case srcManual:
      Weiter->setEnabled(true);
      break;
    case srcNone:
      Weiter->setEnabled(false);
      break;
    default:
      // File-based sources need the text to name an existing file.
      Weiter->setEnabled(!text.isEmpty() && QFileInfo(text).isFile());
      break;
  }
}

bool TWizard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == Eingabe && enter) {
      // Enter in the input acts as the forward button.
      if (Weiter->isEnabled()) WeiterClick();
      // Enter is consumed even when forward is disabled, so it does nothing else.
      return true;
    }
    if (watched == FileListBox && enter) {
      if (FileListBox->selectedItems().size() == 1) RechtsClick();
      return true;
    }
    // Delete removes the selected targets, like "<".
    if (watched == Dateien && key->key() == Qt::Key_Delete) {
      if (!Dateien->selectedItems().isEmpty()) LinksClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TWizard::WeiterClick() {
  // Back is enabled before the dispatch, including for "&Start", where it becomes the stop button.
  Zurueck->setEnabled(true);
  const QString caption = Weiter->text();
  // The caption selects the action, so these strings must stay identical to the ones set
  // elsewhere.
  if (caption == QLatin1String("&Start")) {
    StartWebRequest();
  } else if (caption == QLatin1String("&Fertigstellen")) {
    Finish();
  } else if (caption == QString::fromUtf8("&Schließen")) {
    close();
  } else {
    // On the welcome page the typed source must be read successfully, or the wizard stays on that
    // page.
    if (Notebook->currentIndex() == pgWillkommen && !ReadTypedFile()) return;
    // Clamped so forward never goes beyond the finish page.
    const int next = std::min(Notebook->currentIndex() + 1, int(pgAbschluss));
    Notebook->setCurrentIndex(next);
    NotebookPageChanged();
    if (next == pgAuswahl) Weiter->setEnabled(Dateien->topLevelItemCount() > 0);
    if (next == pgAbschluss) {
      // Reapplies the finish row's caption and glyph from kPages.
      Weiter->setText(QString::fromUtf8("&Schließen"));
      setGlyph(Weiter, 4);
    }
  }
}

void TWizard::ZurueckClick() {
  if (Zurueck->text() == QLatin1String("St&op")) {
    // While the caption is "St&op", back only aborts a running request and never changes the page.
    if (!HttpCli->isReady()) HttpCli->abort();
    return;
  }
  Weiter->setEnabled(true);
  // Clamped at the welcome page, where back is then disabled.
  const int previous = std::max(Notebook->currentIndex() - 1, int(pgWillkommen));
  Notebook->setCurrentIndex(previous);
  NotebookPageChanged();
  Zurueck->setEnabled(previous != pgWillkommen);
}

// The settings and the info window are modal: while their event loop runs
// the wizard takes no click, so neither opens twice. A web request still
// running meanwhile only writes the status line; its end may show its
// warning over them and takes none of their values.
void TWizard::btnOptionsClick() {
  TOptions options(m_settings, this);
  // Übernehmen writes straight into m_settings; the values reach the file only when closeEvent
  // calls StoreSettings.
  options.exec();
}

void TWizard::btnHelpClick() {
  ShowHelpTopic(QStringLiteral("HTML\\Tagsmith.html"));
}

void TWizard::btnInfoClick() {
  TInfo info(this);
  info.Image1->setPixmap(LogoPicture());
  // The address comes from "Tagsmith.ini"; TInfo opens it only if it is a web address.
  info.Homepage = ScorvelHomepage(ProgramFolder::path() + QStringLiteral("Tagsmith.ini"));
  info.exec();
}

bool TWizard::StoreSettings() {
  const QString file = ProgramFolder::path() + QStringLiteral("Tagsmith.ini");
  // Settings read from "Tagsmith.ini" go back whole; settings taken from
  // elsewhere go there only where the user changed them.
  if (m_mode == TStartMode::Plain || m_mode == TStartMode::Other)
    return WriteTagsmithIni(file, m_settings, m_data->DataPath());
  // The other modes write only the values that differ from m_loadedSettings.
  return WriteTagsmithIniChanges(file, m_settings, m_loadedSettings, m_data->DataPath());
}

void TWizard::btnAbbrechenClick() {
  // The close runs closeEvent, which may ask first and can keep the window open.
  close();
}

bool TWizard::WorkWouldBeLost() const {
  const TWizardFields fields = Fields();
  const QStringList targets = Targets();
  // After the finish, any difference from what was finished counts as lost work.
  if (m_finished) return !(fields == m_finishedFields && targets == m_finishedTargets);
  // Before the finish, any change from the start fields or any chosen target counts; for example,
  // a single target with untouched fields still asks.
  return !(fields == m_startFields) || !targets.isEmpty();
}

void TWizard::closeEvent(QCloseEvent* event) {
  // However the window is left (Abbrechen, Escape, the window's close box),
  // work the finish has not written asks first; "Nein" keeps the window.
  if (!m_settingsStored && WorkWouldBeLost()) {
    // The question names what would be lost.
    QString lost;
    if (m_finished) {
      lost = QStringLiteral(
          "Ihre Änderungen seit dem Fertigstellen gehen verloren; sie wurden nicht in Ihre Seiten "
          "eingebaut.");
    } else {
      const bool entries = !(Fields() == m_startFields);
      const bool targets = !Targets().isEmpty();
      lost = entries && targets ? QStringLiteral("Ihre Eingaben und die gewählten Zieldateien gehen verloren")
             : entries          ? QStringLiteral("Ihre Eingaben gehen verloren")
                                : QStringLiteral("Die gewählten Zieldateien gehen verloren");
      lost += QStringLiteral("; es wurden noch keine Meta-Tags in Ihre Seiten eingebaut.");
    }
    // No is the default; any answer other than Yes ignores the close.
    if (MessageDlg(QStringLiteral("Möchten Sie den Tagsmith beenden?\r\n\r\n") + lost, MsgType::Confirmation,
                   MsgButton::Yes | MsgButton::No, MsgButton::No) != ModalResult::Yes) {
      event->ignore();
      return;
    }
  }
  // The request, the timer and the gauge stop only once the close is confirmed.
  if (!HttpCli->isReady()) HttpCli->abort();
  Wait->Stop();
  Gauge->SetActive(false);
  // Written once, in every start mode; a failure raises no message.
  if (!m_settingsStored) StoreSettings();
  // Set even when writing fails, so later close events neither write again nor ask.
  m_settingsStored = true;
  QWidget::closeEvent(event);
}

}  // namespace Tagsmith
