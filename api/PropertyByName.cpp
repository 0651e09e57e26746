// Reading and setting any property of the packet by its qualified name,
// through the index that validation builds. Standard properties are set
// through their Info pairing (Properties.cpp); everything else here.
#include <cstdio>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_records_internal.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_walk_internal.h"
#include "pdfxmp/api/ApiHelper_internal.h"

namespace pdfxmp {
namespace detail {

namespace {

// Deeper values are refused rather than walked: the text form of a value
// nested this far is no longer something a person reads.
constexpr int kMaxValueDepth = 32;

bool InRange(wchar_t c, unsigned long lo, unsigned long hi) {
  const auto u = static_cast<unsigned long>(c);
  return u >= lo && u <= hi;
}

// XML 1.0 NameStartChar without ':'.
bool IsNameStart(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || InRange(c, 0xC0, 0xD6) ||
         InRange(c, 0xD8, 0xF6) || InRange(c, 0xF8, 0x2FF) || InRange(c, 0x370, 0x37D) || InRange(c, 0x37F, 0x1FFF) ||
         InRange(c, 0x200C, 0x200D) || InRange(c, 0x2070, 0x218F) || InRange(c, 0x2C00, 0x2FEF) ||
         InRange(c, 0x3001, 0xD7FF) || InRange(c, 0xF900, 0xFDCF) || InRange(c, 0xFDF0, 0xFFFD) ||
         InRange(c, 0x10000, 0xEFFFF);
}

bool IsNameChar(wchar_t c) {
  return IsNameStart(c) || c == L'-' || c == L'.' || (c >= L'0' && c <= L'9') || c == 0xB7 ||
         InRange(c, 0x300, 0x36F) || InRange(c, 0x203F, 0x2040);
}

bool IsNCName(const std::wstring& s) {
  if (s.empty() || !IsNameStart(s[0])) return false;
  for (wchar_t c : s) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

bool IsElement(const CQueltXmlNode* n) { return n && n->m_type == eElementNode; }

const CQueltXmlNode* FirstElement(const CQueltXmlNode* node) {
  for (const CQueltXmlNode* c = node->m_pFirstChild; c; c = c->m_pNext) {
    if (IsElement(c)) return c;
  }
  return nullptr;
}

// Attributes that belong to the syntax, not to the value: namespace
// declarations and rdf:/xml: attributes.
bool IsSyntaxAttribute(const std::wstring& name) {
  return name.compare(0, 5, L"xmlns") == 0 || name.compare(0, 4, L"rdf:") == 0 || name.compare(0, 4, L"xml:") == 0;
}

bool HasFieldAttributes(const CQueltXmlNode* node) {
  for (const CQueltXmlAttribute* a = node->m_pFirstAttr; a; a = a->m_pNext) {
    if (!IsSyntaxAttribute(a->m_name)) return true;
  }
  return false;
}

bool IsContainer(const CQueltXmlNode* n) {
  return IsElement(n) && (n->m_name == L"rdf:Seq" || n->m_name == L"rdf:Bag" || n->m_name == L"rdf:Alt");
}

// How the value of an element (a property, an array item or a field) is
// written.
enum class ValueKind { eSimple, eArray, eStructure };

ValueKind KindOf(const CQueltXmlNode* element) {
  std::wstring parseType;
  if (element->GetAttribute(L"rdf:parseType", &parseType) && parseType == L"Resource") return ValueKind::eStructure;
  const CQueltXmlNode* first = FirstElement(element);
  if (!first) return HasFieldAttributes(element) ? ValueKind::eStructure : ValueKind::eSimple;
  return IsContainer(first) ? ValueKind::eArray : ValueKind::eStructure;
}

std::vector<CQueltXmlNode*> Items(const CQueltXmlNode* container) {
  std::vector<CQueltXmlNode*> items;
  for (CQueltXmlNode* c = container->m_pFirstChild; c; c = c->m_pNext) {
    if (IsElement(c)) items.push_back(c);
  }
  return items;
}

// True when every item of the container holds plain text.
bool SimpleItems(const CQueltXmlNode* container) {
  for (const CQueltXmlNode* item : Items(container)) {
    if (KindOf(item) != ValueKind::eSimple) return false;
  }
  return true;
}

// A language alternative: an rdf:Alt whose items all carry xml:lang.
bool IsLangAlt(const CQueltXmlNode* container) {
  if (container->m_name != L"rdf:Alt") return false;
  const std::vector<CQueltXmlNode*> items = Items(container);
  for (const CQueltXmlNode* item : items) {
    if (!item->HasAttribute(L"xml:lang")) return false;
  }
  return !items.empty();
}

// The x-default item of a language alternative, else its first item.
CQueltXmlNode* DefaultItem(const CQueltXmlNode* container) {
  const std::vector<CQueltXmlNode*> items = Items(container);
  for (CQueltXmlNode* item : items) {
    std::wstring lang;
    if (item->GetAttribute(L"xml:lang", &lang) && lang == L"x-default") return item;
  }
  return items.empty() ? nullptr : items.front();
}

std::wstring Join(const std::wstring& path, const std::wstring& step) {
  if (path.empty()) return step;
  return step[0] == L'[' ? path + step : path + L"/" + step;
}

// The node that holds the fields of a structure: the element itself
// (rdf:parseType="Resource", or attributes) or a nested rdf:Description.
const CQueltXmlNode* FieldHolder(const CQueltXmlNode* element) {
  const CQueltXmlNode* first = FirstElement(element);
  return first && first->m_name == L"rdf:Description" ? first : element;
}

// The value of `element` as a tree, walked as Leaves walks it.
bool Tree(const CQueltXmlNode* element, int depth, PropertyValue& out) {
  if (depth > kMaxValueDepth) return false;
  switch (KindOf(element)) {
    case ValueKind::eSimple:
      out.kind = PropertyValue::eText;
      out.text = Utf8(element->GetNodeContent());
      return true;
    case ValueKind::eArray: {
      const CQueltXmlNode* container = FirstElement(element);
      const bool languages = SimpleItems(container) && IsLangAlt(container);
      out.kind = languages ? PropertyValue::eLanguages : PropertyValue::eArray;
      for (const CQueltXmlNode* item : Items(container)) {
        out.items.emplace_back();
        if (!Tree(item, depth + 1, out.items.back())) return false;
        if (languages) out.names.push_back(Utf8(item->GetAttribute(L"xml:lang", std::wstring())));
      }
      return true;
    }
    case ValueKind::eStructure: break;
  }
  out.kind = PropertyValue::eStructure;
  const CQueltXmlNode* holder = FieldHolder(element);
  for (const CQueltXmlAttribute* a = holder->m_pFirstAttr; a; a = a->m_pNext) {
    if (IsSyntaxAttribute(a->m_name)) continue;
    out.names.push_back(Utf8(a->m_name));
    out.items.emplace_back();
    out.items.back().text = Utf8(a->m_value);
  }
  for (const CQueltXmlNode* c = holder->m_pFirstChild; c; c = c->m_pNext) {
    if (!IsElement(c)) continue;
    out.names.push_back(Utf8(c->m_name));
    out.items.emplace_back();
    if (!Tree(c, depth + 1, out.items.back())) return false;
  }
  return true;
}

// One line "path=value" for every text the value of `element` holds:
// fields by qualified name, array items by "[n]", steps joined by "/".
bool Leaves(const CQueltXmlNode* element, const std::wstring& path, int depth, std::vector<std::wstring>& lines) {
  if (depth > kMaxValueDepth) return false;
  switch (KindOf(element)) {
    case ValueKind::eSimple: lines.push_back(path + L"=" + element->GetNodeContent()); return true;
    case ValueKind::eArray: {
      const std::vector<CQueltXmlNode*> items = Items(FirstElement(element));
      for (size_t i = 0; i < items.size(); ++i) {
        if (!Leaves(items[i], Join(path, L"[" + std::to_wstring(i + 1) + L"]"), depth + 1, lines)) return false;
      }
      return true;
    }
    case ValueKind::eStructure: break;
  }
  const CQueltXmlNode* holder = FieldHolder(element);
  for (const CQueltXmlAttribute* a = holder->m_pFirstAttr; a; a = a->m_pNext) {
    if (!IsSyntaxAttribute(a->m_name)) lines.push_back(Join(path, a->m_name) + L"=" + a->m_value);
  }
  for (const CQueltXmlNode* c = holder->m_pFirstChild; c; c = c->m_pNext) {
    if (IsElement(c) && !Leaves(c, Join(path, c->m_name), depth + 1, lines)) return false;
  }
  return true;
}

std::wstring JoinLines(const std::vector<std::wstring>& lines) {
  std::wstring out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += L"\n";
    out += lines[i];
  }
  return out;
}

std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(L'\n', start);
    lines.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) return lines;
    start = end + 1;
  }
}

