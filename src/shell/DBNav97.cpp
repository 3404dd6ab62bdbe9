/*
 * Builds a row of ten record buttons, lays them out and runs the table cursor of a data source
 * through them. The navigator creates the buttons in TNavigateBtn order, sizes them in
 * layoutButtons, or hands them to a tool bar whose actions then own their visibility.
 * TNavDataLink97 watches the data source, compares its active and editing state with the last
 * values it saw, and calls ActiveChanged, EditingChanged or DataChanged, which set each button's
 * enabled state from the cursor and the enabled mask. A click, key or held repeat button ends in
 * BtnClick, which calls the matching cursor method and then refreshes the edge buttons.
 */
#include "DBNav97.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QToolBar>

#include "DialogService.h"
#include "MainResources.h"
#include "TdbTable.h"

namespace {

// Indexed like TNavigateBtn; ResourceName lowercases these names into image names.
const char* const kButtonNames[10] = {"FIRST",  "PRIOR", "NEXT", "LAST",   "INSERT",
                                      "DELETE", "EDIT",  "POST", "CANCEL", "REFRESH"};

// The class library's texts of the ten buttons.
const char* const kDefaultTexts[10] = {"Erster Datensatz",     "Vorheriger Datensatz", "Nächster Datensatz",
                                       "Letzter Datensatz",    "Datensatz einfügen",   "Datensatz löschen",
                                       "Datensatz bearbeiten", "Übernehmen",           "Bearbeiten abbrechen",
                                       "Daten aktualisieren"};

// Tests bit index of the set; for example, kAllNavButtons (0x3FF) holds indices 0 to 9 and nothing
// above.
bool inSet(TNavButtonSet set, int index) {
  return (set >> index) & 1u;
}

}  // namespace

// ---------------------------------------------------------------- button

TNavButton97::TNavButton97(TDBNavigator97* navigator, int index)
    : QToolButton(navigator), m_navigator(navigator), m_index(index) {
  // This name also feeds the tool-bar action's name in placeOnToolbar.
  setObjectName(QStringLiteral("NavButton%1").arg(index));
  setAutoRaise(true);
  // Keyboard focus stays with the navigator, which draws the focus frame on its current button
  // itself.
  setFocusPolicy(Qt::NoFocus);
}

TNavButton97::~TNavButton97() = default;

// The base press runs first so the button shows as down. The press then makes this the current
// button. For the prior and next buttons, the step below is the only single step, because
// makeButtons does not connect their clicked signal.
void TNavButton97::mousePressEvent(QMouseEvent* event) {
  QToolButton::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !isEnabled()) return;
  m_navigator->BtnMouseDown(m_index);
  if (!m_repeat) return;
  // A held repeat button steps at once, then after a pause again and again.
  if (!m_repeatTimer) {
    m_repeatTimer = new QTimer(this);
    connect(m_repeatTimer, &QTimer::timeout, this, &TNavButton97::timerExpired);
  }
  // The first pause is 400 ms; timerExpired shortens the interval to 100 ms for every following
  // step.
  m_repeatTimer->start(kInitRepeatPause);
  m_navigator->BtnClick(m_index);
}

void TNavButton97::mouseReleaseEvent(QMouseEvent* event) {
  if (m_repeatTimer) m_repeatTimer->stop();
  QToolButton::mouseReleaseEvent(event);
}

// The timer keeps running until the mouse release stops it. A tick while the button is up or
// disabled does nothing. If a step throws, repeating stops before the error passes on.
void TNavButton97::timerExpired() {
  m_repeatTimer->setInterval(kRepeatPause);
  if (!isDown() || !isEnabled()) return;
  try {
    m_navigator->BtnClick(m_index);
  } catch (...) {
    m_repeatTimer->stop();
    throw;
  }
}

// The focus frame is inset 3 px and moves 1 px with a pressed button, and it is drawn only while
// the navigator holds the focus.
void TNavButton97::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  if (m_navigator->CurrentButton() != m_index || !m_navigator->navigatorHasFocus()) return;
  QPainter p(this);
  QStyleOptionFocusRect opt;
  opt.initFrom(this);
  QRect r = rect().adjusted(3, 3, -3, -3);
  if (isDown()) r.translate(1, 1);
  opt.rect = r;
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
}

// ---------------------------------------------------------------- data link

TNavDataLink97::TNavDataLink97(TDBNavigator97* navigator) : QObject(navigator), m_navigator(navigator) {}

