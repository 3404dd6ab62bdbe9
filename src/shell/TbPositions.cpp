#include "TbPositions.h"

#include <QHash>
#include <QLayout>
#include <QMainWindow>
#include <QRect>
#include <QToolBar>
#include <algorithm>
#include <climits>

#include "IniFile.h"

namespace TbPositions {

namespace {

// Whether the tool bar lies in the window's layout (docked or floating).
bool managed(QMainWindow* window, QToolBar* bar) {
  return bar && bar->parentWidget() == window && window->toolBarArea(bar) != Qt::NoToolBarArea;
}

// The line of the list that holds the tool bar; -1 when none does.
int lineOf(const Lines& lines, QToolBar* bar) {
  for (int l = 0; l < lines.size(); ++l)
    if (lines[l].contains(bar)) return l;
  return -1;
}

// Where a floating tool bar stands, as the settings keep it.
QRect floatRectOf(QToolBar* bar) {
  if (bar->isFloating()) return bar->geometry();
  return bar->property("nuvaFloatRect").toRect();
}

}  // namespace

QString DockName() {
  return QStringLiteral("Dock");
}

Lines readLines(QMainWindow* window, Qt::ToolBarArea area) {
  Lines lines;
  QList<QToolBar*> seen;
  // The window's layout hands out its tool bars line by line, in their
  // order; a tool bar that starts a further line carries a break.
  if (QLayout* layout = window->layout()) {
    for (int i = 0; QLayoutItem* item = layout->itemAt(i); ++i) {
      auto* bar = qobject_cast<QToolBar*>(item->widget());
      if (!managed(window, bar) || seen.contains(bar) || window->toolBarArea(bar) != area) continue;
      seen << bar;
      if (lines.isEmpty() || window->toolBarBreak(bar)) lines.append(QList<QToolBar*>());
      lines.last() << bar;
    }
  }
  // Any the layout did not name stand at the end.
  for (QToolBar* bar : window->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!managed(window, bar) || seen.contains(bar) || window->toolBarArea(bar) != area) continue;
    if (lines.isEmpty()) lines.append(QList<QToolBar*>());
    lines.last() << bar;
  }
  return lines;
}

void setFloating(QToolBar* bar, bool floating, const QRect& rect) {
  const bool shown = !bar->isHidden();
  if (bar->isFloating() != floating) {
    if (shown) bar->hide();
    // A floating tool bar is a frameless tool window of its own. Its place in
    // the dock's line stays while it floats, so that it docks there again.
    bar->setWindowFlags(floating ? Qt::Tool | Qt::FramelessWindowHint : Qt::Widget);
  }
  if (floating && rect.isValid()) {
    bar->setGeometry(rect);
    bar->setProperty("nuvaFloatRect", rect);
  }
  if (shown) bar->show();
  if (QWidget* host = bar->parentWidget())
    if (host->layout()) host->layout()->invalidate();
}

void writeLines(QMainWindow* window, const Lines& lines, Qt::ToolBarArea area) {
  QList<QPair<QToolBar*, QRect>> floating;
  for (const QList<QToolBar*>& line : lines)
    for (QToolBar* bar : line)
      if (bar->isFloating()) floating << qMakePair(bar, bar->geometry());
  // A fresh line after whatever stays; the lines the listed tool bars leave
  // empty go away by themselves.
  for (const QList<QToolBar*>& line : lines) {
    if (line.isEmpty()) continue;
    window->addToolBarBreak(area);
    for (QToolBar* bar : line) window->addToolBar(area, bar);
  }
  for (const auto& [bar, rect] : floating) setFloating(bar, true, rect);
}

void moveToLineStart(QMainWindow* window, const QList<QToolBar*>& bars) {
  if (bars.isEmpty() || !managed(window, bars.first())) return;
  const Qt::ToolBarArea area = window->toolBarArea(bars.first());
  const Lines lines = readLines(window, area);
  const int l = lineOf(lines, bars.first());
  if (l < 0) return;
  QList<QToolBar*> wanted;
  for (QToolBar* bar : bars)
    if (managed(window, bar) && !bar->isFloating() && !wanted.contains(bar)) wanted << bar;
  // Already in front, in this order (floating ones take no room)?
  QList<QToolBar*> docked;
  for (QToolBar* bar : lines[l])
    if (!bar->isFloating()) docked << bar;
  if (docked.mid(0, wanted.size()) == wanted) return;
  // Each goes in front of the line, the last one first.
  QToolBar* front = lines[l].first();
  for (int i = wanted.size() - 1; i >= 0; --i) {
    if (wanted[i] == front) continue;
    window->insertToolBar(front, wanted[i]);
    front = wanted[i];
  }
}

void moveToLineEnd(QMainWindow* window, QToolBar* bar) {
  if (!managed(window, bar) || bar->isFloating()) return;
  const Lines lines = readLines(window, window->toolBarArea(bar));
  const int l = lineOf(lines, bar);
  if (l < 0) return;
  // The docked ones after it go before it, in their order.
  for (QToolBar* after : lines[l].mid(lines[l].indexOf(bar) + 1))
    if (!after->isFloating()) window->insertToolBar(bar, after);
}

