// Tree reads and edits shared by the accessors, the synchronisation and the
// write-back. Not installed.
#ifndef PDFXMP_METADATA_NODE_EDIT_INTERNAL_H
#define PDFXMP_METADATA_NODE_EDIT_INTERNAL_H

#include <string>
#include <string_view>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"

namespace pdfxmp {
namespace detail {

// The raw text of the simple property recorded in `entry`, slot `index` of
// its record: the element's text, or in attribute notation the value of the
// attribute that carries it (which may use another prefix than the entry's
// name, as "xap:CreateDate"). Empty when the property is missing.
std::wstring PropertyText(const MetadataNodesToSet::NodeEntry& entry, int index);

// The text of the array property recorded in `entry`, slot `index`: the
// x-default item of a language alternative (else its first), the first item
// of the creator sequence; an item with qualifiers gives its rdf:value.
// Empty when the property is missing or has no such item.
std::wstring ArrayPropertyText(const MetadataNodesToSet::NodeEntry& entry, int index);

// The text of one array item element (an rdf:li): its text, or the
// rdf:value of an item with qualifiers.
std::wstring ItemText(CQueltXmlNode* item);

// The entry that the attribute `name` of the description `desc` stands for,
// as the packet walk reads it; -1 when none.
int AttributeEntry(const CQueltXmlNode* desc, std::wstring_view name);

// What the name `name` of an attribute or element standing at `node` is in
// the PDF/A identification: 1 the part, 2 the conformance, 0 neither. Read
// by the namespace its prefix is bound to there, whatever the prefix; a
// prefix that no declaration binds is read by the name as written
// ("pdfaid:part").
int IdentificationKind(const CQueltXmlNode* node, std::wstring_view name);

// True when the attribute or element name `name` standing at `node` is in
// the PDF/A identification namespace (by its prefix's binding there, or,
// with no declaration in scope, by the prefix "pdfaid"); for a declaration
// attribute, when it declares that namespace.
bool IsIdentificationNamespace(const CQueltXmlNode* node, const std::wstring& name, const std::wstring& value);

// The decoded bytes of `stream`, wherever the PDF object library holds them.
std::string ReadStreamBytes(CPdfStreamObj* stream);

// The decoded bytes of `stream` without a copy when the PDF object library
// holds them in memory (valid until the stream's content changes);
// otherwise they are read into `storage`, which the result then views.
std::string_view StreamBytesView(CPdfStreamObj* stream, std::string& storage);

// The wrapper check of CMetadataHelperBase::CheckPacketProperties on the
// packet that `packet` views, which it leaves viewing the text to parse
// (behind PacketDeclaration()): inside the viewed bytes for UTF-8, inside
// `transcoded` for a UTF-16 or UTF-32 packet. Reports its findings through
// `helper`; false when parsing cannot proceed.
bool CheckPacketWrapper(CMetadataHelperBase& helper, std::string_view& packet, std::string& transcoded);

// The XML declaration that the parser reads in place of the header.
std::string_view PacketDeclaration();

// Gives `helper` its copy of the template when the copy was put off at
// construction; does nothing otherwise. Every operation that reads
// m_pTemplateDoc or m_templateNodes calls it first.
void EnsureTemplate(CMetadataHelperBase& helper);

// The helper constructed next on this thread (and only that one) puts off
// copying the template, as under ScopedDeferredTemplate; its construction
// clears the request, whether it succeeds or throws.
void DeferTemplateOfNextHelper();

// Work done on a helper's template right after its put-off copy is made.
using TemplateFixup = void (*)(CMetadataHelperBase& helper, int argument);

// Has EnsureTemplate run `fixup(helper, argument)` on the copy once it is
// made. False, with nothing recorded, when the helper has no copy put off
// (it then holds its template, or none at all).
bool FixTemplateWhenCopied(const CMetadataHelperBase& helper, TemplateFixup fixup, int argument);

// While one lives, helpers constructed on this thread put off copying the
// template until it is needed (see EnsureTemplate). For helpers that nobody
// outside the library reads directly.
class ScopedDeferredTemplate {
 public:
  ScopedDeferredTemplate();
  ~ScopedDeferredTemplate();
  ScopedDeferredTemplate(const ScopedDeferredTemplate&) = delete;
  ScopedDeferredTemplate& operator=(const ScopedDeferredTemplate&) = delete;

 private:
  bool m_previous;
};

// While one lives, the packet that a helper on this thread parses may be
// handed over (Offer) to the next helper on this thread that parses the
// same text, which then takes the document instead of parsing again. For
// helpers that only read their packet document, such as the one that reads
// the PDF/A claim before the document is checked.
class ScopedPacketHandOver {
 public:
  ScopedPacketHandOver();
  ~ScopedPacketHandOver();
  ScopedPacketHandOver(const ScopedPacketHandOver&) = delete;
  ScopedPacketHandOver& operator=(const ScopedPacketHandOver&) = delete;

  // Takes `helper`'s packet document, unchanged since the parse made it
  // while this object lived, and keeps it for the next parse on this thread
  // (which takes it when its text is the same, and drops it otherwise);
  // `helper` is left without one. Does nothing for another document, or for
  // a packet too large to keep.
  void Offer(CMetadataHelperBase& helper);
};

// Unlinks and deletes, in one pass over the child list, every child of
// `parent` for which `remove(child)` is true; `remove` sees each child once,
// in order, before anything of it is deleted. Linear in the number of
// children, unlike repeated RemoveChild calls, which search the list from its
// head each time. A null parent does nothing.
template <class Predicate>
void RemoveChildrenIf(CQueltXmlNode* parent, Predicate remove) {
  if (parent == nullptr) return;
  CQueltXmlNode** link = &parent->m_pFirstChild;
  while (*link != nullptr) {
    CQueltXmlNode* child = *link;
    if (remove(child)) {
      *link = child->m_pNext;
      child->m_pParent = nullptr;
      child->m_pNext = nullptr;
      delete child;
    } else {
      link = &child->m_pNext;
    }
  }
}

// Deletes, in one pass, every attribute of `node` for which `remove(name)` is
// true. A null node does nothing.
template <class Predicate>
void RemoveAttributesIf(CQueltXmlNode* node, Predicate remove) {
  if (node == nullptr) return;
  CQueltXmlAttribute** link = &node->m_pFirstAttr;
  while (*link != nullptr) {
    CQueltXmlAttribute* attr = *link;
    if (remove(static_cast<const std::wstring&>(attr->m_name))) {
      *link = attr->m_pNext;
      delete attr;
    } else {
      link = &attr->m_pNext;
    }
  }
}

}  // namespace detail
}  // namespace pdfxmp

#endif
