#pragma once

// QueueFieldLinks: the field links of a submission run (which project data
// item each form field of a search engine stands for), read from the tables
// once per run instead of once per field.

#include <QHash>
#include <QString>
#include <memory>

#include "FieldLinkSource.h"

class TData;
class TdbTable;

// The field links of a run, answered as the data module answers them (the
// engine's own link first, else the generic link of the field name; field
// names compared without regard to case, the first row in the tables'
// order counting), but read once: the generic links when the run starts, an
// engine's links the first time its page is analysed. The analysis of a
// page then asks the tables once instead of up to three times per form
// field. The links are not expected to change during a run.
//
// A run asks by the engine's id: two engines may share a name and have
// links of their own each. Asked by name, the first engine of that name in
// id order answers.
class TQueueFieldLinks : public TFieldLinkSource {
 public:
  explicit TQueueFieldLinks(TData* data);
  ~TQueueFieldLinks() override;

  QString FieldPlaceholder(const QString& engine, const QString& field) override;
  QString FieldPlaceholder(int engineId, const QString& field);

 private:
  struct EngineLinks {
    QHash<QString, int> kinds;  // case-folded field name -> value kind
  };
  const EngineLinks& engineLinks(int engineId);
  int engineIdOf(const QString& engine);
  std::unique_ptr<TdbTable> cursorLike(const TdbTable* shared) const;

  TData* m_data;
  QHash<QString, int> m_engineIds;  // case-folded engine name -> id, read when first asked by name
  bool m_namesRead = false;
  QHash<QString, int> m_generic;
  QHash<int, EngineLinks> m_engines;  // by engine id
  std::unique_ptr<TdbTable> m_links;  // the engine links in engine order
  bool m_byFilter = false;            // the table lacks the engine index
};
