#pragma once

// DBNav97: the record navigator of the main window's tool bar, a row of
// buttons (first, prior, next, last, insert, delete, edit, post, cancel,
// refresh) that moves through and edits the rows of a table cursor.

#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include "TdbTable.h"

class QAction;
class QTimer;
class TDBNavigator97;

// The ten record commands of the navigator, in button order.
enum class TNavigateBtn {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel,
  nbRefresh
};

// A set of navigator buttons: bit k for the button of index k.
using TNavButtonSet = unsigned;
constexpr TNavButtonSet navBit(TNavigateBtn b) {
  return 1u << static_cast<int>(b);
}
constexpr TNavButtonSet kAllNavButtons = 0x3FF;

// How every button shows itself.
enum class TButtonDisplayMode { dmBoth, dmGlyphOnly, dmTextOnly };

// One button of the navigator: a tool-bar button that knows its index. The
// prior and next buttons repeat their step while they are held down.
class TNavButton97 : public QToolButton {
  Q_OBJECT
 public:
  TNavButton97(TDBNavigator97* navigator, int index);
  ~TNavButton97() override;

  int Index() const { return m_index; }
  bool repeats() const { return m_repeat; }
  void setRepeats(bool on) { m_repeat = on; }

  // The pauses of a held repeat button.
  static constexpr int kInitRepeatPause = 400;
  static constexpr int kRepeatPause = 100;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void timerExpired();

  TDBNavigator97* m_navigator;
  int m_index;
  bool m_repeat = false;
  QTimer* m_repeatTimer = nullptr;  // made on first use
};

// The link between the navigator and a data source: forwards the data
// source's changes to the navigator while both exist.
class TNavDataLink97 : public QObject {
  Q_OBJECT
 public:
  explicit TNavDataLink97(TDBNavigator97* navigator);

  void setDataSource(TdbDataSource* source);
  TdbDataSource* dataSource() const { return m_source; }
  TdbTable* dataSet() const;
  bool active() const;
  bool editing() const;

 private:
  void sourceStateChange();

  QPointer<TDBNavigator97> m_navigator;
  QPointer<TdbDataSource> m_source;
  QMetaObject::Connection m_data, m_state, m_gone;
  bool m_wasActive = false;
  bool m_wasEditing = false;
};

// A data navigator made of tool-bar buttons: the ten record commands on a
// data source, each enabled by the state of the cursor. Placed on a tool bar
// it moves its buttons onto that bar and stays invisible itself.
class TDBNavigator97 : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QStringList hints READ Hints WRITE setHints)
  Q_PROPERTY(QStringList captions READ Captions WRITE setCaptions)
  Q_PROPERTY(bool ShowHint READ ShowHint WRITE setShowHint)
  Q_PROPERTY(int Tag READ tag WRITE setTag)

 public:
  explicit TDBNavigator97(QWidget* parent = nullptr);
  ~TDBNavigator97() override;

  // Default texts (hint and caption) and resource names, by button index.
  static QString DefaultText(int index);
  static QString ResourceName(int index);  // "dbn_first97"
  static constexpr int kMinBtnWidth = 20;
  static constexpr int kMinBtnHeight = 18;

  // The widths of the visible buttons for a navigator of the given width:
  // the layout's width rule and its spreading of spare pixels over the
  // buttons when the navigator is aligned.
  static QList<int> LayoutWidths(int width, int visibleCount, bool aligned, int* navigatorWidth);

  void setDataSource(TdbDataSource* source);
  TdbDataSource* DataSource() const;

  TNavButtonSet VisibleButtons() const { return m_visible; }
  void setVisibleButtons(TNavButtonSet set);
  TNavButtonSet EnabledButtons() const { return m_enabledSet; }
  void setEnabledButtons(TNavButtonSet set);
  bool Opaque() const { return m_opaque; }
  void setOpaque(bool on);
  bool WordWrap() const { return m_wordWrap; }
  void setWordWrap(bool on) { m_wordWrap = on; }
  TButtonDisplayMode DisplayMode() const { return m_displayMode; }
  void setDisplayMode(TButtonDisplayMode mode);
  const QStringList& Hints() const { return m_hints; }
  void setHints(const QStringList& hints);
  const QStringList& Captions() const { return m_captions; }
  void setCaptions(const QStringList& captions);
  bool ShowHint() const { return m_showHint; }
  void setShowHint(bool on);
  bool ConfirmDelete() const { return m_confirmDelete; }
  void setConfirmDelete(bool on) { m_confirmDelete = on; }
  // Aligned navigators spread spare pixels over their buttons.
  bool Aligned() const { return m_aligned; }
  void setAligned(bool on);
  // The glyph of one button: one or more glyphs side by side (the second
  // one shows the disabled button).
  void setGlyph(TNavigateBtn button, const QPixmap& glyph);
  int tag() const { return m_tag; }
  void setTag(int tag) { m_tag = tag; }

  TNavButton97* Button(TNavigateBtn button) const { return m_buttons[static_cast<int>(button)]; }
  int CurrentButton() const { return m_focusedButton; }

  // Places the navigator and lays its buttons out at once (also while hidden).
  void SetBounds(int x, int y, int w, int h);

  // Moves the buttons onto a tool bar at the navigator's place; the
  // navigator itself stays hidden from then on.
  void placeOnToolbar(QToolBar* toolbar);
  QToolBar* toolbar() const { return m_toolbar; }

  // Acts on a button as its click does.
  void BtnClick(int index);

  // The data link's notices.
  void DataChanged();
  void EditingChanged();
  void ActiveChanged();

  // A button was pressed: it becomes the current one.
  void BtnMouseDown(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class TNavButton97;
  void makeButtons();
  void layoutButtons();
  void applyHints();
  void applyCaptions();
  void applyGlyph(int index);
  void setButtonEnabled(int index, bool on);
  void setButtonVisible(int index, bool on);
  bool navigatorHasFocus() const;

  TNavButton97* m_buttons[10] = {};
  QAction* m_actions[10] = {};  // the buttons' places on the tool bar
  QPixmap m_glyphs[10];
  TNavDataLink97* m_dataLink;
  TNavButtonSet m_visible = kAllNavButtons;
  TNavButtonSet m_enabledSet = kAllNavButtons;
  bool m_opaque = true;
  bool m_wordWrap = true;
  bool m_showHint = false;
  bool m_confirmDelete = true;
  bool m_aligned = false;
  bool m_layingOut = false;
  TButtonDisplayMode m_displayMode = TButtonDisplayMode::dmBoth;
  QStringList m_hints;
  QStringList m_captions;
  int m_buttonWidth = 0;
  int m_focusedButton = 0;
  int m_tag = 0;
  QPointer<QToolBar> m_toolbar;
};
