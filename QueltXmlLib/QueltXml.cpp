/*
 * Builds, deep-copies, edits, searches and frees an XML tree held in singly linked lists of raw
 * pointers. A node owns its children and attributes through the first pointer and the m_pNext
 * links, while m_pParent only points back up, so an edit has to keep sibling link and parent
 * pointer in step. Copying, by constructor or assignment, ends in CopyLists; freeing ends in
 * DestroyAttributes and DestroyChildren. A document holds a single top node whose element child is
 * the root, and the setters create that node on demand. The namespace lookups climb m_pParent and
 * read declarations as plain attributes.
 */
#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"

#include <memory>

bool IsWhiteOnly(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c != L'\t' && c != L'\n' && c != L'\r' && c != L' ') return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// CQueltXmlAttribute

CQueltXmlAttribute::CQueltXmlAttribute(const std::wstring& name, const std::wstring& value, CQueltXmlAttribute* next)
    : m_name(name), m_value(value), m_pNext(next) {}

CQueltXmlAttribute::~CQueltXmlAttribute() = default;

// ---------------------------------------------------------------------------
// CQueltXmlNode: construction, copying, destruction

CQueltXmlNode::CQueltXmlNode(CQueltXmlNode* parent, CQueltXmlNodeType type, const std::wstring& name,
                             const std::wstring& value, CQueltXmlAttribute* attrs, CQueltXmlNode* next, int line)
    : m_type(type),
      m_name(name),
      m_value(value),
      m_pFirstAttr(attrs),
      m_pParent(parent),
      m_pFirstChild(nullptr),
      m_pNext(next),
      m_line(line),
      m_bRawText(false) {
  // Linking at the head costs no list walk but reverses the order: creating a, b, c under one
  // parent leaves the list c, b, a. Use AddChild with a detached node to keep document order.
  if (parent != nullptr) {
    if (parent->m_pFirstChild != nullptr) m_pNext = parent->m_pFirstChild;
    parent->m_pFirstChild = this;
  }
}

CQueltXmlNode::CQueltXmlNode(CQueltXmlNodeType type, const std::wstring& name, const std::wstring& value, int line)
    : CQueltXmlNode(nullptr, type, name, value, nullptr, nullptr, line) {}

// The strings are copy-constructed, which gives them buffers of exactly
// their length (an assignment into an empty string may round up).
CQueltXmlNode::CQueltXmlNode(const CQueltXmlNode& other)
    : m_type(other.m_type),
      m_name(other.m_name),
      m_value(other.m_value),
      m_pFirstAttr(nullptr),
      m_pParent(nullptr),
      m_pFirstChild(nullptr),
      m_pNext(nullptr),
      m_line(other.m_line),
      m_column(other.m_column),
      m_bRawText(other.m_bRawText) {
  // Not a delegating constructor: the destructor would not run on a throw.
  try {
    CopyLists(other);
  } catch (...) {
    // The strings are released by the language when a constructor throws, but the raw lists are
    // not, so the copies linked so far are freed by hand.
    DestroyAttributes();
    DestroyChildren();
    throw;
  }
}

CQueltXmlNode& CQueltXmlNode::operator=(const CQueltXmlNode& other) {
  DoCopy(other);
  return *this;
}

CQueltXmlNode::~CQueltXmlNode() {
  DestroyAttributes();
  DestroyChildren();
}

void CQueltXmlNode::DestroyAttributes() {
  CQueltXmlAttribute* attr = m_pFirstAttr;
  m_pFirstAttr = nullptr;
  while (attr != nullptr) {
    CQueltXmlAttribute* next = attr->m_pNext;
    delete attr;
    attr = next;
  }
}

