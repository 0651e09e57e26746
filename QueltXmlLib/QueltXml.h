// The library's XML document model: a tree of nodes with attribute lists,
// loaded through Expat and serialised as UTF-8 text.
//
// No namespace processing takes place: element and attribute names are kept
// exactly as written ("rdf:Description", "xmlns:dc"), and namespace
// declarations are ordinary attributes. All names, values and text are wide
// strings holding Unicode code points.
//
// Ownership: a document owns its document node; a node owns its whole child
// list and its whole attribute list. Code that takes a node out of a tree
// (RemoveChild, DetachRoot) owns it afterwards and deletes it; a node that
// sits in a tree is never deleted in place, only whole trees are (by deleting
// their top node or the document).
//
// Error model: nothing here throws for bad input. Operations report failure
// as false or null and leave the tree as it was.
#ifndef PDFXMP_QUELTXML_H
#define PDFXMP_QUELTXML_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "pdfxmp/QueltXmlLib/QueltXmlEncoding.h"
#include "pdfxmp/pdfxmp_export.h"

// Deepest element nesting that Load accepts. Every walk of the tree
// (copying, serialisation, the validation walks of the metadata code) is
// recursive, so an unbounded depth lets a hostile packet exhaust the stack.
// XMP needs a few dozen levels; at 256 every recursive walk stays well inside
// a 1 MB thread stack, sanitizer builds included. The root element is at
// depth 1: a document of exactly this many nested elements loads, one more
// is refused.
constexpr int kMaxXmlNestingDepth = 256;

// Node kinds, numbered as the node types of the W3C DOM.
enum CQueltXmlNodeType : int32_t {
  eElementNode = 1,                // name: qualified element name; value: empty
  eTextNode = 3,                   // name: "text"; value: the text
  eCDataNode = 4,                  // name: "cdata"; value: the section's text
  eProcessingInstructionNode = 7,  // name: the target; value: the data
  eCommentNode = 8,                // name: "comment"; value: the comment text
  eDocumentNode = 9                // name and value empty
};

// A place in a loaded text: 1-based line and column, the column counted in
// characters; 0 when not known.
struct CQueltXmlPosition {
  int32_t line = 0;
  int32_t column = 0;
};

// True when every character of `text` is U+0009, U+000A, U+000D or U+0020;
// true for an empty string.
PDFXMP_API bool IsWhiteOnly(const std::wstring& text);

// One attribute of an element, in a singly linked list.
class PDFXMP_API CQueltXmlAttribute {
 public:
  // Copies `name` and `value`; stores `next` (may be null) without taking
  // any further action on it.
  CQueltXmlAttribute(const std::wstring& name, const std::wstring& value, CQueltXmlAttribute* next);
  // Releases the two strings only; does not follow m_pNext (the owning node
  // destroys its list attribute by attribute).
  virtual ~CQueltXmlAttribute();

  std::wstring m_name;          // qualified name as written
  std::wstring m_value;         // value with references already replaced
  CQueltXmlAttribute* m_pNext;  // next attribute of the element, or null
};

// One node of a document tree. All fields are public: the library walks the
// lists directly and changes the tree through the virtual operations.
class PDFXMP_API CQueltXmlNode {
 public:
  // Takes ownership of the attribute chain `attrs` (may be null). When
  // `parent` is not null the node is put at the head of the parent's child
  // list: m_pNext then becomes the parent's old first child (when it has
  // one; otherwise `next`). A null parent leaves a detached node whose
  // m_pNext is `next`.
  CQueltXmlNode(CQueltXmlNode* parent, CQueltXmlNodeType type, const std::wstring& name, const std::wstring& value,
                CQueltXmlAttribute* attrs, CQueltXmlNode* next, int line);
  // A detached node without attributes, children or siblings. Code that
  // builds nodes passes -1 as the line.
  CQueltXmlNode(CQueltXmlNodeType type, const std::wstring& name, const std::wstring& value, int line);
  // A detached deep copy (parent and next sibling null).
  CQueltXmlNode(const CQueltXmlNode& other);
  // Replaces this node's content, children and attributes by a deep copy of
  // `other`; the node keeps its place (parent, next sibling) in its own
  // tree. Assigning a node to itself changes nothing; `other` may sit inside
  // this node's subtree.
  CQueltXmlNode& operator=(const CQueltXmlNode& other);

