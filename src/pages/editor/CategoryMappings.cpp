/*
 * Reads option-to-category links from two tables into a pair of category trees, and writes them
 * back. Load reads the engine's own rows and then the generic rows, each under a FilterScope that
 * puts the cursor's filter back afterwards. It links each option node to every category whose id a
 * matching row names, comparing the caption or its part before "(" without regard to case. Link,
 * Unlink and Toggle record each link on both nodes. Save deletes the engine's rows of the type
 * inside one transaction, then appends a row for each linked option of the first two category
 * levels, skipping names the generic table already gives alone.
 */
#include "CategoryMappings.h"

#include <QList>
#include <QPair>

#include "CategoryTree.h"
#include "DataNuva.h"
#include "EditorWidgets.h"
#include "TdbTable.h"
#include "TdbTransaction.h"

namespace CategoryMappings {

namespace {

using Entry = QPair<QString, QString>;  // trimmed name, category id

// Doubles each single quote and wraps the result in single quotes, so a type O'Neil becomes
// 'O''Neil' inside the filter expressions built below.
QString quoted(const QString& letter) {
  QString s = letter;
  s.replace(u'\'', QStringLiteral("''"));
  return u'\'' + s + u'\'';
}

// Sets a filter on a cursor for a scope and puts the old one back.
class FilterScope {
 public:
  // Captures the table's current filter text and filtered flag before replacing them; the
  // destructor restores both, so a caller's own filter survives a read done under this scope.
  FilterScope(TdbTable* table, const QString& filter)
      : m_table(table), m_filter(table->filter()), m_filtered(table->filtered()) {
    m_table->setFilter(filter);
    m_table->setFiltered(true);
  }
  ~FilterScope() {
    // A destructor must not let an exception out; if restoring fails, the table is left unfiltered
    // rather than under the temporary filter.
    try {
      m_table->setFilter(m_filter);
      m_table->setFiltered(m_filtered);
    } catch (...) {
      m_table->setFiltered(false);
    }
  }
  // Copying is disabled so that only one object restores the saved state.
  FilterScope(const FilterScope&) = delete;
  FilterScope& operator=(const FilterScope&) = delete;

