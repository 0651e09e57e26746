// Value-type grammar: the strict reader CXMPSchemas::ParsePropertyType, the
// lenient reader and repairer CheckSchemaValueType, and the mapping between
// container kinds and RDF container element names.
#include "pdfxmp/Shared/Common/Metadata/XMPValueTypes.h"

#include <iterator>
#include <string_view>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/util/StringHelpers.h"

using pdfxmp::xmp::Is;

namespace {

using pdfxmp::xmp::LowerCase;

// Keywords of the grammar, spelled as the strict reader expects them.
const wchar_t kBag[] = L"bag";
const wchar_t kSeq[] = L"seq";
const wchar_t kAlt[] = L"alt";
const wchar_t kLang[] = L"Lang";
const wchar_t kLangAlt[] = L"Alt";
const wchar_t kOpen[] = L"open";
const wchar_t kClosed[] = L"closed";
const wchar_t kChoice[] = L"Choice";
const wchar_t kOf[] = L"of";
// The base type of a language alternative, and of a declaration that names
// no type.
const wchar_t kText[] = L"Text";

const wchar_t kRdfBag[] = L"rdf:Bag";
const wchar_t kRdfSeq[] = L"rdf:Seq";
const wchar_t kRdfAlt[] = L"rdf:Alt";
const wchar_t kSimple[] = L"simple";

// The separators of the type grammar's tokens.
bool IsTypeSpace(wchar_t c) { return c == L'\t' || c == L'\n' || c == L'\r' || c == L' '; }

// The container kind a leading keyword names; eSimple when it names none.
CXMPSchemas::EArrayType ContainerKeyword(std::wstring_view token) {
  if (Is(token, kBag)) return CXMPSchemas::eBag;
  if (Is(token, kSeq)) return CXMPSchemas::eSeq;
  if (Is(token, kAlt)) return CXMPSchemas::eAlt;
  return CXMPSchemas::eSimple;
}

// True when a type named `name` is defined with a node in `rdf`.
bool DefinesType(const CXMPSchemas::CRDFStructure& rdf, const std::wstring& name) {
  const auto it = rdf.m_typeDefinitions.find(name);
  return it != rdf.m_typeDefinitions.end() && it->second != nullptr;
}

}  // namespace

// --- Strict reader ---------------------------------------------------------------------

namespace pdfxmp {
namespace xmp {

CValueTypeParts ReadValueTypeParts(CXMPSchemas& reg, const std::wstring& valueType, CXMPSchemas::EChoiceType choice) {
  CValueTypeParts parts;
  parts.choice = choice;
  // The tokens are read in place, as views of the text: checking a value
  // reads its declared type again each time, and the type text stays as it
  // is meanwhile.
  // Declared types have a few tokens: they are kept on the stack, and only
  // a longer text (from a packet) goes to the heap.
  const std::wstring_view text(valueType);
  constexpr size_t kInlineTokens = 8;
  std::wstring_view inlineTokens[kInlineTokens];
  std::vector<std::wstring_view> moreTokens;
  size_t n = 0;
  for (size_t pos = 0; pos < text.size();) {
    if (IsTypeSpace(text[pos])) {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < text.size() && !IsTypeSpace(text[end])) ++end;
    const std::wstring_view token = text.substr(pos, end - pos);
    if (n < kInlineTokens) {
      inlineTokens[n] = token;
    } else {
      if (moreTokens.empty()) moreTokens.assign(inlineTokens, inlineTokens + kInlineTokens);
      moreTokens.push_back(token);
    }
    ++n;
    pos = end;
  }
  const std::wstring_view* tokens = n <= kInlineTokens ? inlineTokens : moreTokens.data();
  for (size_t i = 0; i < n; ++i) {
    const std::wstring_view token = tokens[i];
    const bool leading = i == 0 && n >= 2;
    if (leading && ContainerKeyword(token) != CXMPSchemas::eSimple) {
      parts.kind = ContainerKeyword(token);
      continue;
    }
    if (leading && Is(token, kLang)) {
      ++i;  // n >= 2, so the next token exists
      if (!Is(tokens[i], kLangAlt)) return parts;
      parts.kind = CXMPSchemas::eAlt;
      parts.base = std::wstring_view(kText, std::size(kText) - 1);
      parts.hasBase = true;
      parts.langAlt = true;
      continue;
    }
    if (Is(token, kOpen) || Is(token, kClosed)) {
      parts.choice = Is(token, kOpen) ? CXMPSchemas::eOpenChoice : CXMPSchemas::eClosedChoice;
      if (i + 1 < n) {
        ++i;
        if (!Is(tokens[i], kChoice)) return parts;
      }
      continue;
    }
    if (Is(token, kChoice)) {
      parts.choice = CXMPSchemas::eOpenChoice;
      continue;
    }
    if (Is(token, kOf) && parts.choice != CXMPSchemas::eNoChoice) continue;
    parts.base = token;  // the last type name wins
    parts.hasBase = true;
  }
  parts.readable = true;
  // Only a bare type name can denote a value type with fields.
  if (parts.base == text) parts.structure = DefinesStructure(reg, valueType);
  return parts;
}

bool DefinesStructure(CXMPSchemas& reg, const std::wstring& name) {
  return (reg.m_pRDF && DefinesType(*reg.m_pRDF, name)) || DefinesType(reg.m_predefined, name);
}

}  // namespace xmp
}  // namespace pdfxmp