// A validating helper for the document's own flavour, loaded and validated
// so that the index by name is filled. False, with the reason, when there
// is no packet to work on.
bool LoadIndexed(CReportingHelper& helper, std::string* error) {
  const PacketState state = helper.LoadPacket();
  if (state == PacketState::eNotLoaded) {
    SetError(error, helper.m_pMetadataDoc ? "the document's XMP packet cannot be read"
                                          : "the document has no readable XMP packet");
    return false;
  }
  helper.ValidateMetadata(true);
  return true;
}

CQueltXmlNode* Find(const std::string& name, bool& attributeNotation) {
  std::wstring wide = Wide(name);
  std::wstring prefix, localName;
  return XMPSchemas().SearchPropertyInSchemas(wide, prefix, localName, attributeNotation);
}

const char kStructuredRefusal[] =
    " holds structured values; setting it as one text would lose them (get shows them as path=value lines)";

// Replaces the items of an array of texts by one item per line: existing
// items are rewritten in place, surplus ones taken out, missing ones added.
void SetItems(CQueltXmlNode* container, const std::vector<std::wstring>& lines) {
  std::vector<CQueltXmlNode*> items = Items(container);
  CXMPSchemas& reg = XMPSchemas();
  for (size_t i = lines.size(); i < items.size(); ++i) {
    const xmp::NodeSet gone = xmp::SubtreeNodes(items[i]);
    reg.RemoveNode(items[i]);
    if (reg.m_pRDF) xmp::ForgetNodes(*reg.m_pRDF, gone);
  }
  const std::wstring itemName = GetPrefix(container->m_name) + L":li";
  for (size_t i = 0; i < lines.size(); ++i) {
    CQueltXmlNode* item = i < items.size() ? items[i] : nullptr;
    if (!item) {
      item = new CQueltXmlNode(eElementNode, itemName, L"", -1);
      container->AddChild(item);
    }
    std::wstring text = lines[i];
    SetTextNode(item, text);
  }
}

}  // namespace

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

