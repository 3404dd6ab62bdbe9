#include "TbPositions.h"

#include <QDataStream>
#include <QIODevice>
#include <QMainWindow>
#include <QToolBar>
#include <algorithm>

#include "IniFile.h"

// Qt keeps a main window's layout in a versioned state that it reads back
// across versions (QMainWindow::saveState and restoreState). Its tool-bar
// part is a list of lines, each naming its tool bars with their shown flag,
// position, preferred size and, for a floating one, its rectangle. This unit
// reads that part and writes states of only that part, so that tool bars
// can be placed by row and position as the settings file keeps them.

namespace TbPositions {

namespace {

constexpr int kVersionMarker = 0xff;
constexpr uchar kToolBarStateMarker = 0xfe;
constexpr uchar kToolBarStateMarkerEx = 0xfc;
constexpr int kTopArea = 2;

// Qt packs a floating tool bar's rectangle into two numbers; a docked one
// has two zeros.
void packRect(quint32* g0, quint32* g1, const QRect& r, bool floating) {
  *g0 = *g1 = 0;
  if (!floating) return;
  *g0 = quint32(qMax(0, r.width())) & 0xffff;
  *g1 = quint32(qMax(0, r.height())) & 0xffff;
  *g0 <<= 16;
  *g1 <<= 16;
  *g0 |= quint32(qMax(0, r.x() + 0x7fff)) & 0xffff;
  *g1 |= quint32(qMax(0, r.y() + 0x7fff)) & 0xffff;
  *g0 <<= 1;
  *g0 |= 1;
}

QRect unpackRect(quint32 g0, quint32 g1, bool* floating) {
  *floating = g0 & 1;
  if (!*floating) return {};
  g0 >>= 1;
  const int x = int(g0 & 0xffff) - 0x7fff;
  const int y = int(g1 & 0xffff) - 0x7fff;
  g0 >>= 16;
  g1 >>= 16;
  return QRect(x, y, int(g0 & 0xffff), int(g1 & 0xffff));
}

// Parses the tool-bar part from its marker to the end of the state; false
// unless it takes exactly the rest.
bool parseToolbarPart(const QByteArray& data, qsizetype from, uchar marker, Layout& out) {
  QDataStream s(data.mid(from));
  s.setVersion(QDataStream::Qt_5_0);
  int lines = 0;
  s >> lines;
  if (s.status() != QDataStream::Ok || lines < 0 || lines > 64) return false;
  Layout layout;
  for (int l = 0; l < lines; ++l) {
    Line line;
    int count = 0;
    s >> line.area >> count;
    if (s.status() != QDataStream::Ok || line.area < 0 || line.area > 3 || count < 0 || count > 64)
      return false;
    for (int k = 0; k < count; ++k) {
      Item item;
      uchar shown = 0;
      s >> item.name >> shown >> item.pos >> item.size;
      quint32 g0 = 0, g1 = 0;
      s >> g0;
      if (marker == kToolBarStateMarkerEx) s >> g1;
      if (s.status() != QDataStream::Ok) return false;
      item.shown = shown & 1;
      item.vertical = shown & 2;
      item.floatRect = unpackRect(g0, g1, &item.floating);
      line.items << item;
    }
    layout.lines << line;
  }
  if (!s.atEnd()) return false;
  out = layout;
  return true;
}

}  // namespace

QString DockName() {
  return QStringLiteral("Dock");
}

bool Layout::find(const QString& name, int* line, int* index) const {
  for (int l = 0; l < lines.size(); ++l)
    for (int k = 0; k < lines[l].items.size(); ++k)
      if (lines[l].items[k].name == name) {
        if (line) *line = l;
        if (index) *index = k;
        return true;
      }
  return false;
}

QList<int> Layout::topLines() const {
  QList<int> out;
  for (int l = 0; l < lines.size(); ++l)
    if (lines[l].area == kTopArea) out << l;
  return out;
}

bool readLayout(QMainWindow* window, Layout& layout) {
  const QByteArray state = window->saveState();
  // The tool-bar part is the last part of the state; find its marker.
  for (qsizetype i = 8; i < state.size(); ++i) {
    const uchar c = uchar(state[i]);
    if (c != kToolBarStateMarkerEx && c != kToolBarStateMarker) continue;
    Layout l;
    if (parseToolbarPart(state, i + 1, c, l)) {
      layout = l;
      return true;
    }
  }
  return false;
}

bool writeLayout(QMainWindow* window, const Layout& layout) {
  QByteArray state;
  QDataStream s(&state, QIODevice::WriteOnly);
  s.setVersion(QDataStream::Qt_5_0);
  s << int(kVersionMarker) << int(0);
  s << kToolBarStateMarkerEx << int(layout.lines.size());
  for (const Line& line : layout.lines) {
    // The docked, shown tool bars in order of position; each prefers the room
    // up to the next one, the last one reaches the line's end.
    QList<Item> items = line.items;
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      if (a.floating != b.floating) return !a.floating;
      return a.pos < b.pos;
    });
    QList<int> docked;
    for (int k = 0; k < items.size(); ++k)
      if (!items[k].floating && items[k].shown) docked << k;
    for (int d = 0; d < docked.size(); ++d) {
      Item& it = items[docked[d]];
      if (d + 1 < docked.size()) {
        QToolBar* bar = window->findChild<QToolBar*>(it.name);
        const int own = bar ? bar->sizeHint().width() : 0;
        it.size = qMax(own, items[docked[d + 1]].pos - it.pos);
      } else {
        it.size = -1;
      }
    }
    s << int(line.area) << int(items.size());
    for (const Item& it : items) {
      quint32 g0 = 0, g1 = 0;
      packRect(&g0, &g1, it.floatRect, it.floating);
      s << it.name << uchar((it.shown ? 1 : 0) | (it.vertical ? 2 : 0)) << int(it.pos) << int(it.size) << g0
        << g1;
    }
  }
  return window->restoreState(state);
}