bool CXMPSchemas::ParsePropertyType(const std::wstring& valueType, std::wstring& baseType, EArrayType& arrayType,
                                    EChoiceType& choiceType, bool& isLangAlt, bool& isStructure) {
  // What the text sets is given to the caller's variables; what it does
  // not set keeps the caller's value, on failure too.
  const pdfxmp::xmp::CValueTypeParts parts = pdfxmp::xmp::ReadValueTypeParts(*this, valueType, choiceType);
  if (parts.hasBase) baseType.assign(parts.base.data(), parts.base.size());
  if (parts.kind != eSimple) arrayType = parts.kind;
  if (parts.choice != eNoChoice) choiceType = parts.choice;
  if (parts.langAlt) isLangAlt = true;
  if (!parts.readable) return false;
  // With a type name read, the reader has settled it; otherwise the
  // caller's base type is the one compared with the text.
  const bool structure =
      parts.hasBase ? parts.structure : valueType == baseType && pdfxmp::xmp::DefinesStructure(*this, baseType);
  if (structure) isStructure = true;
  return true;
}

// --- Lenient reader and repair -------------------------------------------------------------

bool CheckSchemaValueType(std::wstring& valueType, std::wstring& baseType, bool& changed) {
  std::vector<std::wstring> slots = CStringTokenizer(valueType).m_tokens;
  const size_t n = slots.size();
  if (n > kMaxValueTypeTokens) return false;

  bool inChoice = false;
  for (size_t p = 0; p < n; ++p) {
    const std::wstring lower = LowerCase(slots[p]);
    if (p == 0 && n >= 2) {
      if (ContainerKeyword(lower) != CXMPSchemas::eSimple) {
        if (slots[0] != lower) {
          slots[0] = lower;
          changed = true;
        }
        continue;
      }
      if (slots[0] == kLang) {
        p = 1;
        baseType = kText;
        if (slots[1] != kLangAlt) {
          slots[1] = kLangAlt;
          changed = true;
        }
        continue;
      }
    }
    if (Is(lower, kOpen) || Is(lower, kClosed)) {
      // The keyword keeps its letters; whatever follows must be "Choice".
      inChoice = true;
      if (p + 1 < n) {
        ++p;
        if (slots[p] != kChoice) {
          slots[p] = kChoice;
          changed = true;
        }
      }
      continue;
    }
    if (slots[p] == kChoice) {
      slots[p] = std::wstring(kOpen) + L" " + kChoice;
      inChoice = true;
      changed = true;
      continue;
    }
    if (!inChoice || slots[p] != kOf) baseType = slots[p];
  }

  if (changed) {
    std::wstring rebuilt;
    for (size_t p = 0; p < n; ++p) {
      if (p) rebuilt += L' ';
      rebuilt += slots[p];
    }
    valueType = rebuilt;
  }
  if (baseType.empty()) baseType = kText;
  return true;
}

// --- Container names ---------------------------------------------------------------------

std::wstring GetArrayName(const CXMPSchemas::EArrayType& arrayType) {
  switch (arrayType) {
    case CXMPSchemas::eBag:
      return kRdfBag;
    case CXMPSchemas::eSeq:
      return kRdfSeq;
    case CXMPSchemas::eAlt:
      return kRdfAlt;
    default:
      return kSimple;
  }
}

CXMPSchemas::EArrayType GetArrayType(const std::wstring& elementName) {
  if (Is(elementName, kRdfBag)) return CXMPSchemas::eBag;
  if (Is(elementName, kRdfSeq)) return CXMPSchemas::eSeq;
  if (Is(elementName, kRdfAlt)) return CXMPSchemas::eAlt;
  return CXMPSchemas::eSimple;
}
