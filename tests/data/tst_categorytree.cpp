/*
 * Unit tests for the category tree node classes: construction levels and parent links, one-based
 * child lookup, depth-first search, visiting with an early stop, ownership on deletion and Clear,
 * recursive freeing of Data, and the item list with its change notifications. Each slot builds a
 * small tree with addNode and checks the nodes' public fields and return values directly. The
 * linked-trees case shows that a node's items may be nodes of another tree.
 */
#include <QPointer>
#include <QtTest>

#include "CategoryTree.h"

namespace {

// One recorded OnItemsChanged call; operator== lets QCOMPARE match whole lists of them.
struct ItemsEvent {
  TCategoryTreeNode* node;
  int viewTag;
  bool hasItems;
  bool operator==(const ItemsEvent& o) const {
    return node == o.node && viewTag == o.viewTag && hasItems == o.hasItems;
  }
};

// Creates a child, sets its id and attaches it in one step; with no caption given the id becomes
// the caption, so node 7 is captioned 7.
TCategoryTreeNode* addNode(TCustomTreeNode* parent, int id, const QString& caption = {}) {
  auto* node = new TCategoryTreeNode(parent);
  node->Id = id;
  node->Caption = caption.isEmpty() ? QString::number(id) : caption;
  parent->AddChild(node);
  return node;
}

}  // namespace

class TestCategoryTree : public QObject {
  Q_OBJECT
 private slots:
  void creation() {
    TCategoryTree root;
    QCOMPARE(root.Level, 0);
    QCOMPARE(root.Parent, nullptr);
    QCOMPARE(root.ItemIndex, 0);
    QCOMPARE(root.Data, nullptr);
    QCOMPARE(root.Caption, QString());
    QCOMPARE(root.Twin, nullptr);
    QVERIFY(!root.HasItems());
    auto* child = new TCategoryTreeNode(&root);
    QCOMPARE(child->Level, 1);
    QCOMPARE(child->Parent, &root);
    QCOMPARE(root.GetChildCount(), 0);  // made with a parent, not yet added
    // AddChild returns the new child's zero-based position, so the second child added to root
    // below gets 1.
    QCOMPARE(root.AddChild(child), 0);
    auto* grandChild = new TCategoryTreeNode(child);
    QCOMPARE(grandChild->Level, 2);
    QCOMPARE(child->AddChild(grandChild), 0);
    QCOMPARE(root.AddChild(new TCategoryTreeNode(&root)), 1);
  }

  void getChild() {
    TCategoryTree root;
    TCategoryTreeNode* a = addNode(&root, 1);
    TCategoryTreeNode* b = addNode(&root, 2);
    QCOMPARE(root.GetChildCount(), 2);
    // GetChild counts from 1: index 1 is the first child, and 0, -1 or anything past the count
    // gives null.
    QCOMPARE(root.GetChild(1), a);
    QCOMPARE(root.GetChild(2), b);
    QCOMPARE(root.GetChild(0), nullptr);
    QCOMPARE(root.GetChild(3), nullptr);
    QCOMPARE(root.GetChild(-1), nullptr);
  }

  void findById() {
    TCategoryTree root;
    root.Id = 5;
    TCategoryTreeNode* a = addNode(&root, 1);
    TCategoryTreeNode* a1 = addNode(a, 7, "first 7");
    addNode(&root, 7, "second 7");
    addNode(a1, 5);
    QCOMPARE(root.FindById(5), &root);  // the root before a descendant with its id
    QCOMPARE(root.FindById(7), a1);     // depth first
    QCOMPARE(root.FindById(99), nullptr);
    QCOMPARE(a->FindById(7)->Caption, QString("first 7"));
  }

  void visitOrderAndStop() {
    TCategoryTree root;
    root.Id = 0;
    TCategoryTreeNode* a = addNode(&root, 1);
    addNode(a, 11);
    addNode(a, 12);
    TCategoryTreeNode* b = addNode(&root, 2);
    addNode(b, 21);
    QList<int> visited;
    int stopAt = -1;
    // The handler records each id and sets stop once it reaches stopAt; Visit returns true only
    // when some handler stopped the walk.
    root.SetOnVisitRecursive([&](TCustomTreeNode* node, bool& stop) {
      visited.append(node->Id);
      stop = node->Id == stopAt;
    });
    QVERIFY(!root.Visit());
    QCOMPARE(visited, QList<int>({0, 1, 11, 12, 2, 21}));
    visited.clear();
    stopAt = 12;
    QVERIFY(root.Visit());
    // Stopping at 12 cuts the walk, so node 2 and its child 21 are never reached.
    QCOMPARE(visited, QList<int>({0, 1, 11, 12}));
    // A node without handler still walks its children.
    visited.clear();
    stopAt = -1;
    // Removing a's handler drops only id 1 from the list; 11 and 12 still appear.
    a->OnVisit = nullptr;
    QVERIFY(!root.Visit());
    QCOMPARE(visited, QList<int>({0, 11, 12, 2, 21}));
  }