// The old connections are dropped first, so a replaced source stops notifying. The remembered
// state is taken from the new source, so its first notice is compared against it. A null source
// leaves both flags false and nothing connected.
void TNavDataLink97::setDataSource(TdbDataSource* source) {
  disconnect(m_data);
  disconnect(m_state);
  disconnect(m_gone);
  m_source = source;
  m_wasActive = active();
  m_wasEditing = editing();
  if (!source) return;
  // A data notice that changes the active state is handled as a state change, so the buttons are
  // enabled or disabled as a whole.
  m_data = connect(source, &TdbDataSource::dataChange, this, [this] {
    if (!m_navigator) return;
    // A cursor that opened or closed raises no state notice of its own here.
    if (active() != m_wasActive) {
      sourceStateChange();
      return;
    }
    m_navigator->DataChanged();
  });
  m_state = connect(source, &TdbDataSource::stateChange, this, &TNavDataLink97::sourceStateChange);
  // When the source is destroyed, the link forgets it and the navigator disables every button
  // through ActiveChanged.
  m_gone = connect(source, &QObject::destroyed, this, [this] {
    m_source = nullptr;
    m_wasActive = m_wasEditing = false;
    if (m_navigator) m_navigator->ActiveChanged();
  });
}

// A change of activity takes precedence and ends the handling. Otherwise an editing change runs
// before the data update; for example, an active cursor entering Edit calls EditingChanged and
// then DataChanged.
void TNavDataLink97::sourceStateChange() {
  if (!m_navigator) return;
  const bool nowActive = active();
  const bool nowEditing = editing();
  if (nowActive != m_wasActive) {
    m_wasActive = nowActive;
    m_wasEditing = nowEditing;
    m_navigator->ActiveChanged();
    return;
  }
  if (nowEditing != m_wasEditing) {
    m_wasEditing = nowEditing;
    m_navigator->EditingChanged();
  }
  m_navigator->DataChanged();
}

TdbTable* TNavDataLink97::dataSet() const {
  return m_source ? m_source->dataSet() : nullptr;
}

// A disabled data source counts as inactive even when its table is open.
bool TNavDataLink97::active() const {
  TdbTable* t = dataSet();
  return m_source && m_source->enabled() && t && t->active();
}

bool TNavDataLink97::editing() const {
  TdbTable* t = dataSet();
  return t && (t->state() == TdbState::Edit || t->state() == TdbState::Insert);
}

// ---------------------------------------------------------------- navigator

TDBNavigator97::TDBNavigator97(QWidget* parent) : QWidget(parent) {
  // The data link must exist before makeButtons and ActiveChanged use it; with no source yet,
  // ActiveChanged disables every button.
  InitMainWindowResources();
  setObjectName(QStringLiteral("DBNavigator"));
  m_dataLink = new TNavDataLink97(this);
  setAttribute(Qt::WA_OpaquePaintEvent, m_opaque);
  makeButtons();
  SetBounds(0, 0, 450, 55);
  ActiveChanged();
}

// The buttons are deleted here because, once on a tool bar, their parent is the bar and not the
// navigator.
TDBNavigator97::~TDBNavigator97() {
  // The buttons may sit on a tool bar that outlives the navigator.
  for (auto*& b : m_buttons) {
    delete b;
    b = nullptr;
  }
}

// An index outside 0..9 gives an empty text.
QString TDBNavigator97::DefaultText(int index) {
  return index >= 0 && index < 10 ? QString::fromUtf8(kDefaultTexts[index]) : QString();
}

// For example, index 0 gives "dbn_first97". The index is not checked and must be 0..9.
QString TDBNavigator97::ResourceName(int index) {
  return QStringLiteral("dbn_%1").arg(QString::fromLatin1(kButtonNames[index]).toLower()) +
         QStringLiteral("97");
}

void TDBNavigator97::makeButtons() {
  // Each button starts 20 px wide at x = 20 * i until layoutButtons places it.
  for (int i = 0; i < 10; ++i) {
    auto* b = new TNavButton97(this, i);
    m_buttons[i] = b;
    b->setGeometry(kMinBtnWidth * i, 0, kMinBtnWidth, kMinBtnHeight);
    m_glyphs[i] = MainPicture(ResourceName(i) + QStringLiteral(".png"));
    applyGlyph(i);
    b->setEnabled(true);
    b->setVisible(inSet(m_visible, i));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    if (i != static_cast<int>(TNavigateBtn::nbPrior) && i != static_cast<int>(TNavigateBtn::nbNext))
      connect(b, &QToolButton::clicked, this, [this, i] { BtnClick(i); });
  }
  applyHints();
  applyCaptions();
  m_buttons[static_cast<int>(TNavigateBtn::nbPrior)]->setRepeats(true);
  m_buttons[static_cast<int>(TNavigateBtn::nbNext)]->setRepeats(true);
}

