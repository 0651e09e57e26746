// Library-internal access to the schema registry and the conformance-target
// table, the fixed texts of the XMP outer structure, and text helpers of the
// validator. Not installed.
#ifndef PDFXMP_XMP_SCHEMAS_INTERNAL_H
#define PDFXMP_XMP_SCHEMAS_INTERNAL_H

#include <cstddef>
#include <cwchar>
#include <cwctype>
#include <map>
#include <string>
#include <string_view>

#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"

// The process-wide registry (g_XMPSchemas). Built while the library loads,
// or earlier on first use by another static initialiser, so it is never
// used before construction; destroyed at unload after every object whose
// construction finished after it. Must not be called from a destructor that
// may run after the registry's own (see XMPSchemasAlive).
CXMPSchemas& XMPSchemas();

// False once the registry has been destroyed at unload (and never before);
// destructors that may run late test it before touching the registry.
bool XMPSchemasAlive();

// The conformance-target table (g_ConfAbbreviations): empty until
// CXMPSchemas::LoadConfAbbreviations fills it. Look rows up with operator[]:
// a mode outside 0-7 gets, and keeps, a row with empty texts.
using CConfAbbreviationsMap = std::map<eFileValidationMode, CXMPSchemas::CConfAbbr>;
CConfAbbreviationsMap& ConfAbbreviations();

// Has the registry load the predefined-schema file of `mode` from the
// support resources directory, unless that mode's file is already loaded; a
// different mode discards the loaded file first. A missing or broken file
// leaves no predefined schemas and is not reported.
// The parsed file of the part loaded before is kept when another part is
// asked for, and given back (unchanged on disk, as it was read) when its
// part is asked for again.
void LoadPredefinedSchemasForMode(CXMPSchemas& reg, eFileValidationMode mode);

// Drops the parsed predefined-schema files kept for the parts not loaded
// now: the next switch to one of them reads its file again.
void ForgetParkedSchemaFiles();

// Stores `value` (taken over; null afterwards) as the required and
// recommended properties of the schema `prefix` that a packet's own
// extension schema declares. The entry it replaces is kept aside, so that
// ForgetPacketRequiredProperties can give it back.
void StorePacketRequiredProperties(CXMPSchemas& reg, const std::wstring& prefix,
                                   CXMPSchemas::CPropertyNameToSchemaPropertyMap*& value);
// Takes out of m_requiredProperties what packets stored there since the last
// call, giving back the entries they replaced: what one document's schemas
// require is not required of the next.
void ForgetPacketRequiredProperties(CXMPSchemas& reg);
// Drops the record of what packets stored, without touching
// m_requiredProperties: for when the map is emptied as a whole.
void DropPacketRequiredRecord(CXMPSchemas& reg);

// SearchPreferedPrefix without copying the namespace: the prefix known for
// `namespaceURI` in the served packet's structure and in the predefined
// schemas (the predefined one wins) into `prefix`; false, `prefix`
// untouched, when neither knows it.
bool FindPreferredPrefix(CXMPSchemas& reg, std::wstring& prefix, const std::wstring& namespaceURI);

// The predefined-schema file name of `mode` ("PDFA_XMP_2.xml" for a mode
// outside 0-7).
const wchar_t* PredefinedSchemasFileName(eFileValidationMode mode);

// The file name of the extension schemas of well-known namespaces that
// fixing embeds for the properties a packet uses without declaring them,
// in the support resources directory beside the predefined-schema files.
const wchar_t* KnownSchemasFileName();