void moveToLineStart(QMainWindow* window, const QList<QToolBar*>& bars) {
  if (bars.isEmpty()) return;
  Layout layout;
  int l = 0, k = 0;
  if (!readLayout(window, layout) || !layout.find(bars.first()->objectName(), &l, &k)) return;
  Line& line = layout.lines[l];
  // Already in front, in this order?
  QList<Item> sorted = line.items;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) { return a.pos < b.pos; });
  bool inPlace = true;
  int next = 0;
  for (const Item& it : sorted) {
    if (it.floating || !it.shown) continue;
    if (next >= bars.size()) break;
    if (it.name != bars[next]->objectName()) {
      inPlace = false;
      break;
    }
    ++next;
  }
  if (inPlace) return;
  QList<Item> front;
  for (QToolBar* bar : bars) {
    for (int i = 0; i < line.items.size(); ++i)
      if (line.items[i].name == bar->objectName()) {
        front << line.items.takeAt(i);
        break;
      }
  }
  std::stable_sort(line.items.begin(), line.items.end(),
                   [](const Item& a, const Item& b) { return a.pos < b.pos; });
  line.items = front + line.items;
  // Positions one after the other, in the new order.
  int pos = 0;
  for (Item& it : line.items) {
    it.pos = pos;
    if (it.shown && !it.floating)
      if (QToolBar* bar = window->findChild<QToolBar*>(it.name)) pos += bar->sizeHint().width();
  }
  writeLayout(window, layout);
}

void moveToLineEnd(QMainWindow* window, QToolBar* bar) {
  Layout layout;
  int l = 0, k = 0;
  if (!readLayout(window, layout) || !layout.find(bar->objectName(), &l, &k)) return;
  Line& line = layout.lines[l];
  int maxPos = -1;
  bool last = true;
  for (int i = 0; i < line.items.size(); ++i) {
    if (i == k || line.items[i].floating || !line.items[i].shown) continue;
    if (line.items[i].pos >= line.items[k].pos) last = false;
    maxPos = qMax(maxPos, line.items[i].pos);
  }
  if (last) return;
  line.items[k].pos = maxPos + 1;
  writeLayout(window, layout);
}

