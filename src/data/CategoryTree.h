#pragma once

// CategoryTree: the nodes of the category trees the editor links things to:
// in-memory tree nodes that keep a list of objects owned elsewhere (fields of
// a web page, nodes of a twin tree) and report every change of that list.

#include "CustomTree.h"

class TCategoryTreeNode;

// Raised by every change of a node's Items, with the node's ViewTag and
// whether it has items after the change.
using TItemsChangedEvent = std::function<void(TCategoryTreeNode* Node, int ViewTag, bool HasItems)>;

// A category node that can be linked to objects owned elsewhere: page
// elements in the field link tab, nodes of the other tree in the category
// tabs.
class TCategoryTreeNode : public TCustomTreeNode {
  Q_OBJECT
 public:
  explicit TCategoryTreeNode(TCustomTreeNode* parent = nullptr);
  // Forgets the links (the linked objects stay), then frees the subtree.
  ~TCategoryTreeNode() override;

  QList<QObject*> Items;  // linked objects, not owned; duplicates allowed
  int ViewTag = 0;
  TCategoryTreeNode* Twin = nullptr;  // partner node that receives the same links
  TItemsChangedEvent OnItemsChanged;

  void ClearItems();
  void ClearItemsRecursive();
  void AddItem(QObject* item);
  // Removes the first occurrence; the event is raised even when absent.
  void RemoveItem(QObject* item);
  // Nothing (and no event) outside 0 .. count - 1.
  void DeleteItem(int index);
  bool ContainsItem(QObject* item) const;
  bool HasItems() const;
  bool HasItemsRecursive() const;

 private:
  void itemsChanged();
};

// The root of a category tree, made without parent by its owner.
class TCategoryTree : public TCategoryTreeNode {
  Q_OBJECT
 public:
  TCategoryTree() : TCategoryTreeNode(nullptr) {}
};