// A glyph strip is split into square parts only when its width is an exact multiple of its height
// below 6. For example, 36x18 gives two 18 px parts, and the second becomes the disabled image. A
// 100x18 or 108x18 strip is used whole. A null glyph leaves the button without an icon.
void TDBNavigator97::applyGlyph(int index) {
  const QPixmap& g = m_glyphs[index];
  QIcon icon;
  if (!g.isNull() && g.height() > 0) {
    int count = 1;
    if (g.width() % g.height() == 0 && g.width() / g.height() < 6) count = g.width() / g.height();
    const int w = g.width() / count;
    icon.addPixmap(g.copy(0, 0, w, g.height()), QIcon::Normal);
    if (count > 1) icon.addPixmap(g.copy(w, 0, w, g.height()), QIcon::Disabled);
    m_buttons[index]->setIconSize(QSize(w, g.height()));
  }
  m_buttons[index]->setIcon(icon);
}

void TDBNavigator97::setGlyph(TNavigateBtn button, const QPixmap& glyph) {
  m_glyphs[static_cast<int>(button)] = glyph;
  applyGlyph(static_cast<int>(button));
  update();
}

// The width is at least 20 px per visible button. When not aligned, it is cut down to a multiple
// of the button width. Spare pixels go one each to buttons chosen by a running counter. Example:
// width 105 with 4 buttons aligned gives a button width of 26, 1 spare pixel and a counter of 2;
// the widths come out 26, 26, 27, 26.
QList<int> TDBNavigator97::LayoutWidths(int width, int visibleCount, bool aligned, int* navigatorWidth) {
  const int n = qMax(1, visibleCount);
  int w = qMax(width, n * kMinBtnWidth);
  const int buttonWidth = w / n;
  if (!aligned) w = n * buttonWidth;
  const int spare = w - n * buttonWidth;
  QList<int> widths;
  int counter = n / 2;
  for (int i = 0; i < visibleCount; ++i) {
    int extra = 0;
    const int temp = counter - spare;
    if (spare > 0 && temp < 0) {
      extra = 1;
      counter = n + temp;
    } else if (spare > 0) {
      counter = temp;
    }
    widths << buttonWidth + extra;
  }
  if (navigatorWidth) *navigatorWidth = w;
  return widths;
}

void TDBNavigator97::layoutButtons() {
  // The flag stops the resize at the end, which calls resizeEvent and so this method again, from
  // re-entering. The null test covers calls made before the buttons exist.
  if (m_layingOut || !m_buttons[0]) return;
  m_layingOut = true;
  int visibleCount = 0;
  for (int i = 0; i < 10; ++i)
    if (inSet(m_visible, i)) ++visibleCount;
  int w = 0;
  const QList<int> widths = LayoutWidths(width(), visibleCount, m_aligned, &w);
  const int h = qMax(height(), kMinBtnHeight);
  // With no visible button the widths are empty, and the whole navigator width stands in.
  m_buttonWidth = widths.isEmpty() ? w : widths.first();
  const QPoint origin = m_toolbar ? QPoint() : QPoint(0, 0);
  int x = origin.x();
  int k = 0;
  for (int i = 0; i < 10; ++i) {
    TNavButton97* b = m_buttons[i];
    if (inSet(m_visible, i)) {
      const int bw = widths.value(k++, m_buttonWidth);
      // On a tool bar the bar's layout places the buttons, so only their size is fixed.
      if (m_toolbar) {
        b->setFixedSize(bw, h);
      } else {
        b->setMinimumSize(0, 0);
        b->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        b->setGeometry(x, origin.y(), bw, h);
      }
      x += bw;
    } else if (!m_toolbar) {
      // Hidden buttons wait just right of the navigator.
      b->setGeometry(w + 1, origin.y(), b->width(), h);
    }
  }
  // The navigator takes the laid-out width, for example shrinking from 105 to 104 px when not
  // aligned.
  if (w != width() || h != height()) resize(w, h);
  m_layingOut = false;
}

void TDBNavigator97::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutButtons();
}

void TDBNavigator97::SetBounds(int x, int y, int w, int h) {
  setGeometry(x, y, w, h);
  layoutButtons();
}