void SaveToolbarPositions(QMainWindow* window, const QList<QToolBar*>& bars, const QString& iniFile,
                          const QString& prefix) {
  Layout layout;
  const bool haveLayout = readLayout(window, layout);
  const QList<int> top = layout.topLines();
  IniFile ini(iniFile);
  ini.beginUpdate();  // every bar's keys, written to disk once
  for (QToolBar* bar : bars) {
    const QString section = prefix + bar->objectName();
    int l = -1, k = -1;
    const bool found = haveLayout && layout.find(bar->objectName(), &l, &k);
    const Item item = found ? layout.lines[l].items[k] : Item{};
    const bool floating = found ? item.floating : bar->isFloating();
    ini.writeInteger(section, QStringLiteral("Rev"), 3);
    ini.writeInteger(section, QStringLiteral("Visible"), bar->isHidden() ? 0 : 1);
    ini.writeString(section, QStringLiteral("DockedTo"), floating ? QStringLiteral("+") : DockName());
    ini.writeString(section, QStringLiteral("LastDock"), DockName());
    int row = found ? qMax(0, top.indexOf(l)) : 0;
    int pos = found ? item.pos : bar->x();
    // A tool bar kept at the right end stands where its buttons begin.
    if (bar->property("nuvaRightEnd").toBool() && !bar->isHidden())
      pos = bar->geometry().right() + 1 - bar->sizeHint().width();
    ini.writeInteger(section, QStringLiteral("DockRow"), row);
    ini.writeInteger(section, QStringLiteral("DockPos"), qMax(0, pos));
    QRect floatRect = bar->property("nuvaFloatRect").toRect();
    if (floating) floatRect = found && item.floatRect.isValid() ? item.floatRect : bar->geometry();
    ini.writeInteger(section, QStringLiteral("FloatLeft"), floatRect.x());
    ini.writeInteger(section, QStringLiteral("FloatTop"), floatRect.y());
    ini.writeInteger(section, QStringLiteral("FloatRightX"), floatRect.isValid() ? floatRect.width() : 0);
  }
  ini.endUpdate();
}

void LoadToolbarPositions(QMainWindow* window, const QList<QToolBar*>& bars, const QString& iniFile,
                          const QString& prefix) {
  Layout layout;
  if (!readLayout(window, layout)) return;
  IniFile ini(iniFile);
  bool changed = false;
  for (QToolBar* bar : bars) {
    const QString section = prefix + bar->objectName();
    const int rev = ini.readInteger(section, QStringLiteral("Rev"), 0);
    if (rev != 2 && rev != 3) continue;
    int l = -1, k = -1;
    if (!layout.find(bar->objectName(), &l, &k)) continue;
    Item item = layout.lines[l].items[k];
    item.shown = ini.readInteger(section, QStringLiteral("Visible"), item.shown ? 1 : 0) != 0;
    QRect floatRect = bar->property("nuvaFloatRect").toRect();
    const int fl = ini.readInteger(section, QStringLiteral("FloatLeft"), floatRect.x());
    const int ft = ini.readInteger(section, QStringLiteral("FloatTop"), floatRect.y());
    const int fw = ini.readInteger(section, QStringLiteral("FloatRightX"), floatRect.width());
    const QSize own = bar->sizeHint();
    floatRect = QRect(fl, ft, fw > 0 ? fw : own.width(), own.height());
    bar->setProperty("nuvaFloatRect", floatRect);
    const QString dockedTo = ini.readString(section, QStringLiteral("DockedTo"), QString());
    if (dockedTo == QLatin1String("+")) {
      if (bar->isFloatable()) {
        item.floating = true;
        item.floatRect = floatRect;
      }
      layout.lines[l].items[k] = item;
    } else if (dockedTo.compare(DockName(), Qt::CaseInsensitive) == 0) {
      // Into its row of the top area, at its position.
      const int row = qMax(0, ini.readInteger(section, QStringLiteral("DockRow"), 0));
      item.pos = qMax(0, ini.readInteger(section, QStringLiteral("DockPos"), item.pos));
      item.floating = false;
      layout.lines[l].items.removeAt(k);
      QList<int> top = layout.topLines();
      while (top.size() <= row) {
        Line fresh;
        fresh.area = kTopArea;
        layout.lines << fresh;
        top = layout.topLines();
      }
      layout.lines[top[row]].items << item;
    } else {
      // Empty: keeps its place; a name of no dock: ignored.
      layout.lines[l].items[k] = item;
    }
    changed = true;
  }
  // Lines left empty go.
  for (int l = layout.lines.size() - 1; l >= 0; --l)
    if (layout.lines[l].items.isEmpty()) layout.lines.removeAt(l);
  if (changed) writeLayout(window, layout);
}

}  // namespace TbPositions
