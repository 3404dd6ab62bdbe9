#include "QueueFieldLinks.h"

#include "DataNuva.h"
#include "NuvaConst.h"
#include "NuvaError.h"
#include "TdbTable.h"

TQueueFieldLinks::TQueueFieldLinks(TData* data) : m_data(data) {
  std::unique_ptr<TdbTable> generic = cursorLike(data->GpaTbl);
  generic->open();
  for (generic->first(); !generic->eof(); generic->next()) {
    const QString field = generic->fieldByName(QStringLiteral("GpaPar"))->asString().toCaseFolded();
    if (!m_generic.contains(field))
      m_generic.insert(field, generic->fieldByName(QStringLiteral("GpaCat"))->asInteger());
  }
}

TQueueFieldLinks::~TQueueFieldLinks() = default;

std::unique_ptr<TdbTable> TQueueFieldLinks::cursorLike(const TdbTable* shared) const {
  auto cursor = std::make_unique<TdbTable>();
  cursor->setDatabaseName(shared->databaseName());
  cursor->setTableName(shared->tableName());
  cursor->setIndexName(shared->indexName());
  return cursor;
}

int TQueueFieldLinks::engineIdOf(const QString& engine) {
  if (!m_namesRead) {
    m_namesRead = true;
    // Engine names to ids, the first engine of a name in id order counting
    // (a search by name reads the whole table every time).
    std::unique_ptr<TdbTable> engines = cursorLike(m_data->MchTbl);
    engines->setIndexName(QStringLiteral("MchInd.ind"));
    engines->open();
    for (engines->first(); !engines->eof(); engines->next()) {
      const QString name = engines->fieldByName(QStringLiteral("MchNam"))->asString().toCaseFolded();
      if (!m_engineIds.contains(name))
        m_engineIds.insert(name, engines->fieldByName(QStringLiteral("MchInd"))->asInteger());
    }
  }
  return m_engineIds.value(engine.toCaseFolded(), -1);
}

const TQueueFieldLinks::EngineLinks& TQueueFieldLinks::engineLinks(int engineId) {
  auto it = m_engines.find(engineId);
  if (it != m_engines.end()) return *it;
  EngineLinks links;
  if (engineId >= 0) {
    if (!m_links) {
      m_links = cursorLike(m_data->LpaTbl);
      m_links->setIndexName(QStringLiteral("LpaMch.ind"));
      try {
        m_links->open();
      } catch (const EDatabaseError&) {
        // A table without that index: the engine's rows by a filter.
        m_byFilter = true;
        m_links->setIndexName(QString());
      }
    }
    bool found = false;
    if (m_byFilter) {
      m_links->close();
      m_links->setFilter(QStringLiteral("(LpaMch = %1)").arg(engineId));
      m_links->setFiltered(true);
      m_links->open();
      m_links->first();
      found = !m_links->eof();
    } else {
      found = m_links->findKey({engineId});
    }
    // The data module takes the first row in id order; the engine's rows
    // come here in the order they were added.
    QHash<QString, int> lowestId;
    for (;
         found && !m_links->eof() && m_links->fieldByName(QStringLiteral("LpaMch"))->asInteger() == engineId;
         m_links->next()) {
      const QString field = m_links->fieldByName(QStringLiteral("LpaPar"))->asString().toCaseFolded();
      const int id = m_links->fieldByName(QStringLiteral("LpaInd"))->asInteger();
      auto lowest = lowestId.find(field);
      if (lowest != lowestId.end() && *lowest <= id) continue;
      lowestId.insert(field, id);
      links.kinds.insert(field, m_links->fieldByName(QStringLiteral("LpaCat"))->asInteger());
    }
  }
  return *m_engines.insert(engineId, links);
}

QString TQueueFieldLinks::FieldPlaceholder(const QString& engine, const QString& field) {
  return FieldPlaceholder(engineIdOf(engine), field);
}

QString TQueueFieldLinks::FieldPlaceholder(int engineId, const QString& field) {
  const QString key = field.toCaseFolded();
  int kind = -1;
  const EngineLinks& own = engineLinks(engineId);
  auto it = own.kinds.constFind(key);
  if (it != own.kinds.constEnd()) {
    kind = *it;
  } else {
    auto generic = m_generic.constFind(key);
    if (generic != m_generic.constEnd()) kind = *generic;
  }
  // A stored kind outside the placeholder list names no placeholder.
  if (kind < 0 || kind >= NuvaConst::PlaceholderCount) return {};
  return u'!' + NuvaConst::PlaceholderKeys[static_cast<size_t>(kind)] + u'!';
}
