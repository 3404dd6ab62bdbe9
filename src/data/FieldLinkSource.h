#pragma once

// FieldLinkSource: the question the form analyser asks about field links,
// that is, which item of the project data a form field of a search engine's
// submit form stands for.

#include <QString>

// Where the form analyser learns which project data item a form field of an
// engine stands for. The data module answers from the field links: the
// engine's own link first, else the generic link of that field name.
class TFieldLinkSource {
 public:
  virtual ~TFieldLinkSource() = default;
  // "!" + placeholder name + "!", or an empty text when the field has no link.
  // An engine's own link whose kind names no placeholder (the editor stores
  // -1 where the user unlinked a field the generic links know) wins over the
  // generic link: the field has no link for that engine.
  virtual QString FieldPlaceholder(const QString& engine, const QString& field) = 0;
};
