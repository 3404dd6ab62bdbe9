#pragma once

// CategoryMappings: the links between the options of a search engine's list
// fields and the program's own categories, loaded from and saved to the
// option equivalence tables, without any widgets.

#include <QString>

#include "NuvaTypes.h"

class TCategoryTree;
class TCategoryTreeNode;

// The option-to-category mappings of one engine and one category type,
// between the tree of a list field's options (first level: one node per
// option, its caption the option's caption) and the tree of the program's
// categories. Loaded from the engine's rows in "Leq.dat" and the generic
// rows in "Geq.dat", saved into "Leq.dat". No widgets here.
namespace CategoryMappings {

// The most names one save writes.
constexpr int MaxNamesPerSave = 1000;

// The name an option's caption is saved under: the part before its first
// "(" when it holds "(" and ")" (as it stands), else the whole caption.
QString SavedName(const QString& caption);

// Links each option to the categories that the engine's rows (engineId; 0
// for none) and then the generic rows name for its caption or for the
// part of it before "(". OnProgress is asked once per option with a
// caption; a cancel stops the loading (the links made so far stay) and sets
// `cancelled`.
void Load(TCategoryTree* options, TCategoryTree* categories, int engineId, const QString& type,
          const TCategoryLoadingProgressEvent& progress, bool& cancelled);

// Replaces the engine's rows of the type by the links of the first two
// category levels, as one transaction: on a failure nothing is changed.
// Returns the number of names handled.
int Save(TCategoryTree* categories, int engineId, const QString& type);

// Links or unlinks two nodes on both sides; true when they are linked now.
bool Toggle(TCategoryTreeNode* option, TCategoryTreeNode* category);
void Link(TCategoryTreeNode* a, TCategoryTreeNode* b);
void Unlink(TCategoryTreeNode* a, TCategoryTreeNode* b);

}  // namespace CategoryMappings
