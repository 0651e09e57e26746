// Helpers shared by the walks over extension-schema declarations and
// property descriptions: node names, declaration texts, rule attributes and
// the resource node of an item. Not installed.
#ifndef PDFXMP_XMP_SCHEMAS_WALK_INTERNAL_H
#define PDFXMP_XMP_SCHEMAS_WALK_INTERNAL_H

#include <string>
#include <string_view>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"

namespace pdfxmp {
namespace xmp {

inline constexpr const wchar_t kRdfLi[] = L"rdf:li";
inline constexpr const wchar_t kRdfBag[] = L"rdf:Bag";
inline constexpr const wchar_t kRdfSeq[] = L"rdf:Seq";
inline constexpr const wchar_t kRdfAlt[] = L"rdf:Alt";
inline constexpr const wchar_t kRdfAbout[] = L"rdf:about";
inline constexpr const wchar_t kRdfParseType[] = L"rdf:parseType";
inline constexpr const wchar_t kRdfValue[] = L"rdf:value";
inline constexpr const wchar_t kParseTypeResource[] = L"Resource";
inline constexpr const wchar_t kXmlLang[] = L"xml:lang";
inline constexpr const wchar_t kXDefault[] = L"x-default";
inline constexpr const wchar_t kXmlnsPrefix[] = L"xmlns";

// The prefixes and namespaces of the extension-schema vocabulary, as a new
// schema block declares them.
inline constexpr const wchar_t* const kExtensionVocabulary[][2] = {
    {L"pdfaExtension", L"http://www.aiim.org/pdfa/ns/extension/"},
    {L"pdfaSchema", L"http://www.aiim.org/pdfa/ns/schema#"},
    {L"pdfaProperty", L"http://www.aiim.org/pdfa/ns/property#"},
    {L"pdfaType", L"http://www.aiim.org/pdfa/ns/type#"},
    {L"pdfaField", L"http://www.aiim.org/pdfa/ns/field#"},
};

// True when `name` can stand as an XML name without a colon (an NCName):
// a name made in code from packet text (a schema's declared prefix, say)
// must be one, or what is written would no longer parse. Characters beyond
// ASCII are left to the parser's own tables, which are narrower than
// today's XML (U+FEFF, for one, is no name character there).
inline bool IsXmlNCName(const std::wstring& name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = name[i];
    if (c >= 0x80) return name.find(L':') == std::wstring::npos && pdfxmp::IsLoadableXmlName(name);
    const bool letter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
    const bool other = (c >= L'0' && c <= L'9') || c == L'.' || c == L'-';
    if (!(letter || (i > 0 && other))) return false;
  }
  return true;
}
// `name` split at its first colon as SplitName splits it, into views of
// `name`: false, with an empty prefix and the whole name as local name, when
// no colon follows the first character.
inline bool SplitNameView(std::wstring_view name, std::wstring_view& prefix, std::wstring_view& local) {
  const size_t pos = name.find(L':');
  if (pos == std::wstring_view::npos || pos == 0) {
    prefix = std::wstring_view();
    local = name;
    return false;
  }
  prefix = name.substr(0, pos);
  local = name.substr(pos + 1);
  return true;
}
// The part of `name` after its first colon, as GetBaseName gives it, as a
// view of `name`.
inline std::wstring_view LocalNameView(std::wstring_view name) {
  std::wstring_view prefix, local;
  SplitNameView(name, prefix, local);
  return local;
}
inline constexpr const wchar_t kTextNodeName[] = L"text";
// Prefix of the rule attributes of a declaration ("pdfaValidate:status").
inline constexpr const wchar_t kRulePrefix[] = L"pdfaValidate";
inline constexpr const wchar_t kRulePredefined[] = L"predefined";
inline constexpr const wchar_t kRuleStatus[] = L"status";
inline constexpr const wchar_t kTrue[] = L"True";

// The first child of `node` that is not named "comment"; null for a null
// node or when there is none.
CQueltXmlNode* FirstChildSkippingComments(const CQueltXmlNode* node);
// The next sibling of `node` that is not named "comment", or null.
CQueltXmlNode* NextSkippingComments(const CQueltXmlNode* node);
// The text of a declaration element: the value of its first child node;
// empty when it has none.
std::wstring DeclarationText(const CQueltXmlNode* element);
// The text an element holds directly: the value of its first child when
// that is not an element; empty otherwise.
std::wstring DirectText(const CQueltXmlNode* element);
// True when `node` holds an array or a structure rather than a text: an
// element written with rdf:parseType="Resource", or one whose first child
// (comments skipped) is an element.
bool HoldsElementContent(const CQueltXmlNode* node);
// A new element `name` (line -1) holding one text node with `text`.
CQueltXmlNode* NewTextElement(const std::wstring& name, const std::wstring& text);

// What the "pdfaValidate:*" attributes of a declaration say besides the
// rules they store.
struct COwnRuleFlags {
  bool predefinedSeen = false;  // a "pdfaValidate:predefined" attribute was there
  bool predefined = false;      // its value was exactly "True"
  bool required = false;        // status "required" or "recommended"
  bool prohibited = false;      // status "prohibited" or "deprecated"
};
// Stores every "pdfaValidate:<rule>" attribute of `node` in `rules` under
// <rule>; with `keepPredefined` false the "predefined" rule is only noted in
// the flags, not stored.
COwnRuleFlags ReadRuleAttributes(const CQueltXmlNode* node, CXMPSchemas::CValidationRules& rules,
                                 bool keepPredefined);
// Applies the flags of a property, value-type or field declaration's own
// rule attributes to its `predefined` and `prohibited` settings.
void ApplyOwnRuleFlags(const COwnRuleFlags& flags, bool& predefined, bool& prohibited);

// The element whose attributes and children declare an item: the item itself
// when it carries rdf:parseType="Resource", else its rdf:Description child.
// Reports a missing parseType (adding it on repair) or a parseType next to
// an rdf:Description (dropping it on repair). With `skipComments` false the
// first child is taken as it is. Never null for a non-null item.
CQueltXmlNode* FindResourceNode(CXMPSchemas& reg, CQueltXmlNode* item, bool skipComments);

// Gives attribute `a` of `node` the name `name`. False, leaving it as it is,
// when another attribute of `node` already has that name: the caller then
// drops `a`, since two attributes of one name are not XML.
bool RenameAttribute(CQueltXmlNode* node, CQueltXmlAttribute* a, const std::wstring& name);

// Checks the namespace declarations on `rdfNode` (rdf:RDF) and the elements
// around it as those of a description are checked, once for the packet,
// and records in reg.m_scopePrefixes the prefixes they bind (declared ->
// preferred), where every top-level description starts.
void CheckEnclosingDeclarations(CXMPSchemas& reg, CQueltXmlNode* rdfNode);
// Forgets what the walk of a packet reported once for the whole packet
// (namespaces without schema, rdf:about values): a description walked on
// its own afterwards starts afresh.
void ForgetPacketWalk(CXMPSchemas& reg);

// Writes `text` into the value of `element`'s first child (its text node);
// nothing when it has none.
void SetDeclarationText(CQueltXmlNode* element, const std::wstring& text);

// A part of a declaration item (a schema, property, value type or field
// item): a child element of its resource node or, in the compact form, a
// property attribute of that node.
struct CDeclarationPart {
  const std::wstring* name = nullptr;
  CQueltXmlNode* element = nullptr;        // null for an attribute
  CQueltXmlAttribute* attribute = nullptr;  // null for an element
  CQueltXmlNode* holder = nullptr;         // the node that holds the part
  // The element's first text, or the attribute's value.
  std::wstring Text() const { return element ? DeclarationText(element) : attribute->m_value; }
  // An attribute always holds its value; an element only with content.
  bool HasContent() const { return !element || element->m_pFirstChild; }
  void SetText(const std::wstring& text) const {
    if (element) {
      SetDeclarationText(element, text);
    } else {
      attribute->m_value = text;
    }
  }
  // A node that stands for the part: the element, else the holder.
  CQueltXmlNode* Node() const { return element ? element : holder; }
};

// The parts of resource node `res`: its property attributes (prefixed
// ones other than namespace declarations, rdf: and xml: attributes), then
// its child elements, comments skipped.
std::vector<CDeclarationPart> DeclarationParts(CQueltXmlNode* res);

// Whether attribute `a` stands for a property or a field in the compact
// form: a prefixed name that is not a namespace declaration, nor an rdf: or
// xml: attribute.
bool IsCompactPart(const CQueltXmlAttribute* a);

// Whether `node` has a property attribute: an attribute in the compact
// form that stands for a property or a field.
bool HasPropertyAttributes(const CQueltXmlNode* node);

// Reference bookkeeping of a declaration that names the value type `base`
// in its value-type text `text`: the first reference to a base name that
// `rdf` does not know yet records the name as undefined (null definition)
// and `node` under `text` in m_typeReferences.
void RecordTypeReference(CXMPSchemas& reg, CXMPSchemas::CRDFStructure* rdf, const std::wstring& base,
                         std::wstring& text, CQueltXmlNode* node);

// Reads one value-type item of a schema item (with its fields) into
// `types`, reporting and repairing as it goes; an invalid item is taken out
// of the packet in fixing mode once it has been read.
void ReadValueTypeItem(CXMPSchemas& reg, CXMPSchemas::CRDFStructure* rdf, CQueltXmlNode* item,
                       const CXMPSchemas::CValidationRules& schemaRules,
                       CXMPSchemas::CTypeNameToSchemaValueTypeMap& types);

// Compares the container kind `foundKind` of an array whose items are
// structures with the kind that `valueType` declares; a difference is
// reported (Array_Type) and, when both are containers, repaired in fixing
// mode with consent by renaming `container`. The items are checked on
// their own; a kind that stays wrong does not fail them.
void CheckContainerKind(CXMPSchemas& reg, const std::wstring& valueType, CXMPSchemas::EArrayType foundKind,
                        CQueltXmlNode* container);
// The declaration of property `name` of schema `prefix` in `rdf`, or null.
CXMPSchemas::CSchemaProperty* FindDeclaredProperty(CXMPSchemas::CRDFStructure& rdf, const std::wstring& prefix,
                                                   const std::wstring& name);

}  // namespace xmp
}  // namespace pdfxmp

#endif
