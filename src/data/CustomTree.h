#pragma once

// CustomTree: the basic node of the program's in-memory trees (categories,
// project values), which owns its children and the data attached to it and
// can walk them.

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class TCustomTreeNode;

// Called for each node of a walk; setting Stop ends the walk.
using TTreeNodeVisitEvent = std::function<void(TCustomTreeNode* Node, bool& Stop)>;

// A node of an in-memory tree (categories, project values). A node owns its
// children and its Data object; creating a node with a parent does not add
// it to that parent: the creator calls AddChild. The nodes are objects of
// their own (no Qt parent), so that other trees and views can refer to them.
class TCustomTreeNode : public QObject {
  Q_OBJECT
 public:
  explicit TCustomTreeNode(TCustomTreeNode* parent = nullptr);
  // Frees every child (and so the whole subtree); Data is not freed here,
  // its owner frees it first with FreeDataRecursive.
  ~TCustomTreeNode() override;

  TCustomTreeNode* Parent = nullptr;
  QList<TCustomTreeNode*> Children;  // owned
  int ItemIndex = 0;                 // position in the view that shows the node
  QObject* Data = nullptr;           // attached by the tree's user, owned by the node
  int Value = 0;                     // CatVal, the value kind in the tree of project values
  QString Caption;
  int Level = 0;  // the parent's level plus 1; 0 without parent
  int Id = 0;     // CatInd
  TTreeNodeVisitEvent OnVisit;

  // Appends the node to Children and returns its position from 0.
  int AddChild(TCustomTreeNode* node);
  void Clear();
  void FreeChildren();
  // This node when it has the id, else the first hit among the children in
  // order, depth first; nullptr when no node has it.
  TCustomTreeNode* FindById(int id);
  // Calls OnVisit on this node, then walks the children in order; true as
  // soon as a handler set Stop.
  bool Visit();
  void FreeDataRecursive();
  // The child at a position from 1; nullptr outside 1 .. GetChildCount().
  TCustomTreeNode* GetChild(int index) const;
  int GetChildCount() const;
  void SetOnVisitRecursive(const TTreeNodeVisitEvent& handler);
};