  void freeingTheRootFreesTheTree() {
    auto* root = new TCategoryTree;
    TCategoryTreeNode* a = addNode(root, 1);
    QPointer<TCustomTreeNode> child = a;
    QPointer<TCustomTreeNode> grandChild = addNode(a, 2);
    auto* loose = new TCategoryTreeNode(root);  // never added
    QPointer<TCustomTreeNode> looseRef = loose;
    QObject linked;
    QPointer<QObject> linkedRef = &linked;
    // Linking an item must not make the tree own it, which is checked after the delete.
    a->AddItem(&linked);
    delete root;
    QVERIFY(child.isNull());
    QVERIFY(grandChild.isNull());
    QVERIFY(!looseRef.isNull());   // not part of the tree
    QVERIFY(!linkedRef.isNull());  // linked objects belong elsewhere
    delete loose;
  }

  void clearFreesChildren() {
    TCategoryTree root;
    QPointer<TCustomTreeNode> a = addNode(&root, 1);
    QPointer<TCustomTreeNode> a1 = addNode(a, 2);
    QPointer<TCustomTreeNode> b = addNode(&root, 3);
    // Clear deletes nested descendants too, not just the direct children.
    root.Clear();
    QCOMPARE(root.GetChildCount(), 0);
    QVERIFY(a.isNull() && a1.isNull() && b.isNull());
    addNode(&root, 4);
    // FreeChildren also leaves the root with no children.
    root.FreeChildren();
    QCOMPARE(root.GetChildCount(), 0);
  }

  void freeDataRecursive() {
    TCategoryTree root;
    TCategoryTreeNode* a = addNode(&root, 1);
    TCategoryTreeNode* a1 = addNode(a, 2);
    QPointer<QObject> rootData = root.Data = new QObject;
    QPointer<QObject> leafData = a1->Data = new QObject;
    // One call from the root frees the Data object at every level, skipping nodes without Data,
    // and sets each pointer to null.
    root.FreeDataRecursive();
    QVERIFY(rootData.isNull() && leafData.isNull());
    QCOMPARE(root.Data, nullptr);
    QCOMPARE(a->Data, nullptr);
    QCOMPARE(a1->Data, nullptr);
  }

  void itemEvents() {
    TCategoryTree root;
    TCategoryTreeNode* node = addNode(&root, 1);
    node->ViewTag = 9;
    QList<ItemsEvent> events;
    // Each item change reports the node, its ViewTag and whether the node has items after the
    // change.
    node->OnItemsChanged = [&](TCategoryTreeNode* n, int tag, bool has) { events.append({n, tag, has}); };
    QObject x, y;
    node->AddItem(&x);
    node->AddItem(&x);  // duplicates allowed
    QCOMPARE(node->Items.size(), 2);
    QVERIFY(node->ContainsItem(&x));
    QVERIFY(!node->ContainsItem(&y));
    node->RemoveItem(&y);  // not linked: the event comes all the same
    node->RemoveItem(&x);  // the first occurrence only
    QCOMPARE(node->Items.size(), 1);
    node->DeleteItem(-1);  // outside: nothing, no event
    // With one item left, index 1 is past the end, so this call, like -1, changes nothing and
    // sends no event.
    node->DeleteItem(1);
    node->DeleteItem(0);
    QVERIFY(!node->HasItems());
    node->ClearItems();
    // Four true events come from the two adds and the two removes; false then comes from
    // DeleteItem(0) and again from ClearItems, which reports even on an empty list.
    QCOMPARE(events, QList<ItemsEvent>({{node, 9, true},
                                        {node, 9, true},
                                        {node, 9, true},
                                        {node, 9, true},
                                        {node, 9, false},
                                        {node, 9, false}}));
  }

  void recursiveItems() {
    TCategoryTree root;
    TCategoryTreeNode* a = addNode(&root, 1);
    TCategoryTreeNode* a1 = addNode(a, 2);
    TCategoryTreeNode* b = addNode(&root, 3);
    QObject x;
    QVERIFY(!root.HasItemsRecursive());
    a1->AddItem(&x);
    QVERIFY(root.HasItemsRecursive());
    QVERIFY(a->HasItemsRecursive());
    QVERIFY(!b->HasItemsRecursive());
    QVERIFY(!root.HasItems());
    QList<TCategoryTreeNode*> changed;
    // root is cast so that the initializer list has one element type.
    for (TCategoryTreeNode* n : {static_cast<TCategoryTreeNode*>(&root), a, a1, b})
      n->OnItemsChanged = [&](TCategoryTreeNode* node, int, bool) { changed.append(node); };
    root.ClearItemsRecursive();
    QVERIFY(!root.HasItemsRecursive());
    // ClearItemsRecursive notifies every node, with or without items, in depth-first order: root,
    // a, a1, b.
    QCOMPARE(changed, QList<TCategoryTreeNode*>({&root, a, a1, b}));
  }

  // Nodes of one tree linked to nodes of another, both ways.
  void linkedTrees() {
    TCategoryTree left, right;
    TCategoryTreeNode* l = addNode(&left, 1);
    TCategoryTreeNode* r = addNode(&right, 2);
    l->Twin = addNode(&left, 3);
    l->AddItem(r);
    r->AddItem(l);
    QVERIFY(l->ContainsItem(r) && r->ContainsItem(l));
    // Items holds QObject pointers, so a linked node comes back through qobject_cast.
    QCOMPARE(qobject_cast<TCategoryTreeNode*>(l->Items.first()), r);
  }
};

QTEST_GUILESS_MAIN(TestCategoryTree)
#include "tst_categorytree.moc"