  // Destroys the whole child list (with every subtree) and the whole
  // attribute list. Does not unlink the node from its parent or siblings.
  // Works without recursion, so neither a deep tree nor a long sibling list
  // can exhaust the stack.
  virtual ~CQueltXmlNode();

  // Appends `child` (a detached node, ownership passes to this node) at the
  // end of the child list; sets its m_pNext to null and its m_pParent to
  // this node. A null child is ignored.
  virtual void AddChild(CQueltXmlNode* child);
  // Links `child` immediately before `before`; a null `before`, or the first
  // child, makes `child` the first child. Returns false and changes nothing
  // when `before` is not in the child list or `child` is null.
  virtual bool InsertChild(CQueltXmlNode* child, CQueltXmlNode* before);
  // Links `child` right behind `after`, which must be a child of this node
  // (it is not searched for); a null `after` makes `child` the first child.
  // Returns true; false only for a null `child`.
  virtual bool InsertChildAfter(CQueltXmlNode* child, CQueltXmlNode* after);
  // Unlinks `child` and clears its m_pParent and m_pNext; the child is not
  // destroyed and now belongs to the caller. False, with nothing changed,
  // when it is not in the child list.
  virtual bool RemoveChild(CQueltXmlNode* child);
  // Appends a new attribute; an existing attribute of the same name stays.
  virtual void AddAttribute(const std::wstring& name, const std::wstring& value);
  // Destroys the first attribute named exactly `name`; false when none.
  virtual bool DeleteAttribute(const std::wstring& name);
  // Appends `attr` and takes ownership of it and of every attribute chained
  // behind it. A null pointer is ignored.
  virtual void AddAttribute(CQueltXmlAttribute* attr);

  // Non-virtual twins of the attribute operations above; they always act on
  // this node's own list.
  void AddProperty(const std::wstring& name, const std::wstring& value);
  bool DeleteProperty(const std::wstring& name);
  void AddProperty(CQueltXmlAttribute* attr);

  // Copies kind, name, value, line and m_bRawText of `source` and replaces
  // the child and attribute lists (destroying the current ones) by deep
  // copies of the source's, in order. Leaves m_pParent and m_pNext alone.
  // Children are copied recursively, siblings iteratively.
  void DoCopy(const CQueltXmlNode& source);

  // True when an attribute named exactly `name` exists.
  bool HasAttribute(const std::wstring& name) const;
  // Assigns the value of the first attribute named `name` to *value and
  // returns true; false (target untouched) when absent or `value` is null.
  bool GetAttribute(const std::wstring& name, std::wstring* value) const;
  // The value of the first attribute named `name`, or `defaultValue`.
  std::wstring GetAttribute(const std::wstring& name, const std::wstring& defaultValue) const;
  // The value of the first text or CDATA child; empty when there is none.
  std::wstring GetNodeContent() const;
  // The number of nodes strictly between this node and `ancestor` (0 for a
  // direct child); -1 when `ancestor` is not above this node. With a null
  // ancestor: the number of ancestors of this node.
  int GetDepth(const CQueltXmlNode* ancestor) const;
  // IsWhiteOnly(m_value).
  bool IsWhitespaceOnly() const;

  CQueltXmlNodeType m_type;
  std::wstring m_name;
  std::wstring m_value;
  CQueltXmlAttribute* m_pFirstAttr;  // owned, document order
  CQueltXmlNode* m_pParent;          // not owned; null when detached
  CQueltXmlNode* m_pFirstChild;      // owned, document order
  CQueltXmlNode* m_pNext;            // next sibling, null at the end
  int32_t m_line;                    // parser line number; -1 when built in code
  int32_t m_column = 0;              // parser column (1-based) where known; 0 otherwise
  bool m_bRawText;                   // text node: serialise without escaping

 private:
  void DestroyAttributes();
  void DestroyChildren();
  void CopyFrom(const CQueltXmlNode& source);
  void CopyLists(const CQueltXmlNode& source);
};

// An XML document: declaration names and the document node.
class PDFXMP_API CQueltXmlDocument {
 public:
  // An empty document (no document node), version "1.0", encoding "UTF-8".
  CQueltXmlDocument();
  // Version and encoding empty, then loads the file at `path` with flags 0.
  // On failure the document stays empty (GetRoot() returns null).
  explicit CQueltXmlDocument(const std::wstring& path);
  // Version and encoding empty, then loads `stream` with flags 0. On
  // failure the document stays empty (GetRoot() returns null).
  explicit CQueltXmlDocument(std::istream& stream);
  // Copies both names, what the document type declaration did and the
  // whole tree.
  CQueltXmlDocument(const CQueltXmlDocument& other);
  // Destroys the current tree, then copies as the copy constructor does.
  // Self-assignment changes nothing.
  CQueltXmlDocument& operator=(const CQueltXmlDocument& other);
  // Destroys the document node and the whole tree.
  virtual ~CQueltXmlDocument();