// Deletes every descendant without recursion: before a node is deleted its
// children are moved to the front of the pending list, so each node dies
// childless. Every child list is walked once, so the cost stays linear.
void CQueltXmlNode::DestroyChildren() {
  // Example: with children A (holding A1, A2) and B, pending goes A, B; then A1, A2, B once A is
  // taken off; then A2, B; then B.
  CQueltXmlNode* pending = m_pFirstChild;
  m_pFirstChild = nullptr;
  while (pending != nullptr) {
    CQueltXmlNode* node = pending;
    pending = node->m_pNext;
    if (CQueltXmlNode* children = node->m_pFirstChild) {
      CQueltXmlNode* last = children;
      while (last->m_pNext != nullptr) last = last->m_pNext;
      last->m_pNext = pending;
      pending = children;
      // Without this reset the destructor run by the delete below would free the children that now
      // sit in the pending list, and they would be deleted twice.
      node->m_pFirstChild = nullptr;
    }
    delete node;
  }
}

void CQueltXmlNode::DoCopy(const CQueltXmlNode& source) {
  if (&source == this) return;
  // When the source lies inside this node's subtree, destroying our lists
  // would destroy the source: copy it out first.
  for (const CQueltXmlNode* p = source.m_pParent; p != nullptr; p = p->m_pParent) {
    if (p == this) {
      // The snapshot is detached, so its m_pParent is null and the nested DoCopy passes the
      // ancestor loop at once; the recursion goes one level deep. The source itself dies with the
      // old children during that call.
      const CQueltXmlNode snapshot(source);
      DoCopy(snapshot);
      return;
    }
  }
  DestroyChildren();
  DestroyAttributes();
  CopyFrom(source);
}

// Copies into a node whose lists are empty.
void CQueltXmlNode::CopyFrom(const CQueltXmlNode& source) {
  m_type = source.m_type;
  m_name = source.m_name;
  m_value = source.m_value;
  m_line = source.m_line;
  m_column = source.m_column;
  m_bRawText = source.m_bRawText;
  CopyLists(source);
}

// Copies the child and attribute lists into a node whose lists are empty.
// Children are appended behind the last copy (not through AddChild, which
// walks the list), so a long sibling list copies in linear time; the
// recursion goes into children only.
void CQueltXmlNode::CopyLists(const CQueltXmlNode& source) {
  CQueltXmlNode* last = nullptr;
  for (const CQueltXmlNode* child = source.m_pFirstChild; child != nullptr; child = child->m_pNext) {
    // The smart pointer owns the copy only until it is linked. Nodes already linked belong to this
    // node, so when a later allocation throws they are freed with it or by the copy constructor's
    // handler.
    std::unique_ptr<CQueltXmlNode> copy(new CQueltXmlNode(*child));
    // For the first child `last` is null, which makes the copy the head of the list. The call also
    // sets m_pParent, which the copy constructor leaves null.
    InsertChildAfter(copy.get(), last);
    last = copy.release();
  }

  // Attributes are gathered in a local chain and handed over in one piece, so the list end is not
  // searched for again with each one. Until the handover the node does not own them, hence the
  // cleanup in the handler.
  CQueltXmlAttribute* head = nullptr;
  CQueltXmlAttribute* tail = nullptr;
  try {
    for (const CQueltXmlAttribute* attr = source.m_pFirstAttr; attr != nullptr; attr = attr->m_pNext) {
      CQueltXmlAttribute* copy = new CQueltXmlAttribute(attr->m_name, attr->m_value, nullptr);
      (tail != nullptr ? tail->m_pNext : head) = copy;
      tail = copy;
    }
  } catch (...) {
    while (head != nullptr) {
      CQueltXmlAttribute* next = head->m_pNext;
      delete head;
      head = next;
    }
    throw;
  }
  // A source without attributes leaves `head` null, which is ignored here.
  AddAttribute(head);
}

// ---------------------------------------------------------------------------
// CQueltXmlNode: tree operations

void CQueltXmlNode::AddChild(CQueltXmlNode* child) {
  if (child == nullptr) return;
  // Cuts off whatever followed the child before. The old parent's list is not touched, so a child
  // still linked elsewhere must go through RemoveChild first.
  child->m_pNext = nullptr;
  child->m_pParent = this;
  if (m_pFirstChild == nullptr) {
    m_pFirstChild = child;
    return;
  }
  // The walk makes each append cost as much as the list is long; InsertChildAfter with a
  // remembered last child avoids that for long runs.
  CQueltXmlNode* last = m_pFirstChild;
  while (last->m_pNext != nullptr) last = last->m_pNext;
  last->m_pNext = child;
}