bool HoldableInXml(const std::string& name, const std::string& value, std::string* error) {
  for (wchar_t c : Wide(value)) {
    const auto u = static_cast<unsigned long>(c);
    const bool control = u < 0x20 && c != L'\t' && c != L'\n' && c != L'\r';
    if (!control && u != 0xFFFE && u != 0xFFFF) continue;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04lX", u);
    SetError(error, "the value for " + name + " holds " + code + ", a character XML cannot hold");
    return false;
  }
  return true;
}

namespace {

// What the schemas of the document's own flavour say about a property.
struct Declarations {
  bool predefinedEntry = false;  // the predefined schemas list it
  bool predefined = false;       // ... as usable without an extension schema
  bool prohibited = false;       // ... as prohibited or deprecated
  bool declared = false;         // an extension schema of the packet declares it
  std::wstring valueType;        // the declared value type, empty when none
};

// False without a readable packet.
bool FindDeclarations(IPdfObjectDataBase& db, const std::string& name, Declarations& out) {
  CReportingHelper helper(db, ModeOf(ResolveFlavour(db, Flavour::Auto).flavour));
  helper.answer = [](const Finding&) { return false; };
  if (helper.LoadPacket() == PacketState::eNotLoaded) return false;
  helper.ValidateMetadata(true);
  const std::wstring wide = Wide(name);
  const size_t colon = wide.find(L':');
  const std::wstring prefix = wide.substr(0, colon);
  const std::wstring local = wide.substr(colon + 1);
  CXMPSchemas& reg = XMPSchemas();
  if (const CXMPSchemas::CSchemaProperty* p = xmp::FindDeclaredProperty(reg.m_predefined, prefix, local)) {
    out.predefinedEntry = true;
    out.predefined = p->predefined;
    out.prohibited = p->prohibited;
    out.valueType = p->valueType;
  }
  if (const CXMPSchemas::CSchemaProperty* p =
          reg.m_pRDF ? xmp::FindDeclaredProperty(*reg.m_pRDF, prefix, local) : nullptr) {
    out.declared = true;
    if (out.valueType.empty()) out.valueType = p->valueType;
  }
  return true;
}

}  // namespace