void SaveToolbarPositions(QMainWindow* window, const QList<QToolBar*>& bars, const QString& iniFile,
                          const QString& prefix) {
  const Lines lines = readLines(window);
  // Lines start where the leftmost docked, shown tool bar stands.
  int lineStart = INT_MAX;
  for (const QList<QToolBar*>& line : lines)
    for (QToolBar* bar : line)
      if (!bar->isFloating() && !bar->isHidden()) lineStart = qMin(lineStart, bar->x());
  if (lineStart == INT_MAX) lineStart = 0;

  // Rows count the lines that hold a docked tool bar. A shown tool bar's
  // position is where it stands; a hidden one takes no room and stands
  // right after the one before it. Positions grow along a line, so that
  // loading them gives the same order.
  QHash<QToolBar*, int> rowOf;
  QHash<QToolBar*, int> posOf;
  int row = 0;
  for (const QList<QToolBar*>& line : lines) {
    bool docked = false;
    int prevPos = -1;
    int prevEnd = 0;
    for (QToolBar* bar : line) {
      rowOf[bar] = row;
      if (bar->isFloating()) {
        posOf[bar] = prevPos + 1;
        continue;
      }
      docked = true;
      int pos = prevEnd;
      int end = pos;
      if (!bar->isHidden()) {
        pos = bar->x() - lineStart;
        end = bar->geometry().right() + 1 - lineStart;
        // A tool bar kept at the right end stands where its buttons begin.
        if (bar->property("nuvaRightEnd").toBool()) pos = qMax(pos, end - bar->sizeHint().width());
      }
      pos = qMax(pos, prevPos + 1);
      posOf[bar] = pos;
      prevPos = pos;
      prevEnd = qMax(end, pos);
    }
    if (docked) ++row;
  }

  IniFile ini(iniFile);
  ini.beginUpdate();  // every bar's keys, written to disk once
  for (QToolBar* bar : bars) {
    const QString section = prefix + bar->objectName();
    const bool floating = bar->isFloating();
    ini.writeInteger(section, QStringLiteral("Rev"), 3);
    ini.writeInteger(section, QStringLiteral("Visible"), bar->isHidden() ? 0 : 1);
    ini.writeString(section, QStringLiteral("DockedTo"), floating ? QStringLiteral("+") : DockName());
    ini.writeString(section, QStringLiteral("LastDock"), DockName());
    ini.writeInteger(section, QStringLiteral("DockRow"), rowOf.value(bar, 0));
    ini.writeInteger(section, QStringLiteral("DockPos"), qMax(0, posOf.value(bar, 0)));
    const QRect floatRect = floatRectOf(bar);
    ini.writeInteger(section, QStringLiteral("FloatLeft"), floatRect.x());
    ini.writeInteger(section, QStringLiteral("FloatTop"), floatRect.y());
    ini.writeInteger(section, QStringLiteral("FloatRightX"), floatRect.isValid() ? floatRect.width() : 0);
  }
  ini.endUpdate();
}

void LoadToolbarPositions(QMainWindow* window, const QList<QToolBar*>& bars, const QString& iniFile,
                          const QString& prefix) {
  Lines lines = readLines(window);
  // Where each tool bar stands now, one after the other: the order for the
  // tool bars the settings do not place.
  QHash<QToolBar*, int> key;
  for (const QList<QToolBar*>& line : lines) {
    int x = 0;
    for (QToolBar* bar : line) {
      key[bar] = x;
      if (!bar->isFloating()) x += bar->sizeHint().width();
    }
  }

  IniFile ini(iniFile);
  struct Placed {
    QToolBar* bar;
    int row;
  };
  QList<Placed> placed;
  QList<QPair<QToolBar*, QRect>> floating;
  QList<QPair<QToolBar*, bool>> visible;
  for (QToolBar* bar : bars) {
    const QString section = prefix + bar->objectName();
    const int rev = ini.readInteger(section, QStringLiteral("Rev"), 0);
    if (rev != 2 && rev != 3) continue;
    if (lineOf(lines, bar) < 0) continue;
    visible << qMakePair(bar,
                         ini.readInteger(section, QStringLiteral("Visible"), bar->isHidden() ? 0 : 1) != 0);
    QRect floatRect = floatRectOf(bar);
    const int fl = ini.readInteger(section, QStringLiteral("FloatLeft"), floatRect.x());
    const int ft = ini.readInteger(section, QStringLiteral("FloatTop"), floatRect.y());
    const int fw = ini.readInteger(section, QStringLiteral("FloatRightX"), floatRect.width());
    const QSize own = bar->sizeHint();
    floatRect = QRect(fl, ft, fw > 0 ? fw : own.width(), own.height());
    bar->setProperty("nuvaFloatRect", floatRect);
    const QString dockedTo = ini.readString(section, QStringLiteral("DockedTo"), QString());
    if (dockedTo == QLatin1String("+")) {
      if (bar->isFloatable()) floating << qMakePair(bar, floatRect);
    } else if (dockedTo.compare(DockName(), Qt::CaseInsensitive) == 0) {
      // Into its row, at its position.
      const int row = qMax(0, ini.readInteger(section, QStringLiteral("DockRow"), 0));
      key[bar] = qMax(0, ini.readInteger(section, QStringLiteral("DockPos"), key.value(bar)));
      lines[lineOf(lines, bar)].removeAll(bar);
      placed << Placed{bar, row};
    }
    // Empty: it keeps its place; a name of no dock: ignored.
  }

  if (!placed.isEmpty()) {
    for (const Placed& p : placed) {
      while (lines.size() <= p.row) lines.append(QList<QToolBar*>());
      lines[p.row] << p.bar;
    }
    for (QList<QToolBar*>& line : lines)
      std::stable_sort(line.begin(), line.end(),
                       [&](QToolBar* a, QToolBar* b) { return key.value(a) < key.value(b); });
    writeLines(window, lines);
  }
  for (const auto& [bar, rect] : floating) setFloating(bar, true, rect);
  // A floating tool bar is a window of its own: it shows only once the main
  // window does (the page it belongs to shows it).
  const bool windowShown = window->window()->isVisible();
  for (const auto& [bar, on] : visible) bar->setVisible(on && (windowShown || !bar->isFloating()));
}

}  // namespace TbPositions