namespace pdfxmp {
namespace xmp {

// Name of the XMP wrapper element and its namespace declaration.
inline constexpr const wchar_t kXmpMetaName[] = L"x:xmpmeta";
inline constexpr const wchar_t kXmpMetaNsAttr[] = L"xmlns:x";
// Namespace URI of x:xmpmeta fixed by the XMP standard (ISO 16684-1).
inline constexpr const wchar_t kXmpMetaNamespace[] = L"adobe:ns:meta/";
// Toolkit attribute of the wrapper and the value a repaired wrapper carries.
inline constexpr const wchar_t kXmpToolkitAttr[] = L"x:xmptk";
inline constexpr const wchar_t kXmpToolkitValue[] = L"3.1-701";
// The RDF element, its namespace declaration and the RDF namespace URI.
inline constexpr const wchar_t kRdfName[] = L"rdf:RDF";
inline constexpr const wchar_t kRdfNsAttr[] = L"xmlns:rdf";
inline constexpr const wchar_t kRdfNamespace[] = L"http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr const wchar_t kRdfDescription[] = L"rdf:Description";
// The only name a node after rdf:RDF inside the wrapper may have.
inline constexpr const wchar_t kXpacketName[] = L"xpacket";
// Name of comment nodes (and of anything the walks skip as one).
inline constexpr const wchar_t kCommentName[] = L"comment";

// True when `text` is the literal `name`. The literal's length is known
// here, so a text of another length is settled by one comparison; the
// string's own operator measures the literal and calls the library on
// every test.
template <std::size_t N>
inline bool Is(std::wstring_view text, const wchar_t (&name)[N]) {
  return text.size() == N - 1 && std::wmemcmp(text.data(), name, N - 1) == 0;
}

// The parts of a value-type text as CXMPSchemas::ParsePropertyType reads
// them, with the base type as a view of the text (or of a constant) instead
// of a copy. Starts from a simple type without choice, language or fields.
struct CValueTypeParts {
  bool readable = false;      // the text follows the grammar
  std::wstring_view base;     // the last type name; empty when none
  bool hasBase = false;       // a type name was read
  CXMPSchemas::EArrayType kind = CXMPSchemas::eSimple;
  CXMPSchemas::EChoiceType choice = CXMPSchemas::eNoChoice;
  bool langAlt = false;
  bool structure = false;     // a bare name of a value type with fields
};

// Reads `valueType`; `choice` is the choice kind in force before the text
// (it decides whether "of" is a keyword). The views stay valid while
// `valueType` is unchanged.
CValueTypeParts ReadValueTypeParts(CXMPSchemas& reg, const std::wstring& valueType,
                                   CXMPSchemas::EChoiceType choice = CXMPSchemas::eNoChoice);

// True when the packet served by `reg` or the predefined schemas define a
// value type named `name` with a node.
bool DefinesStructure(CXMPSchemas& reg, const std::wstring& name);

// CXMPSchemas::IsMatchToBaseType for a base type given as a view.
bool MatchesBaseType(std::wstring& value, std::wstring_view baseType, bool& changed);


// CXMPSchemas::VerifyValue for a base type given as a view.
bool VerifyValueOfType(CXMPSchemas& reg, std::wstring& value, std::wstring_view baseType,
                       CXMPSchemas::EArrayType& arrayType, CXMPSchemas::EChoiceType choice,
                       CXMPSchemas::CValidationRules& rules, CQueltXmlNode* node, CQueltXmlAttribute* attr);

// CXMPSchemas::CheckByRules for a value of the choice kind `choice`. The
// list of values of a closed choice ("^a|b$") does not bind the value: one
// outside it is reported as a warning and left as written. Other
// constraints, and the lists of open choices (the identification's part and
// conformance), keep their rules.
bool CheckRulesOfChoice(CXMPSchemas& reg, std::wstring& value, CXMPSchemas::EArrayType& arrayType,
                        CXMPSchemas::EChoiceType choice, CXMPSchemas::CValidationRules& rules, CQueltXmlNode* node,
                        CQueltXmlAttribute* attr);

// In fixing mode, with a served helper and packet, after the packet's
// extension schemas were read and before its properties are walked: every
// top-level property that neither the predefined schemas nor the packet
// declare is reported (PropertyShallUseEmbeddedSchema) and, with consent,
// declared in the packet's extension schemas: by the known-schemas file
// when the value fits that declaration as written, else as Text when it is
// a simple text. The declarations are recorded in the served structure as
// the packet's own. Values that fit neither (structures, arrays) are left
// to the walk. Does nothing outside fixing mode.
void DeclareUndescribedProperties(CXMPSchemas& reg);

// Sets the served helper, its fixing flag and its structure aside for the
// lifetime of the object, so that what runs meanwhile reports nothing,
// changes nothing and records nothing for the packet.
class ServedHelperAside {
 public:
  explicit ServedHelperAside(CXMPSchemas& reg)
      : m_reg(reg), m_helper(reg.m_pHelper), m_fix(reg.m_bFix), m_rdf(reg.m_pRDF) {
    reg.m_pHelper = nullptr;
    reg.m_bFix = false;
    reg.m_pRDF = nullptr;
  }
  ~ServedHelperAside() {
    m_reg.m_pHelper = m_helper;
    m_reg.m_bFix = m_fix;
    m_reg.m_pRDF = m_rdf;
  }
  ServedHelperAside(const ServedHelperAside&) = delete;
  ServedHelperAside& operator=(const ServedHelperAside&) = delete;

 private:
  CXMPSchemas& m_reg;
  CMetadataHelperBaseEx* m_helper;
  bool m_fix;
  CXMPSchemas::CRDFStructure* m_rdf;
};

// `text` with every character mapped by towlower.
inline std::wstring LowerCase(const std::wstring& text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return lower;
}

}  // namespace xmp
}  // namespace pdfxmp

#endif