bool CQueltXmlNode::InsertChild(CQueltXmlNode* child, CQueltXmlNode* before) {
  if (child == nullptr) return false;
  if (before == nullptr || before == m_pFirstChild) {
    child->m_pNext = m_pFirstChild;
    m_pFirstChild = child;
    child->m_pParent = this;
    return true;
  }
  // The head was handled above, so only the links behind it are compared. `before` is not null
  // here, so the end of the list cannot match, and nothing is written until the place is found.
  for (CQueltXmlNode* prev = m_pFirstChild; prev != nullptr; prev = prev->m_pNext) {
    if (prev->m_pNext == before) {
      child->m_pNext = before;
      prev->m_pNext = child;
      child->m_pParent = this;
      return true;
    }
  }
  return false;
}

bool CQueltXmlNode::InsertChildAfter(CQueltXmlNode* child, CQueltXmlNode* after) {
  if (child == nullptr) return false;
  if (after == nullptr) {
    child->m_pNext = m_pFirstChild;
    m_pFirstChild = child;
  } else {
    // The child must take over the rest of the list before `after` is redirected, or the following
    // siblings would be lost.
    child->m_pNext = after->m_pNext;
    after->m_pNext = child;
  }
  child->m_pParent = this;
  return true;
}

bool CQueltXmlNode::RemoveChild(CQueltXmlNode* child) {
  if (child == nullptr) return false;
  // `link` addresses the pointer that leads to the current node, so head and inner nodes are
  // unlinked alike. Removing B from A, B, C stops at A's m_pNext, which then receives C.
  CQueltXmlNode** link = &m_pFirstChild;
  while (*link != nullptr && *link != child) link = &(*link)->m_pNext;
  if (*link == nullptr) return false;
  *link = child->m_pNext;
  child->m_pNext = nullptr;
  child->m_pParent = nullptr;
  return true;
}

// ---------------------------------------------------------------------------
// CQueltXmlNode: attributes

void CQueltXmlNode::AddAttribute(const std::wstring& name, const std::wstring& value) { AddProperty(name, value); }

bool CQueltXmlNode::DeleteAttribute(const std::wstring& name) { return DeleteProperty(name); }

void CQueltXmlNode::AddAttribute(CQueltXmlAttribute* attr) { AddProperty(attr); }

void CQueltXmlNode::AddProperty(const std::wstring& name, const std::wstring& value) {
  AddProperty(new CQueltXmlAttribute(name, value, nullptr));
}

// With duplicate names one call removes just the first, so a caller that wants none left repeats
// it until it returns false. `name` is not read after the delete, so it may refer to the doomed
// attribute's own m_name.
bool CQueltXmlNode::DeleteProperty(const std::wstring& name) {
  CQueltXmlAttribute** link = &m_pFirstAttr;
  while (*link != nullptr && (*link)->m_name != name) link = &(*link)->m_pNext;
  if (*link == nullptr) return false;
  CQueltXmlAttribute* found = *link;
  *link = found->m_pNext;
  delete found;
  return true;
}

void CQueltXmlNode::AddProperty(CQueltXmlAttribute* attr) {
  if (attr == nullptr) return;
  // Only the last link is written and the m_pNext of `attr` stays as it is, which is how a whole
  // chain is taken over at once.
  CQueltXmlAttribute** link = &m_pFirstAttr;
  while (*link != nullptr) link = &(*link)->m_pNext;
  *link = attr;
}

// ---------------------------------------------------------------------------
// CQueltXmlNode: queries

bool CQueltXmlNode::HasAttribute(const std::wstring& name) const {
  for (const CQueltXmlAttribute* attr = m_pFirstAttr; attr != nullptr; attr = attr->m_pNext) {
    if (attr->m_name == name) return true;
  }
  return false;
}

