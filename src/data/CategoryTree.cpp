/*
 * Category nodes keep a list of linked objects they do not own, and every change to that list goes
 * through itemsChanged. itemsChanged reports the node's ViewTag and whether the node still has
 * items to OnItemsChanged. The recursive variants walk Children and skip any child that is not a
 * category node.
 */
#include "CategoryTree.h"

TCategoryTreeNode::TCategoryTreeNode(TCustomTreeNode* parent) : TCustomTreeNode(parent) {}

TCategoryTreeNode::~TCategoryTreeNode() {
  Items.clear();
}

void TCategoryTreeNode::itemsChanged() {
  // With no handler set, changes are silent. HasItems is read after the change, so removing the
  // last item reports false.
  if (OnItemsChanged) OnItemsChanged(this, ViewTag, HasItems());
}

void TCategoryTreeNode::ClearItems() {
  Items.clear();
  itemsChanged();
}

void TCategoryTreeNode::ClearItemsRecursive() {
  ClearItems();
  for (TCustomTreeNode* child : Children)
    if (auto* node = qobject_cast<TCategoryTreeNode*>(child)) node->ClearItemsRecursive();
}

void TCategoryTreeNode::AddItem(QObject* item) {
  Items.append(item);
  itemsChanged();
}

void TCategoryTreeNode::RemoveItem(QObject* item) {
  Items.removeOne(item);
  itemsChanged();
}

void TCategoryTreeNode::DeleteItem(int index) {
  if (index < 0 || index >= Items.size()) return;
  Items.removeAt(index);
  itemsChanged();
}

bool TCategoryTreeNode::ContainsItem(QObject* item) const {
  return Items.contains(item);
}

bool TCategoryTreeNode::HasItems() const {
  return !Items.isEmpty();
}

bool TCategoryTreeNode::HasItemsRecursive() const {
  if (HasItems()) return true;
  for (const TCustomTreeNode* child : Children)
    if (auto* node = qobject_cast<const TCategoryTreeNode*>(child); node && node->HasItemsRecursive())
      return true;
  return false;
}