bool DefinedForClaim(IPdfObjectDataBase& db, const std::string& name, std::string* error) {
  const std::string claim = ReadClaim(db);
  Declarations found;
  if (claim.empty() || !FindDeclarations(db, name, found)) return true;
  const std::string part = "PDF/A-" + claim.substr(0, 1);
  if (found.prohibited) {
    SetError(error, name + " is prohibited or deprecated in " + part);
    return false;
  }
  if (found.predefinedEntry ? found.predefined || found.declared : found.declared) return true;
  SetError(error, name + " is not defined for " + part +
                      ": it is neither predefined for that part nor declared by an extension schema of the packet");
  return false;
}

bool HoldsValue(IPdfObjectDataBase& db, const std::string& name, const std::string& expected, std::string* error) {
  std::string held;
  const bool present = GetPropertyByName(db, name, held, nullptr);
  if (expected.empty() ? !present : present && held == expected) return true;
  std::string text = name + " was not stored as given: the packet ";
  text += present ? "would hold \"" + held + "\"" : "would not hold it";
  Declarations found;
  if (!present && FindDeclarations(db, name, found) && !found.valueType.empty())
    text += " (its value type is " + Utf8(found.valueType) + ")";
  SetError(error, text);
  return false;
}

bool IsQualifiedXmpName(const std::string& name) {
  const std::wstring wide = Wide(name);
  // Bytes that are not UTF-8 do not survive the round trip.
  if (Utf8(wide) != name) return false;
  const size_t colon = wide.find(L':');
  if (colon == std::wstring::npos) return false;
  return IsNCName(wide.substr(0, colon)) && IsNCName(wide.substr(colon + 1));
}

std::string NotQualifiedError(const std::string& name) {
  return "\"" + name + "\" is not a qualified XMP name (prefix:localName, such as dc:title)";
}

bool FlattenedValue(const CQueltXmlNode* element, std::string& value) {
  std::vector<std::wstring> lines;
  const CQueltXmlNode* container = FirstElement(element);
  const ValueKind kind = KindOf(element);
  if (kind == ValueKind::eSimple) {
    value = Utf8(element->GetNodeContent());
  } else if (kind == ValueKind::eArray && SimpleItems(container) && IsLangAlt(container)) {
    value = Utf8(DefaultItem(container)->GetNodeContent());
  } else if (kind == ValueKind::eArray && SimpleItems(container)) {
    for (const CQueltXmlNode* item : Items(container)) lines.push_back(item->GetNodeContent());
    value = Utf8(JoinLines(lines));
  } else if (Leaves(element, std::wstring(), 0, lines)) {
    value = Utf8(JoinLines(lines));
  } else {
    return false;
  }
  return true;
}

bool StructuredValue(const CQueltXmlNode* element, PropertyValue& value) {
  value = PropertyValue();
  return Tree(element, 0, value);
}

