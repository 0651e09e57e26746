// The in-memory XML tree: nodes, attributes, copying, root management.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "xml_test_support.h"

namespace {

using pdfxmp_test::Dump;

// Checks that every child of `node`, recursively, points back at its parent.
bool ParentsConsistent(const CQueltXmlNode* node) {
  // Only the links below `node` are checked, not its own m_pParent, so a detached root passes and
  // so does a node without children. It recurses once per level, which suits the small trees here
  // but not the million-level one further down.
  for (const CQueltXmlNode* c = node->m_pFirstChild; c != nullptr; c = c->m_pNext) {
    if (c->m_pParent != node || !ParentsConsistent(c)) return false;
  }
  return true;
}

// Both helpers return a heap node that the caller owns until it is linked into a tree. The -1 is
// the line number these tests give to nodes that were not read from text.
CQueltXmlNode* Element(const wchar_t* name) { return new CQueltXmlNode(eElementNode, name, L"", -1); }
CQueltXmlNode* TextNode(const wchar_t* text) { return new CQueltXmlNode(eTextNode, L"text", text, -1); }

// r[a b c] built with AddChild; the caller owns r.
struct ThreeChildren {
  // The initialisers run before the constructor body, so all four nodes exist when the first
  // AddChild links them. a, b and c are borrowed pointers once linked.
  CQueltXmlNode* r = Element(L"r");
  CQueltXmlNode* a = Element(L"a");
  CQueltXmlNode* b = Element(L"b");
  CQueltXmlNode* c = Element(L"c");
  ThreeChildren() {
    r->AddChild(a);
    r->AddChild(b);
    r->AddChild(c);
  }
  // Deleting r also frees whatever is still linked below it. A test that takes a child out has to
  // delete that child itself.
  ~ThreeChildren() { delete r; }
};

// Each row goes through the free function and the node method, which have to agree. The empty
// string counts as white. Vertical tab and form feed do not, so iswspace could not stand in for
// this check.
TEST(XmlModel, IsWhiteOnlyAcceptsOnlyTheFourXmlBlanks) {
  const struct {
    const wchar_t* text;
    bool white;
  } rows[] = {
      {L"", true},          {L" ", true},          {L"\t\n\r ", true}, {L"\n  \n", true},
      {L" x ", false},      {L"\u00A0", false},    {L"\v", false},     {L"\f", false},
      {L"\u2028", false},   {L"  .", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(CQueltMBConv().ToMB(row.text));
    EXPECT_EQ(IsWhiteOnly(row.text), row.white);
    CQueltXmlNode node(eTextNode, L"text", row.text, -1);
    EXPECT_EQ(node.IsWhitespaceOnly(), row.white);
  }
}

// The constructor has no argument for m_bRawText, so a new node has to start with it false. Code
// that wants a raw text node sets the flag afterwards, as SampleTree does.
TEST(XmlModel, DetachedConstructorSetsEveryField) {
  CQueltXmlNode node(eCommentNode, L"comment", L"hello", 7);
  EXPECT_EQ(node.m_type, eCommentNode);
  EXPECT_EQ(node.m_name, L"comment");
  EXPECT_EQ(node.m_value, L"hello");
  EXPECT_EQ(node.m_pFirstAttr, nullptr);
  EXPECT_EQ(node.m_pParent, nullptr);
  EXPECT_EQ(node.m_pFirstChild, nullptr);
  EXPECT_EQ(node.m_pNext, nullptr);
  EXPECT_EQ(node.m_line, 7);
  EXPECT_FALSE(node.m_bRawText);
}

// The values are pinned as plain numbers and the size as four bytes, so reordering the enumerators
// or changing the underlying type fails here.
TEST(XmlModel, NodeTypeValuesAreTheDomNumbers) {
  EXPECT_EQ(static_cast<int>(eElementNode), 1);
  EXPECT_EQ(static_cast<int>(eTextNode), 3);
  EXPECT_EQ(static_cast<int>(eCDataNode), 4);
  EXPECT_EQ(static_cast<int>(eProcessingInstructionNode), 7);
  EXPECT_EQ(static_cast<int>(eCommentNode), 8);
  EXPECT_EQ(static_cast<int>(eDocumentNode), 9);
  EXPECT_EQ(sizeof(CQueltXmlNodeType), 4u);
}

TEST(XmlModel, ParentConstructorPutsNodeAtHeadOfChildList) {
  CQueltXmlNode* parent = Element(L"p");
  // This node lives on the stack and must not end up owned by a tree. It only serves as a
  // next-node argument that can be recognised by its address.
  CQueltXmlNode stray(eElementNode, L"stray", L"", -1);
  // No children yet: the next-node argument is kept.
  CQueltXmlNode* first =
      new CQueltXmlNode(parent, eElementNode, L"first", L"", new CQueltXmlAttribute(L"k", L"v", nullptr), nullptr, 3);
  EXPECT_EQ(parent->m_pFirstChild, first);
  EXPECT_EQ(first->m_pParent, parent);
  EXPECT_EQ(first->m_line, 3);
  // With children: the old first child overrides the next-node argument.
  CQueltXmlNode* second = new CQueltXmlNode(parent, eTextNode, L"text", L"t", nullptr, &stray, 4);
  // The later node comes first: this constructor pushes at the head, so building children with it
  // reverses their order, while AddChild keeps it.
  EXPECT_EQ(second->m_pNext, first);
  EXPECT_EQ(Dump(parent), "<p>[T't' <first k='v'>]");
  delete parent;

  // Without a parent there is no child list to take a sibling from, so the argument stands. The
  // link is cleared again before the end of the scope, so that `detached` is destroyed with no
  // pointer to another stack object.
  CQueltXmlNode detached(nullptr, eElementNode, L"d", L"", nullptr, &stray, -1);
  EXPECT_EQ(detached.m_pNext, &stray);
  detached.m_pNext = nullptr;
}

TEST(XmlModel, AddChildAppendsAndRelinks) {
  ThreeChildren t;
  EXPECT_EQ(Dump(t.r), "<r>[<a> <b> <c>]");
  EXPECT_TRUE(ParentsConsistent(t.r));
  // A node arriving with a stale sibling pointer gets it cleared.
  CQueltXmlNode* d = Element(L"d");
  // If AddChild kept this pointer, the list would run a, b, c, d and back to a, and any walk along
  // m_pNext would never end.
  d->m_pNext = t.a;
  t.r->AddChild(d);
  EXPECT_EQ(d->m_pNext, nullptr);
  EXPECT_EQ(Dump(t.r), "<r>[<a> <b> <c> <d>]");
  // A null child is ignored and leaves the list as it was.
  t.r->AddChild(nullptr);
  EXPECT_EQ(Dump(t.r), "<r>[<a> <b> <c> <d>]");
}

TEST(XmlModel, InsertChildLinksBeforeTheGivenNode) {
  const struct {
    const char* label;
    int before;  // -1 null, 0..2 a..c, 3 a node that is not a child
    bool linked;
    const char* expected;
  } rows[] = {
      {"null goes first", -1, true, "<r>[<x> <a> <b> <c>]"},
      {"before the first child", 0, true, "<r>[<x> <a> <b> <c>]"},
      {"before a middle child", 1, true, "<r>[<a> <x> <b> <c>]"},
      {"before the last child", 2, true, "<r>[<a> <b> <x> <c>]"},
      {"not a child", 3, false, "<r>[<a> <b> <c>]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    ThreeChildren t;
    // The outsider has no parent and is never linked, so it can live on the stack. It fills slot 3
    // of the targets, the row where the insertion has to be refused.
    CQueltXmlNode outsider(eElementNode, L"o", L"", -1);
    CQueltXmlNode* targets[] = {t.a, t.b, t.c, &outsider};
    CQueltXmlNode* x = Element(L"x");
    // The result also tells who owns x. After true it belongs to the tree and goes away with t;
    // after false it is still the caller's, which is why the else branch deletes it.
    EXPECT_EQ(t.r->InsertChild(x, row.before < 0 ? nullptr : targets[row.before]), row.linked);
    EXPECT_EQ(Dump(t.r), row.expected);
    if (row.linked) {
      EXPECT_EQ(x->m_pParent, t.r);
      EXPECT_TRUE(ParentsConsistent(t.r));
    } else {
      EXPECT_EQ(x->m_pParent, nullptr);
      delete x;
    }
  }
}

TEST(XmlModel, InsertChildIntoEmptyList) {
  CQueltXmlNode r(eElementNode, L"r", L"", -1);
  // A null position means the head of the list, which also works when there is no child yet. A
  // null node to insert is refused with false, unlike AddChild, which returns nothing to test.
  EXPECT_TRUE(r.InsertChild(Element(L"x"), nullptr));
  EXPECT_EQ(Dump(&r), "<r>[<x>]");
  EXPECT_FALSE(r.InsertChild(nullptr, nullptr));
}

// Null means the head here as well, just as in InsertChild, so neither method appends when given
// null. To append, pass the last child here or call AddChild.
TEST(XmlModel, InsertChildAfterLinksBehindTheGivenNode) {
  const struct {
    const char* label;
    int after;  // -1 null, 0..2 a..c
    const char* expected;
  } rows[] = {
      {"null goes first", -1, "<r>[<x> <a> <b> <c>]"},
      {"after the first child", 0, "<r>[<a> <x> <b> <c>]"},
      {"after the last child", 2, "<r>[<a> <b> <c> <x>]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    ThreeChildren t;
    CQueltXmlNode* targets[] = {t.a, t.b, t.c};
    CQueltXmlNode* x = Element(L"x");
    EXPECT_TRUE(t.r->InsertChildAfter(x, row.after < 0 ? nullptr : targets[row.after]));
    EXPECT_EQ(Dump(t.r), row.expected);
    EXPECT_TRUE(ParentsConsistent(t.r));
  }
}

TEST(XmlModel, RemoveChildUnlinksWithoutDestroying) {
  const struct {
    int which;  // 0..2 a..c
    const char* expected;
  } rows[] = {{0, "<r>[<b> <c>]"}, {1, "<r>[<a> <c>]"}, {2, "<r>[<a> <b>]"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.which);
    ThreeChildren t;
    // The three rows cover the head, a middle node and the tail. Removing the head has to move
    // m_pFirstChild, while the other two relink the node in front.
    CQueltXmlNode* targets[] = {t.a, t.b, t.c};
    CQueltXmlNode* removed = targets[row.which];
    EXPECT_TRUE(t.r->RemoveChild(removed));
    EXPECT_EQ(Dump(t.r), row.expected);
    EXPECT_EQ(removed->m_pParent, nullptr);
    // With the sibling pointer cleared, the removed node can be deleted or linked elsewhere
    // without dragging the rest of its old list along.
    EXPECT_EQ(removed->m_pNext, nullptr);
    EXPECT_FALSE(t.r->RemoveChild(removed));  // no longer there
    EXPECT_EQ(Dump(t.r), row.expected);
    // The tree no longer reaches this node, so the destructor of t will not free it.
    delete removed;
  }
  CQueltXmlNode empty(eElementNode, L"e", L"", -1);
  CQueltXmlNode other(eElementNode, L"o", L"", -1);
  EXPECT_FALSE(empty.RemoveChild(&other));
  EXPECT_FALSE(empty.RemoveChild(nullptr));
}

TEST(XmlModel, AttributeListKeepsInsertionOrderAndDuplicates) {
  CQueltXmlNode n(eElementNode, L"e", L"", -1);
  n.AddAttribute(L"a", L"1");
  n.AddAttribute(L"b", L"2");
  n.AddAttribute(L"a", L"3");
  // AddProperty appends to the same list as AddAttribute, so c comes out last in the dump.
  n.AddProperty(L"c", L"4");
  EXPECT_EQ(Dump(&n), "<e a='1' b='2' a='3' c='4'>");

  std::wstring value = L"untouched";
  EXPECT_TRUE(n.GetAttribute(L"a", &value));
  EXPECT_EQ(value, L"1");  // the first of two
  // Names match exactly, including case. A failed lookup leaves the output string alone, so it
  // still holds the 1 from the hit before.
  EXPECT_FALSE(n.GetAttribute(L"A", &value));
  EXPECT_FALSE(n.GetAttribute(L"", &value));
  EXPECT_EQ(value, L"1");
  // A null output pointer gives false even though the attribute exists. HasAttribute is the call
  // for a mere existence test.
  EXPECT_FALSE(n.GetAttribute(L"a", nullptr));
  EXPECT_EQ(n.GetAttribute(L"b", L"dflt"), L"2");
  EXPECT_EQ(n.GetAttribute(L"z", L"dflt"), L"dflt");
  EXPECT_TRUE(n.HasAttribute(L"c"));
  EXPECT_FALSE(n.HasAttribute(L"ab"));
}

// Deleting a from a='1' b='2' a='3' ab='5' drops only the 1, so a later lookup of a would find 3.
// The rows hit the head, middle and tail of the list, and ab and abc show that a shared prefix is
// not a match.
TEST(XmlModel, DeleteAttributeRemovesOnlyTheFirstExactMatch) {
  const struct {
    const wchar_t* name;
    bool deleted;
    const char* expected;
  } rows[] = {
      {L"a", true, "<e b='2' a='3' ab='5'>"},
      {L"ab", true, "<e a='1' b='2' a='3'>"},
      {L"b", true, "<e a='1' a='3' ab='5'>"},
      {L"A", false, "<e a='1' b='2' a='3' ab='5'>"},
      {L"", false, "<e a='1' b='2' a='3' ab='5'>"},
      {L"abc", false, "<e a='1' b='2' a='3' ab='5'>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(CQueltMBConv().ToMB(row.name));
    // Each row needs a fresh node, because a successful deletion changes the list.
    CQueltXmlNode n(eElementNode, L"e", L"", -1);
    n.AddAttribute(L"a", L"1");
    n.AddAttribute(L"b", L"2");
    n.AddAttribute(L"a", L"3");
    n.AddAttribute(L"ab", L"5");
    EXPECT_EQ(n.DeleteAttribute(row.name), row.deleted);
    EXPECT_EQ(Dump(&n), row.expected);
  }
  CQueltXmlNode bare(eElementNode, L"e", L"", -1);
  EXPECT_FALSE(bare.DeleteProperty(L"a"));
}

TEST(XmlModel, AddAttributePointerTakesTheWholeChain) {
  CQueltXmlNode n(eElementNode, L"e", L"", -1);
  n.AddAttribute(L"first", L"0");
  // The third constructor argument links y behind x. The node takes over both, so the caller must
  // not delete them, and the next attribute has to go behind y, not x, or y would drop out of the
  // list.
  n.AddAttribute(new CQueltXmlAttribute(L"x", L"1", new CQueltXmlAttribute(L"y", L"2", nullptr)));
  n.AddAttribute(static_cast<CQueltXmlAttribute*>(nullptr));
  n.AddAttribute(L"last", L"3");
  EXPECT_EQ(Dump(&n), "<e first='0' x='1' y='2' last='3'>");
}

TEST(XmlModel, GetNodeContentReturnsFirstTextOrCData) {
  const struct {
    const char* label;
    std::vector<CQueltXmlNodeType> kinds;
    const wchar_t* expected;
  } rows[] = {
      {"no children", {}, L""},
      {"elements and comments only", {eElementNode, eCommentNode}, L""},
      {"text after an element", {eElementNode, eTextNode, eCDataNode}, L"v1"},
      {"cdata first", {eCDataNode, eTextNode}, L"v0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CQueltXmlNode n(eElementNode, L"e", L"", -1);
    for (size_t i = 0; i < row.kinds.size(); ++i) {
      // The value carries the child's index, so the expected text tells which child was picked. In
      // the third row v1 is the text at index 1; the CDATA v2 behind it is not joined on.
      n.AddChild(new CQueltXmlNode(row.kinds[i], L"k", L"v" + std::to_wstring(i), -1));
    }
    EXPECT_EQ(n.GetNodeContent(), row.expected);
  }
}

// For `great` the nodes c and g lie between it and the root, which gives 2. Zero therefore means a
// direct child, and -1 means the argument is not an ancestor, the node itself included. With null,
// all ancestors count: g, c and r make 3.
TEST(XmlModel, GetDepthCountsNodesStrictlyBetween) {
  CQueltXmlNode root(eElementNode, L"r", L"", -1);
  CQueltXmlNode* child = Element(L"c");
  CQueltXmlNode* grandchild = Element(L"g");
  CQueltXmlNode* great = Element(L"gg");
  root.AddChild(child);
  child->AddChild(grandchild);
  grandchild->AddChild(great);
  CQueltXmlNode* sibling = Element(L"s");
  root.AddChild(sibling);

  EXPECT_EQ(child->GetDepth(&root), 0);
  EXPECT_EQ(grandchild->GetDepth(&root), 1);
  EXPECT_EQ(great->GetDepth(&root), 2);
  EXPECT_EQ(great->GetDepth(child), 1);
  EXPECT_EQ(great->GetDepth(sibling), -1);  // not an ancestor
  EXPECT_EQ(child->GetDepth(grandchild), -1);
  EXPECT_EQ(root.GetDepth(&root), -1);
  EXPECT_EQ(great->GetDepth(nullptr), 3);
  EXPECT_EQ(root.GetDepth(nullptr), 0);
}

// r(a='1')[T'x' <c k='v'>[D'd'] ?pi'data' !'note'], line numbers 1..6, the
// text node raw.
CQueltXmlNode* SampleTree() {
  // The lines are numbered in document order, parent before children, so a copy that loses or
  // swaps one shows up in CollectLines. The caller owns the returned tree.
  CQueltXmlNode* r = new CQueltXmlNode(eElementNode, L"r", L"", 1);
  r->AddAttribute(L"a", L"1");
  CQueltXmlNode* t = new CQueltXmlNode(eTextNode, L"text", L"x", 2);
  t->m_bRawText = true;
  r->AddChild(t);
  CQueltXmlNode* c = new CQueltXmlNode(eElementNode, L"c", L"", 3);
  c->AddAttribute(L"k", L"v");
  c->AddChild(new CQueltXmlNode(eCDataNode, L"cdata", L"d", 4));
  r->AddChild(c);
  r->AddChild(new CQueltXmlNode(eProcessingInstructionNode, L"pi", L"data", 5));
  r->AddChild(new CQueltXmlNode(eCommentNode, L"comment", L"note", 6));
  return r;
}

// Line numbers do not appear in the dump strings, so they are gathered separately. The parent is
// pushed before its children, which yields 1 to 6 for SampleTree.
void CollectLines(const CQueltXmlNode* n, std::vector<int>& lines) {
  lines.push_back(n->m_line);
  for (const CQueltXmlNode* c = n->m_pFirstChild; c != nullptr; c = c->m_pNext) CollectLines(c, lines);
}

TEST(XmlModel, CopyConstructorMakesADetachedDeepCopy) {
  // The source is given a parent and a following sibling on purpose. Otherwise the null checks on
  // the copy's m_pParent and m_pNext would prove nothing.
  CQueltXmlNode parent(eElementNode, L"p", L"", -1);
  CQueltXmlNode* source = SampleTree();
  parent.AddChild(source);
  parent.AddChild(Element(L"after"));

  CQueltXmlNode copy(*source);
  EXPECT_EQ(Dump(&copy), "<r a='1'>[T'x' <c k='v'>[D'd'] ?pi'data' !'note']");
  EXPECT_EQ(copy.m_pParent, nullptr);
  EXPECT_EQ(copy.m_pNext, nullptr);
  EXPECT_TRUE(ParentsConsistent(&copy));
  EXPECT_TRUE(copy.m_pFirstChild->m_bRawText);
  std::vector<int> lines;
  CollectLines(&copy, lines);
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 4, 5, 6}));

  // Nothing is shared with the source.
  copy.m_pFirstChild->m_value = L"changed";
  copy.m_pFirstAttr->m_value = L"changed";
  EXPECT_EQ(Dump(source), "<r a='1'>[T'x' <c k='v'>[D'd'] ?pi'data' !'note']");
}

TEST(XmlModel, AssignmentReplacesContentAndKeepsThePlaceInTheTree) {
  CQueltXmlNode parent(eElementNode, L"p", L"", -1);
  CQueltXmlNode* target = Element(L"old");
  target->AddAttribute(L"gone", L"1");
  target->AddChild(TextNode(L"gone too"));
  parent.AddChild(target);
  parent.AddChild(Element(L"after"));

  CQueltXmlNode* source = SampleTree();
  *target = *source;
  // Name, attributes, children and line come from the source, while the parent and the following
  // sibling stay those of the target. That is why `after` is still in the list.
  EXPECT_EQ(Dump(&parent), "<p>[<r a='1'>[T'x' <c k='v'>[D'd'] ?pi'data' !'note'] <after>]");
  EXPECT_EQ(target->m_pParent, &parent);
  EXPECT_EQ(target->m_line, 1);
  EXPECT_TRUE(ParentsConsistent(&parent));
  // Assignment copied the source and took nothing over, so it still has to be freed here.
  delete source;
}

TEST(XmlModel, AssignmentFromItselfOrItsOwnSubtreeIsSafe) {
  CQueltXmlNode* tree = SampleTree();
  *tree = *tree;
  EXPECT_EQ(Dump(tree), "<r a='1'>[T'x' <c k='v'>[D'd'] ?pi'data' !'note']");

  // The source is destroyed along with the old children: it is copied out
  // first.
  CQueltXmlNode* c = tree->m_pFirstChild->m_pNext;
  *tree = *c;
  // c was one of the children the assignment destroyed. The pointer is dead from here on, and only
  // `tree` may be looked at.
  EXPECT_EQ(Dump(tree), "<c k='v'>[D'd']");
  EXPECT_TRUE(ParentsConsistent(tree));
  delete tree;
}

TEST(XmlModel, DestroyingAVeryDeepTreeDoesNotRecurse) {
  // Far deeper than any loaded document may be; destruction must not use
  // one stack frame per level.
  constexpr int kDepth = 1000000;
  CQueltXmlNode* top = Element(L"d");
  CQueltXmlNode* node = top;
  for (int i = 0; i < kDepth; ++i) {
    CQueltXmlNode* child = Element(L"d");
    // On a node without children, inserting after null simply makes the child the first one.
    node->InsertChildAfter(child, nullptr);
    node->AddAttribute(L"a", L"b");
    node = child;
  }
  // The last node lies kDepth levels below top, and GetDepth leaves out both ends, hence one less.
  // With a single level the result would be 0.
  EXPECT_EQ(node->GetDepth(top), kDepth - 1);
  delete top;
}

// ---------------------------------------------------------------------------
// Documents

TEST(XmlModel, DefaultDocumentIsEmpty) {
  CQueltXmlDocument doc;
  EXPECT_EQ(doc.m_version, "1.0");
  EXPECT_EQ(doc.m_encoding, "UTF-8");
  // The document node is made on demand by SetRoot or AppendToProlog. Until then it is null, and
  // GetRoot and DetachRoot have to cope with that.
  EXPECT_EQ(doc.m_pDocNode, nullptr);
  EXPECT_EQ(doc.GetRoot(), nullptr);
  EXPECT_EQ(doc.DetachRoot(), nullptr);
}

// The document node's children as a dump, e.g. "#[?a'' <r> ?b'']".
std::string DumpDoc(const CQueltXmlDocument& doc) { return Dump(doc.m_pDocNode); }

CQueltXmlNode* Pi(const wchar_t* target) {
  return new CQueltXmlNode(eProcessingInstructionNode, target, L"", -1);
}

TEST(XmlModel, SetRootCreatesReplacesOrAppends) {
  {
    SCOPED_TRACE("no document node");
    CQueltXmlDocument doc;
    CQueltXmlNode* root = Element(L"r");
    doc.SetRoot(root);
    EXPECT_EQ(DumpDoc(doc), "#[<r>]");
    EXPECT_EQ(doc.m_pDocNode->m_type, eDocumentNode);
    EXPECT_EQ(doc.m_pDocNode->m_line, -1);
    EXPECT_EQ(doc.GetRoot(), root);
    EXPECT_EQ(root->m_pParent, doc.m_pDocNode);
  }
  {
    SCOPED_TRACE("old root replaced in place, neighbours kept");
    CQueltXmlDocument doc;
    doc.AppendToProlog(Pi(L"a"));
    doc.SetRoot(Element(L"old"));
    doc.m_pDocNode->AddChild(Pi(L"b"));
    CQueltXmlNode* fresh = Element(L"new");
    // Replacing keeps the position of the old root: the new one stands between a and b instead of
    // moving to the end.
    doc.SetRoot(fresh);
    EXPECT_EQ(DumpDoc(doc), "#[?a'' <new> ?b'']");
    EXPECT_EQ(fresh->m_pParent, doc.m_pDocNode);
    // Freeing the old root before comparing would destroy the very node being set. Null does not
    // clear the root either; DetachRoot is the way to take it out.
    doc.SetRoot(fresh);  // already the root: nothing happens
    doc.SetRoot(nullptr);
    EXPECT_EQ(DumpDoc(doc), "#[?a'' <new> ?b'']");
  }
  {
    SCOPED_TRACE("root first among its neighbours");
    CQueltXmlDocument doc;
    // With no node in front of the root, the replacement has to become the document node's
    // m_pFirstChild.
    doc.SetRoot(Element(L"old"));
    doc.m_pDocNode->AddChild(Pi(L"b"));
    doc.SetRoot(Element(L"new"));
    EXPECT_EQ(DumpDoc(doc), "#[<new> ?b'']");
  }
}

TEST(XmlModel, DetachRootThenSetRootAppendsAfterEveryOtherNode) {
  CQueltXmlDocument doc;
  doc.AppendToProlog(Pi(L"a"));
  doc.SetRoot(Element(L"r"));
  doc.m_pDocNode->AddChild(Pi(L"b"));
  ASSERT_EQ(DumpDoc(doc), "#[?a'' <r> ?b'']");

  // DetachRoot hands the node to the caller, and its place between a and b is not remembered. The
  // later SetRoot finds no root to replace and appends behind b.
  CQueltXmlNode* old = doc.DetachRoot();
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->m_pParent, nullptr);
  EXPECT_EQ(old->m_pNext, nullptr);
  EXPECT_EQ(DumpDoc(doc), "#[?a'' ?b'']");
  EXPECT_EQ(doc.GetRoot(), nullptr);
  EXPECT_EQ(doc.DetachRoot(), nullptr);

  // The usual wrapping of a root in a new element.
  CQueltXmlNode* wrapper = Element(L"wrap");
  // The old root had to be detached first, since SetRoot would otherwise replace it. Adding it to
  // the wrapper afterwards puts it back under the document's ownership.
  doc.SetRoot(wrapper);
  wrapper->AddChild(old);
  EXPECT_EQ(DumpDoc(doc), "#[?a'' ?b'' <wrap>[<r>]]");
}

TEST(XmlModel, AppendToPrologGoesBeforeTheRoot) {
  CQueltXmlDocument doc;
  doc.AppendToProlog(Pi(L"a"));  // creates the document node
  EXPECT_EQ(DumpDoc(doc), "#[?a'']");
  doc.AppendToProlog(Pi(L"b"));
  doc.SetRoot(Element(L"r"));
  // Once there is a root, the new node goes directly in front of it and behind earlier entries,
  // giving a, b, c, r. Without a root it goes to the end.
  doc.AppendToProlog(new CQueltXmlNode(eCommentNode, L"comment", L"c", -1));
  doc.AppendToProlog(nullptr);
  EXPECT_EQ(DumpDoc(doc), "#[?a'' ?b'' !'c' <r>]");
  EXPECT_TRUE(ParentsConsistent(doc.m_pDocNode));
}

TEST(XmlModel, DocumentCopyAndAssignmentAreDeep) {
  CQueltXmlDocument source;
  // Version and encoding differ from the defaults 1.0 and UTF-8, so a copy that forgot them would
  // be noticed.
  source.m_version = "1.1";
  source.m_encoding = "ISO-8859-1";
  source.AppendToProlog(Pi(L"a"));
  source.SetRoot(SampleTree());

  CQueltXmlDocument copy(source);
  EXPECT_EQ(copy.m_version, "1.1");
  EXPECT_EQ(copy.m_encoding, "ISO-8859-1");
  EXPECT_EQ(DumpDoc(copy), DumpDoc(source));
  // The dumps are equal but the root pointers differ, which shows that the copy has nodes of its
  // own.
  EXPECT_NE(copy.GetRoot(), source.GetRoot());
  EXPECT_EQ(copy.m_pDocNode->m_pParent, nullptr);

  CQueltXmlDocument assigned;
  assigned.SetRoot(Element(L"replaced"));
  assigned = source;
  EXPECT_EQ(DumpDoc(assigned), "#[?a'' <r a='1'>[T'x' <c k='v'>[D'd'] ?pi'data' !'note']]");
  EXPECT_EQ(assigned.m_encoding, "ISO-8859-1");
  const CQueltXmlDocument& same = assigned;
  // The alias makes this an assignment of the document to itself, which must leave the content
  // intact.
  assigned = same;
  EXPECT_EQ(DumpDoc(assigned), DumpDoc(source));

  CQueltXmlDocument empty;
  // Assigning an empty document drops the whole tree, back to a null document node, and resets the
  // version from 1.1 to 1.0.
  assigned = empty;
  EXPECT_EQ(assigned.m_pDocNode, nullptr);
  EXPECT_EQ(assigned.m_version, "1.0");
  CQueltXmlDocument emptyCopy(empty);
  EXPECT_EQ(emptyCopy.m_pDocNode, nullptr);
}

}  // namespace

// Namespace scoping: the nearest declaration wins, a declaration on an
// ancestor reaches every descendant, "xml" is always bound and an empty
// default declaration undeclares the default.
TEST(XmlModel, NamespaceInScopeFollowsXmlNamespacesScoping) {
  CQueltXmlDocument doc;
  const std::string text =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/' xmlns:dc='urn:outer' xmlns='urn:default'>"
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description xmlns:dc='urn:inner'><dc:title xmlns:p='urn:p'><q xmlns=''/></dc:title>"
      "</rdf:Description></rdf:RDF></x:xmpmeta>";
  // This has to be an ASSERT, because the lines below follow pointers that would be null after a
  // failed load. The markup has no blanks between tags, so each m_pFirstChild is the next element
  // and not a text node.
  ASSERT_TRUE(LoadXmlBytes(doc, text.data(), text.size(), 0));
  CQueltXmlNode* meta = doc.GetRoot();
  CQueltXmlNode* rdf = meta->m_pFirstChild;
  CQueltXmlNode* desc = rdf->m_pFirstChild;
  CQueltXmlNode* title = desc->m_pFirstChild;
  CQueltXmlNode* q = title->m_pFirstChild;
  // The lookup returns null for an unbound prefix. Turning that into a marker string lets bound
  // and unbound cases be compared in the same way.
  auto in = [](const CQueltXmlNode* n, const wchar_t* prefix) {
    const std::wstring* uri = pdfxmp::NamespaceInScope(n, prefix);
    return uri ? *uri : std::wstring(L"(none)");
  };
  EXPECT_EQ(in(rdf, L"dc"), L"urn:outer");
  EXPECT_EQ(in(desc, L"dc"), L"urn:inner");
  // Going up from q, the declaration on rdf:Description is met before the one on the root, so
  // urn:inner hides urn:outer.
  EXPECT_EQ(in(q, L"dc"), L"urn:inner");
  EXPECT_EQ(in(q, L"rdf"), L"http://www.w3.org/1999/02/22-rdf-syntax-ns#");
  EXPECT_EQ(in(q, L"p"), L"urn:p");
  // The prefix p is declared on dc:title, a child of this node. Declarations reach downwards only,
  // so it is unbound here.
  EXPECT_EQ(in(desc, L"p"), L"(none)");
  EXPECT_EQ(in(meta, L"xml"), L"http://www.w3.org/XML/1998/namespace");
  EXPECT_EQ(in(title, L""), L"urn:default");
  // The empty declaration on q hides urn:default from the root element. The result is null, the
  // same as for a prefix never declared, and not a pointer to an empty string.
  EXPECT_EQ(in(q, L""), L"(none)");
  EXPECT_EQ(in(nullptr, L"dc"), L"(none)");
}