void TDBNavigator97::setAligned(bool on) {
  m_aligned = on;
  layoutButtons();
}

void TDBNavigator97::placeOnToolbar(QToolBar* toolbar) {
  m_toolbar = toolbar;
  // The second hide, after reparenting, keeps the navigator hidden when the bar itself is shown.
  hide();
  setParent(toolbar);
  hide();
  for (int i = 0; i < 10; ++i) {
    m_actions[i] = toolbar->addWidget(m_buttons[i]);
    m_actions[i]->setObjectName(m_buttons[i]->objectName() + QStringLiteral("Action"));
    m_actions[i]->setVisible(inSet(m_visible, i));
  }
  layoutButtons();
}

// On a tool bar, a button's visibility must go through its action.
void TDBNavigator97::setButtonVisible(int index, bool on) {
  if (m_actions[index])
    m_actions[index]->setVisible(on);
  else
    m_buttons[index]->setVisible(on);
}

void TDBNavigator97::setVisibleButtons(TNavButtonSet set) {
  // Bits above index 9 are dropped.
  m_visible = set & kAllNavButtons;
  for (int i = 0; i < 10; ++i) setButtonVisible(i, inSet(m_visible, i));
  layoutButtons();
  update();
}

void TDBNavigator97::setEnabledButtons(TNavButtonSet set) {
  // Buttons are set directly from the mask here; the next data-link notice combines the mask with
  // the cursor state again.
  m_enabledSet = set & kAllNavButtons;
  for (int i = 0; i < 10; ++i) m_buttons[i]->setEnabled(inSet(m_enabledSet, i));
  update();
}

void TDBNavigator97::setOpaque(bool on) {
  m_opaque = on;
  setAttribute(Qt::WA_OpaquePaintEvent, on);
  for (auto* b : m_buttons) b->setAutoFillBackground(on);
}

void TDBNavigator97::setDisplayMode(TButtonDisplayMode mode) {
  m_displayMode = mode;
  const Qt::ToolButtonStyle style = mode == TButtonDisplayMode::dmGlyphOnly  ? Qt::ToolButtonIconOnly
                                    : mode == TButtonDisplayMode::dmTextOnly ? Qt::ToolButtonTextOnly
                                                                             : Qt::ToolButtonTextUnderIcon;
  for (auto* b : m_buttons) b->setToolButtonStyle(style);
}

void TDBNavigator97::setHints(const QStringList& hints) {
  m_hints = hints;
  applyHints();
}

void TDBNavigator97::setCaptions(const QStringList& captions) {
  m_captions = captions;
  applyCaptions();
}

void TDBNavigator97::setShowHint(bool on) {
  m_showHint = on;
  applyHints();
}

// An empty or missing entry falls back to the default text. The "Hint" property keeps the text
// even when tooltips are off.
void TDBNavigator97::applyHints() {
  for (int i = 0; i < 10; ++i) {
    QString text = DefaultText(i);
    if (i < m_hints.size() && !m_hints[i].isEmpty()) text = m_hints[i];
    m_buttons[i]->setToolTip(m_showHint ? text : QString());
    m_buttons[i]->setProperty("Hint", text);
  }
}

void TDBNavigator97::applyCaptions() {
  for (int i = 0; i < 10; ++i) {
    QString text = DefaultText(i);
    if (i < m_captions.size() && !m_captions[i].isEmpty()) text = m_captions[i];
    m_buttons[i]->setText(text);
  }
}

void TDBNavigator97::setDataSource(TdbDataSource* source) {
  m_dataLink->setDataSource(source);
  ActiveChanged();
}

TdbDataSource* TDBNavigator97::DataSource() const {
  return m_dataLink->dataSource();
}

void TDBNavigator97::setButtonEnabled(int index, bool on) {
  // A button is enabled only when both the cursor state and the enabled mask allow it.
  m_buttons[index]->setEnabled(on && inSet(m_enabledSet, index));
}

void TDBNavigator97::DataChanged() {
  TdbTable* t = m_dataLink->dataSet();
  // First and prior go off at the beginning of the cursor, and next and last at its end. Delete
  // needs a non-empty table.
  const bool up = isEnabled() && m_dataLink->active() && t && !t->bof();
  const bool down = isEnabled() && m_dataLink->active() && t && !t->eof();
  setButtonEnabled(0, up);
  setButtonEnabled(1, up);
  setButtonEnabled(2, down);
  setButtonEnabled(3, down);
  const bool canModify = isEnabled() && m_dataLink->active();
  setButtonEnabled(5, canModify && t && !t->isEmpty());
}