 private:
  TdbTable* m_table;
  QString m_filter;
  bool m_filtered;
};

// Collects (trimmed name, trimmed category) pairs from the rows that pass the filter; a row with
// an empty name, or a null or empty category, is dropped. A closed table is opened for the read
// and closed again, so its open state is left as found.
QList<Entry> readEntries(TdbTable* table, const QString& filter, const QString& nameField,
                         const QString& categoryField) {
  QList<Entry> entries;
  const bool wasOpen = table->active();
  if (!wasOpen) table->open();
  {
    // The inner block ends the scope before the table is closed, so the old filter is put back
    // while the table is still open.
    FilterScope scope(table, filter);
    TdbField* name = table->fieldByName(nameField);
    TdbField* category = table->fieldByName(categoryField);
    for (table->first(); !table->eof(); table->next()) {
      const QString n = name->asString().trimmed();
      const QString c = category->isNull() ? QString() : category->asString().trimmed();
      if (!n.isEmpty() && !c.isEmpty()) entries.append({n, c});
    }
  }
  if (!wasOpen) table->close();
  return entries;
}

// Names match without regard to case, so "Berlin" and "BERLIN" count as the same.
bool sameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The forms of an option's caption that a stored name may have.
QStringList captionForms(const QString& caption) {
  // The trimmed whole caption comes first; the part before "(" is added only when it is non-empty
  // and differs, so "Auto (12)" gives "Auto (12)" and "Auto", while "(12)" gives only itself.
  QStringList forms{caption.trimmed()};
  const QString before = SavedName(caption).trimmed();
  if (!before.isEmpty() && !forms.contains(before)) forms << before;
  return forms;
}

}  // namespace

QString SavedName(const QString& caption) {
  // Cuts at the first "(" only when the caption also holds a ")"; the part returned keeps its
  // trailing space, e.g. "Auto (12)" gives "Auto ".
  if (caption.contains(u'(') && caption.contains(u')')) return caption.left(caption.indexOf(u'('));
  return caption;
}

void Link(TCategoryTreeNode* a, TCategoryTreeNode* b) {
  // Nothing happens for a null node or when a already lists b; otherwise each node is added to the
  // other's list.
  if (!a || !b || a->ContainsItem(b)) return;
  a->AddItem(b);
  b->AddItem(a);
}

// Removes every copy of each node from the other's list, so a link added more than once on either
// side is fully gone.
void Unlink(TCategoryTreeNode* a, TCategoryTreeNode* b) {
  if (!a || !b) return;
  while (a->ContainsItem(b)) a->RemoveItem(b);
  while (b->ContainsItem(a)) b->RemoveItem(a);
}

bool Toggle(TCategoryTreeNode* option, TCategoryTreeNode* category) {
  // Whether the option lists the category decides the direction of the toggle.
  if (option->ContainsItem(category)) {
    Unlink(option, category);
    return false;
  }
  Link(option, category);
  return true;
}

void Load(TCategoryTree* options, TCategoryTree* categories, int engineId, const QString& type,
          const TCategoryLoadingProgressEvent& progress, bool& cancelled) {
  cancelled = false;
  // A missing tree or data module leaves both trees untouched, with cancelled false.
  if (!options || !categories || !Data) return;
  const QList<Entry> generic = readEntries(Data->GeqHlpTbl, QStringLiteral("(GeqTyp = %1)").arg(quoted(type)),
                                           QStringLiteral("GeqNam"), QStringLiteral("GeqCat"));
  // An engineId of 0 or less reads no engine rows, so only generic rows apply.
  const QList<Entry> own =
      engineId > 0
          ? readEntries(Data->LeqHlpTbl,
                        QStringLiteral("(LeqMch = %1) AND (LeqTyp = %2)").arg(engineId).arg(quoted(type)),
                        QStringLiteral("LeqNam"), QStringLiteral("LeqCat"))
          : QList<Entry>();
  // Children are counted from 1 here; n also goes to the progress callback as the position out of
  // count.
  const int count = options->GetChildCount();
  for (int n = 1; n <= count; ++n) {
    auto* option = qobject_cast<TCategoryTreeNode*>(options->GetChild(n));
    if (!option || option->Caption.trimmed().isEmpty()) continue;
    // The callback gets the trimmed caption, position and total; setting its flag stops the
    // loading at once, keeping the links made for earlier options.
    if (progress) {
      bool cancel = false;
      progress(option->Caption.trimmed(), n, count, cancel);
      if (cancel) {
        cancelled = true;
        return;
      }
    }
    try {
      const QStringList forms = captionForms(option->Caption);
      QStringList ids;
      // Engine rows are scanned before generic rows, so their ids are linked first; the break
      // after a match means one row adds its id once even when both caption forms match it.
      for (const QList<Entry>* list : {&own, &generic})
        for (const Entry& e : *list)
          for (const QString& f : forms)
            if (sameName(e.first, f)) {
              ids << e.second;
              break;
            }
      for (const QString& id : ids) {
        bool isNumber = false;
        // Ids that are not whole numbers are skipped, and a found node that is the category tree
        // itself is not linked.
        const int value = id.toInt(&isNumber);
        if (!isNumber) continue;
        if (auto* category = qobject_cast<TCategoryTreeNode*>(categories->FindById(value));
            category && category != categories)
          Link(option, category);
      }
    } catch (...) {
      // This option keeps what it got; the next one follows.
    }
  }
}

namespace {

// Whether the generic table already gives this name alone for the category:
// its first row for the category and type holds the name, and the row after
// it (in the order of the ids) belongs to another category.
bool givenByGeneric(const QString& name, int categoryId, const QString& type) {
  TdbTable* generic = Data->GeqHlpTbl;
  const bool wasOpen = generic->active();
  if (!wasOpen) generic->open();
  bool given = false;
  // locate lands on the first row with this category and type; if that row holds the name, the row
  // after it must exist and name another category. A match on the table's last row therefore never
  // counts as given.
  if (generic->locate(QStringLiteral("GeqCat;GeqTyp"), {categoryId, type})) {
    if (sameName(generic->fieldByName(QStringLiteral("GeqNam"))->asString().trimmed(), name.trimmed())) {
      generic->next();
      given = !generic->eof() && generic->fieldByName(QStringLiteral("GeqCat"))->asInteger() != categoryId;
    }
  }
  if (!wasOpen) generic->close();
  return given;
}

}  // namespace

int Save(TCategoryTree* categories, int engineId, const QString& type) {
  // Returns 0 without touching any table when the tree or data module is missing.
  if (!categories || !Data) return 0;
  TdbTable* table = Data->LeqTbl;
  // The deletions and the appends run under one transaction that is committed only at the end.
  TdbTransaction transaction(table);
  {
    FilterScope scope(table,
                      QStringLiteral("(LeqMch = %1) AND (LeqTyp = %2)").arg(engineId).arg(quoted(type)));
    // Rows are deleted until the filtered set is empty; the scope then ends, restoring the
    // previous filter before the appends.
    table->first();
    while (!table->eof()) table->deleteRecord();
  }
  int nextId = NextTableId(Data->LeqHlpTbl, QStringLiteral("LeqInd"));

  int handled = 0;
  // handled counts every name passed in, also those skipped as already given by the generic table,
  // so both the limit and the returned count include them.
  auto write = [&](const QString& name, int categoryId) {
    ++handled;
    if (givenByGeneric(name, categoryId, type)) return;
    table->append();
    table->fieldByName(QStringLiteral("LeqInd"))->setAsInteger(nextId++);
    table->fieldByName(QStringLiteral("LeqSta"))->setAsString(QStringLiteral("C"));
    table->fieldByName(QStringLiteral("LeqMch"))->setAsInteger(engineId);
    table->fieldByName(QStringLiteral("LeqNam"))->setAsString(name);
    table->fieldByName(QStringLiteral("LeqCat"))->setAsInteger(categoryId);
    table->fieldByName(QStringLiteral("LeqTyp"))->setAsString(type);
    table->post();
  };
  // First level: the name as it stands before "("; second level: trimmed.
  // An empty name is never written; deeper levels are not saved.
  auto saveNode = [&](TCategoryTreeNode* category, bool trim) {
    // The limit is checked before each item, so a save stops after MaxNamesPerSave names across
    // all categories.
    for (QObject* item : category->Items) {
      if (handled >= MaxNamesPerSave) return;
      auto* option = qobject_cast<TCategoryTreeNode*>(item);
      if (!option) continue;
      QString name = SavedName(option->Caption);
      if (trim) name = name.trimmed();
      // A blank caption, or one that begins with "(" and holds a ")", yields an empty name and is
      // skipped.
      if (name.trimmed().isEmpty()) continue;
      write(name, category->Id);
    }
  };
  // All first-level categories are written before any second-level one, so under the limit the
  // first level wins; first-level names keep their spaces before "(", second-level names are
  // trimmed.
  for (TCustomTreeNode* first : categories->Children)
    if (auto* c = qobject_cast<TCategoryTreeNode*>(first); c && c->HasItems()) saveNode(c, false);
  for (TCustomTreeNode* first : categories->Children)
    for (TCustomTreeNode* second : first->Children)
      if (auto* c = qobject_cast<TCategoryTreeNode*>(second); c && c->HasItems()) saveNode(c, true);
  transaction.commit();
  return handled;
}

}  // namespace CategoryMappings