namespace {

// Finds property `name` of the packet, indexed after validation against the
// document's own flavour, and hands it to `read` (the node, and whether it
// is an attribute of that node) while the packet is loaded. Reading
// consents to no repair, so that a value the flavour does not define or
// accept is shown as the packet holds it.
template <class Read>
bool ReadPropertyNode(IPdfObjectDataBase& db, const std::string& name, std::string* error, Read read) {
  CReportingHelper helper(db, ModeOf(ResolveFlavour(db, Flavour::Auto).flavour));
  helper.answer = [](const Finding&) { return false; };
  if (!LoadIndexed(helper, error)) return false;
  bool attributeNotation = false;
  const CQueltXmlNode* node = Find(name, attributeNotation);
  if (!node) {
    SetError(error, name + " is not set");
    return false;
  }
  if (read(node, attributeNotation)) return true;
  SetError(error, name + " is nested too deeply to be shown");
  return false;
}

}  // namespace

bool GetPropertyValueByName(IPdfObjectDataBase& db, const std::string& name, PropertyValue& value,
                            std::string* error) {
  return ReadPropertyNode(db, name, error, [&](const CQueltXmlNode* node, bool attributeNotation) {
    if (!attributeNotation) return StructuredValue(node, value);
    value = PropertyValue();
    value.text = Utf8(node->GetAttribute(Wide(name), std::wstring()));
    return true;
  });
}

bool GetPropertyByName(IPdfObjectDataBase& db, const std::string& name, std::string& value, std::string* error) {
  return ReadPropertyNode(db, name, error, [&](const CQueltXmlNode* node, bool attributeNotation) {
    if (!attributeNotation) return FlattenedValue(node, value);
    value = Utf8(node->GetAttribute(Wide(name), std::wstring()));
    return true;
  });
}

bool SetPropertyByName(IPdfObjectDataBase& db, const std::string& name, const std::string& value,
                       std::string* error) {
  if (!CatalogDictionary(db)) {
    SetError(error, "the document has no catalog dictionary");
    return false;
  }
  CReportingHelper helper(db, ModeOf(ResolveFlavour(db, Flavour::Auto).flavour));
  helper.createMissing = true;
  if (!LoadIndexed(helper, error)) return false;
  bool attributeNotation = false;
  CQueltXmlNode* node = Find(name, attributeNotation);
  const std::vector<std::wstring> lines = SplitLines(Wide(value));
  // What failed must not be written back when the helper goes.
  auto fail = [&](const std::string& text) {
    helper.m_bModified = false;
    SetError(error, text);
    return false;
  };
  if (!node && value.empty()) return fail(name + " is not set");
  if (!node) {
    // Created in the shape the schemas give it, with the first line; the
    // next validation indexes it, so that further lines become items.
    if (!helper.SetPropertyValue(name.c_str(), Utf8(lines.front()).c_str())) {
      return fail(name + " is not in the packet and no schema gives its namespace, so it cannot be created");
    }
    if (lines.size() > 1) {
      helper.ValidateMetadata(false);
      node = Find(name, attributeNotation);
      // Writing the first line alone would drop the others.
      if (!node) return fail(name + " was created but cannot be found again to take its other lines");
    }
  }
  if (node && (attributeNotation || value.empty() || KindOf(node) == ValueKind::eSimple)) {
    if (!helper.SetPropertyValue(name.c_str(), value.c_str())) {
      return fail("\"" + value + "\" is not a valid date for " + name);
    }
  } else if (node) {
    CQueltXmlNode* container = KindOf(node) == ValueKind::eArray ? const_cast<CQueltXmlNode*>(FirstElement(node))
                                                                   : nullptr;
    if (!container || !SimpleItems(container)) return fail(name + kStructuredRefusal);
    if (IsLangAlt(container)) {
      std::wstring text = Wide(value);
      SetTextNode(DefaultItem(container), text);
    } else {
      SetItems(container, lines);
    }
  }
  if (!helper.ApplyMetadataObject(helper.m_pMetadataItem, 0, true)) return fail("the packet could not be written back");
  return true;
}

}  // namespace detail

bool IsQualifiedName(const std::string& name) {
  try {
    return detail::IsQualifiedXmpName(name);
  } catch (...) {
    return false;
  }
}

}  // namespace pdfxmp