void TDBNavigator97::EditingChanged() {
  // Insert needs only an active cursor. Edit is off while editing, and post and cancel are on only
  // then.
  const bool canModify = isEnabled() && m_dataLink->active();
  const bool editing = m_dataLink->editing();
  setButtonEnabled(4, canModify);
  setButtonEnabled(6, canModify && !editing);
  setButtonEnabled(7, canModify && editing);
  setButtonEnabled(8, canModify && editing);
  // The table layer has no query cursors: refresh is always possible.
  setButtonEnabled(9, true);
}

void TDBNavigator97::ActiveChanged() {
  // A disabled navigator or an inactive source turns every button off, whatever the mask says.
  if (isEnabled() && m_dataLink->active()) {
    DataChanged();
    EditingChanged();
  } else {
    for (auto* b : m_buttons) b->setEnabled(false);
  }
}

void TDBNavigator97::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Enabling or disabling the navigator recomputes every button.
  if (event->type() == QEvent::EnabledChange) ActiveChanged();
}

void TDBNavigator97::BtnClick(int index) {
  TdbTable* t = m_dataLink->dataSet();
  // Without an active cursor a click does nothing.
  if (!t || !m_dataLink->active()) return;
  switch (static_cast<TNavigateBtn>(index)) {
    case TNavigateBtn::nbFirst:
      t->first();
      break;
    case TNavigateBtn::nbPrior:
      t->prior();
      break;
    case TNavigateBtn::nbNext:
      t->next();
      break;
    case TNavigateBtn::nbLast:
      t->last();
      break;
    case TNavigateBtn::nbInsert:
      t->insert();
      break;
    case TNavigateBtn::nbDelete:
      // Cancelling the confirmation returns before the delete and before the refresh below.
      if (m_confirmDelete && MessageDlg(QStringLiteral("Datensatz löschen?"), MsgType::Confirmation,
                                        MsgButton::OK | MsgButton::Cancel) == ModalResult::Cancel)
        return;
      t->deleteRecord();
      break;
    case TNavigateBtn::nbEdit:
      t->edit();
      break;
    case TNavigateBtn::nbPost:
      t->post();
      break;
    case TNavigateBtn::nbCancel:
      t->cancel();
      break;
    case TNavigateBtn::nbRefresh:
      t->refresh();
      break;
  }
  // The cursor raises its notices itself; a move that changes nothing (a
  // step at an edge) still updates the edge buttons.
  DataChanged();
}

void TDBNavigator97::BtnMouseDown(int index) {
  const int old = m_focusedButton;
  m_focusedButton = index;
  // The navigator takes the focus only when its policy includes tab focus. The old and new buttons
  // repaint so the focus frame moves between them.
  if (focusPolicy() & Qt::TabFocus) {
    if (!navigatorHasFocus() && isVisible()) setFocus(Qt::MouseFocusReason);
  }
  if (navigatorHasFocus() && old != index) {
    m_buttons[old]->update();
    m_buttons[index]->update();
  }
}

bool TDBNavigator97::navigatorHasFocus() const {
  if (hasFocus()) return true;
  // On a tool bar the buttons' parent holds the focus.
  return m_toolbar && m_toolbar->hasFocus();
}

void TDBNavigator97::keyPressEvent(QKeyEvent* event) {
  const int old = m_focusedButton;
  switch (event->key()) {
    // Arrow keys skip hidden buttons and stay put at either end. Space acts on the current button
    // only when it is enabled. Other keys go to the base class.
    case Qt::Key_Right: {
      int i = old + 1;
      while (i < 10 && !inSet(m_visible, i)) ++i;
      if (i < 10) m_focusedButton = i;
      break;
    }
    case Qt::Key_Left: {
      int i = old - 1;
      while (i >= 0 && !inSet(m_visible, i)) --i;
      if (i >= 0) m_focusedButton = i;
      break;
    }
    case Qt::Key_Space:
      if (m_buttons[old]->isEnabled()) BtnClick(old);
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  if (old != m_focusedButton) {
    m_buttons[old]->update();
    m_buttons[m_focusedButton]->update();
  }
}

void TDBNavigator97::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Repainting the current button shows or removes its focus frame.
  m_buttons[m_focusedButton]->update();
}

void TDBNavigator97::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  m_buttons[m_focusedButton]->update();
}