bool CQueltXmlNode::GetAttribute(const std::wstring& name, std::wstring* value) const {
  if (value == nullptr) return false;
  for (const CQueltXmlAttribute* attr = m_pFirstAttr; attr != nullptr; attr = attr->m_pNext) {
    if (attr->m_name == name) {
      *value = attr->m_value;
      return true;
    }
  }
  return false;
}

std::wstring CQueltXmlNode::GetAttribute(const std::wstring& name, const std::wstring& defaultValue) const {
  std::wstring value;
  // The default stands in for a missing attribute only; one that is present with an empty value
  // yields the empty string.
  return GetAttribute(name, &value) ? value : defaultValue;
}

std::wstring CQueltXmlNode::GetNodeContent() const {
  for (const CQueltXmlNode* child = m_pFirstChild; child != nullptr; child = child->m_pNext) {
    // The search ends at the first match even when its value is empty. Text is not joined:
    // children "a", an element and "c" give "a".
    if (child->m_type == eTextNode || child->m_type == eCDataNode) return child->m_value;
  }
  return std::wstring();
}

// Example: for x under r under the document node d, GetDepth(d) is 1, GetDepth(r) is 0,
// GetDepth(nullptr) is 2 and GetDepth(x) is -1, as a node is not its own ancestor.
int CQueltXmlNode::GetDepth(const CQueltXmlNode* ancestor) const {
  int between = 0;
  for (const CQueltXmlNode* p = m_pParent; p != nullptr; p = p->m_pParent) {
    if (p == ancestor) return between;
    ++between;
  }
  return ancestor == nullptr ? between : -1;
}

bool CQueltXmlNode::IsWhitespaceOnly() const { return IsWhiteOnly(m_value); }

// ---------------------------------------------------------------------------
// CQueltXmlDocument (loading: QueltXmlLoad.cpp; saving: QueltXmlSave.cpp;
// files: QueltXmlFile.cpp)

CQueltXmlDocument::CQueltXmlDocument() : m_version("1.0"), m_encoding("UTF-8"), m_pDocNode(nullptr) {}

CQueltXmlDocument::CQueltXmlDocument(const CQueltXmlDocument& other)
    : m_version(other.m_version),
      m_encoding(other.m_encoding),
      m_pDocNode(other.m_pDocNode != nullptr ? new CQueltXmlNode(*other.m_pDocNode) : nullptr),
      m_hasDoctype(other.m_hasDoctype),
      m_unreadEntity(other.m_unreadEntity),
      m_doctypeAt(other.m_doctypeAt),
      m_loadError(other.m_loadError),
      m_loadErrorAt(other.m_loadErrorAt) {}

CQueltXmlDocument& CQueltXmlDocument::operator=(const CQueltXmlDocument& other) {
  if (&other == this) return *this;
  // The new tree is complete before the old one is deleted, so a failed allocation here leaves
  // this document as it was.
  CQueltXmlNode* copy = other.m_pDocNode != nullptr ? new CQueltXmlNode(*other.m_pDocNode) : nullptr;
  delete m_pDocNode;
  m_pDocNode = copy;
  m_version = other.m_version;
  m_encoding = other.m_encoding;
  m_hasDoctype = other.m_hasDoctype;
  m_unreadEntity = other.m_unreadEntity;
  m_doctypeAt = other.m_doctypeAt;
  m_loadError = other.m_loadError;
  m_loadErrorAt = other.m_loadErrorAt;
  return *this;
}

CQueltXmlDocument::~CQueltXmlDocument() { delete m_pDocNode; }

CQueltXmlNode* CQueltXmlDocument::GetRoot() const {
  if (m_pDocNode == nullptr) return nullptr;
  for (CQueltXmlNode* child = m_pDocNode->m_pFirstChild; child != nullptr; child = child->m_pNext) {
    // Comments and processing instructions may stand beside the root, so the first child is not
    // necessarily it.
    if (child->m_type == eElementNode) return child;
  }
  return nullptr;
}

CQueltXmlNode* CQueltXmlDocument::DetachRoot() {
  CQueltXmlNode* root = GetRoot();
  // A root was found, so m_pDocNode cannot be null here. The document node stays, with the
  // remaining top-level nodes.
  if (root != nullptr) m_pDocNode->RemoveChild(root);
  return root;
}