  // Loads the file at `path` (UTF-8 encoded file name) through the stream
  // form. False when the file cannot be opened or read, or as the stream
  // form fails; the document is then unchanged.
  virtual bool Load(const std::wstring& path, int flags);
  // Parses `stream` to its end and replaces the whole tree, version and
  // encoding on success (m_loadError tells why it failed). Bit 0 of `flags` set keeps whitespace-only
  // character data; clear (the usual 0) drops literal white space in front
  // of a text and between elements, while white space written as character
  // references ("&#xA;") is kept as text. Returns false, leaving the
  // document exactly as it was, for malformed, truncated or empty input,
  // for an encoding the parser cannot handle, for element nesting deeper
  // than kMaxXmlNestingDepth, for excessive entity expansion, and for an
  // element, attribute or instruction name that would not load from the
  // UTF-8 the document is saved in (the parser takes a few more name
  // characters in other encodings). Never throws.
  virtual bool Load(std::istream& stream, int flags);
  // Writes the document to the file at `path` (UTF-8 encoded file name)
  // through a temporary file in the same folder that replaces the file once
  // complete (util/ReplaceFile.h). False when there is no root element, as
  // the stream form fails, or when the file cannot be written; the previous
  // file is then left as it was.
  virtual bool Save(const std::wstring& path, int step) const;
  // Writes the XML declaration (m_version, encoding "UTF-8" whatever
  // m_encoding says) and every child of the document node, each followed by
  // a line feed, as UTF-8. Characters outside XML's character set (C0
  // controls other than tab, line feed and carriage return, surrogates,
  // U+FFFE, U+FFFF, values above U+10FFFF) are dropped from every piece.
  // White space at the start of a text node that a load with flags 0 would
  // drop as written is written as character references, so that the text
  // loads again as it is in either mode. A negative
  // `step` writes no line breaks inside elements; 0 or more puts every
  // non-text child on a new line indented by step blanks per level. Returns
  // false without writing when there is no root element, and false when a
  // write or conversion fails or a node of an unsupported kind is met (what
  // was written stays in the stream).
  virtual bool Save(std::ostream& stream, int step) const;

  // The first element child of the document node; null when there is none.
  // The document keeps ownership.
  CQueltXmlNode* GetRoot() const;
  // Unlinks the root element (its neighbours stay, joined) and returns it;
  // the caller owns it. Null when there is no root element.
  CQueltXmlNode* DetachRoot();
  // Installs the detached node `root` as the root element, taking ownership:
  // it replaces (and destroys) the old root in place, or is appended after
  // the existing top-level nodes when there is no root. Creates the document
  // node when needed. A null argument, or the current root, changes nothing.
  void SetRoot(CQueltXmlNode* root);
  // Adds the detached node `node` at the end of the prolog (just before the
  // root element, or at the end when there is none), taking ownership.
  // Creates the document node when needed. A null argument is ignored.
  void AppendToProlog(CQueltXmlNode* node);

  std::string m_version;       // version written into the declaration
  std::string m_encoding;      // encoding name the loaded text declared
  CQueltXmlNode* m_pDocNode;   // owned; null in an empty document
  // What the loaded text's document type declaration did; false and empty
  // when it had none (and in a document not loaded). The declaration itself
  // is not kept and never saved: references to its internal entities were
  // read as text, while a reference to an external entity is never read and
  // leaves its text out; `m_unreadEntity` names the first such entity.
  bool m_hasDoctype = false;
  std::wstring m_unreadEntity;
  CQueltXmlPosition m_doctypeAt;  // where the declaration starts
  // Why the last Load failed, in English (the parser's reason, or the
  // limit that stopped it), and where the parser stood then; empty and 0
  // after a successful load and in a document never loaded. These two are
  // the one thing a failed Load changes.
  std::string m_loadError;
  CQueltXmlPosition m_loadErrorAt;

 private:
  CQueltXmlNode* EnsureDocNode();
};

#endif
