/*
 * Tree nodes own a list of children and free them depth first when they are destroyed or cleared.
 * They also offer a depth-first search by Id, a walk through OnVisit that a handler can stop, and
 * a recursive release of attached Data. Level is fixed at construction from the parent passed in.
 */
#include "CustomTree.h"

TCustomTreeNode::TCustomTreeNode(TCustomTreeNode* parent)
    : Parent(parent), Level(parent ? parent->Level + 1 : 0) {}

TCustomTreeNode::~TCustomTreeNode() {
  FreeChildren();
}

int TCustomTreeNode::AddChild(TCustomTreeNode* node) {
  Children.append(node);
  // Returns a position counted from 0, while GetChild counts from 1: the first child added returns
  // 0 and is GetChild(1).
  return int(Children.size()) - 1;
}

void TCustomTreeNode::Clear() {
  FreeChildren();
}

void TCustomTreeNode::FreeChildren() {
  while (!Children.isEmpty()) {
    // Off the list before it goes, so that nothing can see a freed child.
    TCustomTreeNode* child = Children.takeFirst();
    delete child;
  }
}

TCustomTreeNode* TCustomTreeNode::FindById(int id) {
  if (Id == id) return this;
  for (TCustomTreeNode* child : Children) {
    if (!child) continue;
    if (TCustomTreeNode* hit = child->FindById(id)) return hit;
  }
  return nullptr;
}

bool TCustomTreeNode::Visit() {
  if (OnVisit) {
    bool stop = false;
    OnVisit(this, stop);
    if (stop) return true;
  }
  for (TCustomTreeNode* child : Children)
    if (child && child->Visit()) return true;
  return false;
}

void TCustomTreeNode::FreeDataRecursive() {
  // Resetting Data to nullptr keeps a second call from freeing the same object again.
  delete Data;
  Data = nullptr;
  for (TCustomTreeNode* child : Children)
    if (child) child->FreeDataRecursive();
}

TCustomTreeNode* TCustomTreeNode::GetChild(int index) const {
  if (index < 1 || index > Children.size()) return nullptr;
  return Children[index - 1];
}

int TCustomTreeNode::GetChildCount() const {
  return int(Children.size());
}

void TCustomTreeNode::SetOnVisitRecursive(const TTreeNodeVisitEvent& handler) {
  OnVisit = handler;
  for (TCustomTreeNode* child : Children)
    if (child) child->SetOnVisitRecursive(handler);
}