CQueltXmlNode* CQueltXmlDocument::EnsureDocNode() {
  if (m_pDocNode == nullptr) m_pDocNode = new CQueltXmlNode(eDocumentNode, std::wstring(), std::wstring(), -1);
  return m_pDocNode;
}

void CQueltXmlDocument::SetRoot(CQueltXmlNode* root) {
  if (root == nullptr) return;
  // Comes after the null check, so a null argument does not create a document node.
  CQueltXmlNode* doc = EnsureDocNode();
  CQueltXmlNode* oldRoot = GetRoot();
  if (oldRoot == root) return;
  if (oldRoot == nullptr) {
    doc->AddChild(root);
    return;
  }
  // Take the old root's place among its neighbours.
  CQueltXmlNode** link = &doc->m_pFirstChild;
  while (*link != oldRoot) link = &(*link)->m_pNext;
  // The link walk needs no end check because GetRoot took oldRoot from this very list. With
  // comment, old root, instruction the result is comment, new root, instruction.
  root->m_pNext = oldRoot->m_pNext;
  root->m_pParent = doc;
  *link = root;
  oldRoot->m_pNext = nullptr;
  oldRoot->m_pParent = nullptr;
  // The destructor follows children and attributes but not m_pNext, so the neighbours survive.
  // `root` must not hang below the old root, whose subtree is destroyed here.
  delete oldRoot;
}

void CQueltXmlDocument::AppendToProlog(CQueltXmlNode* node) {
  if (node == nullptr) return;
  CQueltXmlNode* doc = EnsureDocNode();
  // Inserting right before the root keeps successive calls in call order. The node's kind is not
  // checked: an element added here would precede the root and be what GetRoot returns.
  if (CQueltXmlNode* root = GetRoot()) {
    doc->InsertChild(node, root);
  } else {
    doc->AddChild(node);
  }
}

namespace pdfxmp {

CQueltXmlAttribute* NamespaceDeclarationOn(const CQueltXmlNode* node, std::wstring_view prefix) {
  // Names are compared by length and first character before their text,
  // since most attributes are no declaration.
  constexpr size_t kXmlns = 5;
  // Prefix "dc" needs 5 + 1 + 2 = 8 characters, as in "xmlns:dc"; an empty prefix needs exactly
  // the 5 of "xmlns".
  const size_t length = prefix.empty() ? kXmlns : kXmlns + 1 + prefix.size();
  for (CQueltXmlAttribute* a = node->m_pFirstAttr; a; a = a->m_pNext) {
    const std::wstring& name = a->m_name;
    // The length test comes first and guarantees at least 5 characters, so the indexing here and
    // the colon test below stay within the name.
    if (name.size() != length || name[0] != L'x' || name.compare(0, kXmlns, L"xmlns") != 0) continue;
    if (!prefix.empty() && (name[kXmlns] != L':' || std::wstring_view(name).substr(kXmlns + 1) != prefix)) continue;
    return a;
  }
  return nullptr;
}

// Returns a pointer into the declaring attribute, valid only while that attribute lives. The
// search starts at `node` itself and moves outwards, so the innermost declaration wins; nodes that
// are not elements are passed over, so a text node may be the start.
const std::wstring* NamespaceInScope(const CQueltXmlNode* node, std::wstring_view prefix) {
  static const std::wstring kXmlNamespace = L"http://www.w3.org/XML/1998/namespace";
  // The prefix "xml" is bound without a declaration; the string is static because its address is
  // handed out.
  if (prefix == L"xml") return &kXmlNamespace;
  for (; node; node = node->m_pParent) {
    if (node->m_type != eElementNode) continue;
    if (const CQueltXmlAttribute* a = NamespaceDeclarationOn(node, prefix)) {
      // An empty default declaration cancels an outer one, so the search stops with null instead
      // of climbing on. For a named prefix an empty value is returned as it stands.
      return a->m_value.empty() && prefix.empty() ? nullptr : &a->m_value;
    }
  }
  return nullptr;
}

}  // namespace pdfxmp
