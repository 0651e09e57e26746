// Validation rules and constraints: CXMPSchemas::VerifyValue (base type,
// then rules), CheckByRules (status, count, object, constraint),
// IsMatchToConstraint (the constraint expression language) and
// SetRuleReference.
#include "pdfxmp/Shared/Common/Metadata/XMPValueTypes.h"

#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXmlEncoding.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "pdfxmp/util/StringHelpers.h"

using pdfxmp::xmp::Is;

namespace ids = pdfxmp::ids;

namespace {

// Rule names of a definition, as strings: the rule map is keyed by
// std::wstring, and a literal would be copied into one on every lookup.
const std::wstring kRuleStatus = L"status";
const std::wstring kRuleSubst = L"subst";
const std::wstring kRuleCount = L"count";
const std::wstring kRuleObject = L"object";
const std::wstring kRuleConstraint = L"constraint";
const std::wstring kRuleDefault = L"default";
const std::wstring kRuleClause = L"clause";
const std::wstring kRuleStandard = L"standard";

// Status texts that make a property one that must not be used.
const wchar_t kStatusProhibited[] = L"prohibited";
const wchar_t kStatusDeprecated[] = L"deprecated";

// Arguments of the wrong-object finding: the product whose rule it is, and
// the rule set.
const wchar_t kWrongObjectProduct[] = L"Kelvora";
const wchar_t kWrongObjectRuleSet[] = L"pdfa";

// The constraint that asks for Base64 text.
const wchar_t kConstraintBase64[] = L"base64";

// Longest value shown in a rule finding; hosts print the finding as one
// line, and a value may be a whole embedded document. Longer values are cut
// and get "..." appended.
constexpr size_t kMaxDisplayedValueLength = 76;

// Longest copy a thread keeps between value checks, in characters.
constexpr size_t kMaxKeptCopy = 4096;

// Rule sets have a handful of entries, and the rule names differ in length:
// a scan that compares lengths first beats the tree's comparisons. A large
// set (a packet may give a definition any number of rule attributes) is
// searched through the tree.
constexpr size_t kScannedRuleCount = 16;

const std::wstring* FindRule(const CXMPSchemas::CValidationRules& rules, const std::wstring& name) {
  if (rules.size() <= kScannedRuleCount) {
    for (const auto& rule : rules) {
      // Several rule names share a length; their first letters differ.
      const std::wstring& key = rule.first;
      if (key.size() == name.size() && (key.empty() || key[0] == name[0]) && key == name) return &rule.second;
    }
    return nullptr;
  }
  const auto it = rules.find(name);
  return it == rules.end() ? nullptr : &it->second;
}

// The text in a buffer the thread keeps for `slot`: the value checks take
// their text by mutable reference and rewrite it only when they correct it,
// so the common case, a value that passes, needs a copy but no allocation.
// Valid until the next call for the same slot; callers copy out what they
// keep before anything (a host's answer to a finding) may check again.
enum KeptSlot { kKeptValue, kKeptConstraint, kKeptSlots };

std::wstring& KeptCopy(KeptSlot slot, const std::wstring& text) {
  thread_local std::wstring kept[kKeptSlots];
  std::wstring& copy = kept[slot];
  // A huge value is not held on to.
  if (copy.capacity() > kMaxKeptCopy) std::wstring().swap(copy);
  copy.assign(text);
  return copy;
}

std::wstring DisplayedValue(const std::wstring& value) {
  if (value.size() <= kMaxDisplayedValueLength) return value;
  return value.substr(0, kMaxDisplayedValueLength) + L"...";
}

// Writes `value` where the packet holds it: into the attribute when one is
// given, else into the node when it is a text node, else into the node's
// first child when that is a text node. False when nothing was written.
bool WriteValueBack(CQueltXmlNode* node, CQueltXmlAttribute* attr, const std::wstring& value) {
  if (attr) {
    attr->m_value = value;
    return true;
  }
  if (!node) return false;
  if (node->m_type == eTextNode) {
    node->m_value = value;
    return true;
  }
  if (node->m_pFirstChild && node->m_pFirstChild->m_type == eTextNode) {
    node->m_pFirstChild->m_value = value;
    return true;
  }
  return false;
}

// Longest value a finding carries as found; a longer one is cut as the
// shown value is (a thumbnail's Base64 text would fill every report).
constexpr size_t kMaxFoundValueLength = 1024;

// What a value finding is about: the property being checked, its field when
// one is, the value as written, and where it stands.
CIssueDetail ValueDetail(const CXMPSchemas& reg, const std::wstring& asFound, const CQueltXmlNode* node) {
  CIssueDetail detail;
  detail.property = reg.m_currentProperty;
  detail.field = reg.m_currentField;
  detail.found = asFound.size() <= kMaxFoundValueLength ? asFound : DisplayedValue(asFound);
  detail.At(node);
  return detail;
}

// Reports a value that fails its type or constraint: as the value of the
// property being checked (under `propertyCheck`), or of its field when one is
// being checked. Returns the host's consent.
bool ReportIncorrectValue(CXMPSchemas& reg, int severity, const wchar_t* propertyCheck, const std::wstring& shown,
                          const std::wstring& clause, const std::wstring& standard, const CIssueDetail& detail) {
  if (reg.m_currentField.empty()) {
    return reg.ReportIssue(severity, propertyCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                           {shown.c_str(), reg.m_currentProperty.c_str(), clause.c_str(), standard.c_str()}, detail);
  }
  return reg.ReportIssue(severity, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectFieldValue,
                         {shown.c_str(), reg.m_currentField.c_str(), reg.m_currentProperty.c_str(), clause.c_str(),
                          standard.c_str()},
                         detail);
}

// The one value a constraint "^value$" allows (with "\." read as "."); unset
// for any other constraint.
std::optional<std::wstring> OnlyAllowedValue(const std::wstring& constraint) {
  const std::wstring& c = constraint;
  if (c.size() < 3 || c.front() != L'^' || c.back() != L'$' || c.find(L'|') != std::wstring::npos) return std::nullopt;
  std::wstring value;
  for (size_t i = 1; i + 1 < c.size(); ++i) {
    if (c[i] == L'\\' && i + 2 < c.size() && c[i + 1] == L'.') ++i;
    value += c[i];
  }
  return value;
}

// Removes tab, line feed, carriage return and space at both ends.
std::wstring TrimBlanks(const std::wstring& text) {
  const wchar_t* blanks = L"\t\n\r ";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// --- Constraint forms --------------------------------------------------------------------

// True when `piece` reads as `value` with every "\." of it, left to right,
// read as "." (what RemoveEscaping makes of it).
bool EqualsUnescaped(std::wstring_view value, std::wstring_view piece) {
  size_t j = 0;
  for (size_t i = 0; i < piece.size(); ++j) {
    wchar_t c = piece[i++];
    if (c == L'\\' && i < piece.size() && piece[i] == L'.') c = piece[i++];
    if (j == value.size() || value[j] != c) return false;
  }
  return j == value.size();
}

// "^a|b|c$": the value equals one of the non-empty pieces between the bars,
// each with the escape "\." read as ".".
bool MatchesAlternatives(const std::wstring& value, std::wstring_view inner) {
  for (size_t start = 0; start <= inner.size();) {
    size_t bar = inner.find(L'|', start);
    if (bar == std::wstring_view::npos) bar = inner.size();
    if (bar > start && EqualsUnescaped(value, inner.substr(start, bar - start))) return true;
    start = bar + 1;
  }
  return false;
}

// "[lo,hi]", "(lo,hi)" and mixed brackets. The lower bound is required; an
// empty or unreadable upper bound leaves the range open above.
bool MatchesRange(const std::wstring& value, const std::wstring& constraint) {
  const std::wstring inner = constraint.substr(1, constraint.size() - 2);
  std::wstring lowerText;
  std::wstring upperText;
  if (!SplitName(inner, lowerText, upperText, L',')) return false;
  double lower = 0;
  if (!ToDouble(lowerText, lower, true)) return false;
  const double number = ConvertToNumber(value);
  const bool lowerOk = constraint.front() == L'[' ? lower <= number : lower < number;
  if (!lowerOk) return false;
  double upper = 0;
  if (upperText.empty() || !ToDouble(upperText, upper, true)) return true;
  return constraint.back() == L']' ? number <= upper : number < upper;
}

// "base64": the value decodes with whitespace skipped. When it decodes only
// with every invalid byte skipped, `value` receives the canonical encoding
// of what was decoded and `changed` is set; the value still does not match.
bool MatchesBase64(std::wstring& value, bool& changed) {
  CQueltMBConv* conv = CQueltMBConv::Ut8Converter();
  const std::string text = conv->ToMB(value);
  // Decoding never yields more bytes than the text has characters.
  std::vector<unsigned char> decoded(text.size() + 1);
  if (Base64Decode(decoded.data(), decoded.size(), text.data(), text.size(), eBase64SkipWhitespace, nullptr) !=
      kBase64Error) {
    return true;
  }
  const size_t count =
      Base64Decode(decoded.data(), decoded.size(), text.data(), text.size(), eBase64SkipInvalid, nullptr);
  if (count == kBase64Error) return false;
  const size_t needed = Base64Encode(nullptr, 0, decoded.data(), count);
  if (needed == kBase64Error) return false;
  std::string encoded(needed, '\0');
  if (Base64Encode(&encoded[0], encoded.size(), decoded.data(), count) != needed) return false;
  value = conv->ToWC(encoded);
  changed = true;
  return false;
}

// True when `constraint` is the list of values of a closed choice ("^a|b$").
// Such a list names the values the schema defines, not the only ones a
// value of the choice may take: the value is judged by its value type.
bool IsListOfChoices(CXMPSchemas::EChoiceType choice, const std::wstring& constraint) {
  return choice == CXMPSchemas::eClosedChoice && constraint.size() >= 2 && constraint.front() == L'^' &&
         constraint.back() == L'$';
}

// "op @ reference": only the operator is examined; no comparison is made.
bool MatchesOperatorForm(const std::wstring& constraint) {
  std::wstring op;
  std::wstring reference;
  if (!SplitName(constraint, op, reference, L'@')) return false;
  op = TrimBlanks(op);
  return Is(op, L">") || Is(op, L"<") || Is(op, L"==") || Is(op, L">=") || Is(op, L"<=") || Is(op, L"!=");
}

// --- Rules of CheckByRules -------------------------------------------------------------------

// Result of the status rule: whether it passed, and whether checking must
// stop here.
struct StatusOutcome {
  bool passed = true;
  bool stop = false;
};

StatusOutcome CheckStatusRule(CXMPSchemas& reg, const std::wstring& value, CXMPSchemas::EArrayType arrayType,
                              const CXMPSchemas::CValidationRules& rules, CQueltXmlNode* node) {
  StatusOutcome outcome;
  const std::wstring* status = FindRule(rules, kRuleStatus);
  if (!status || (*status != kStatusProhibited && *status != kStatusDeprecated)) return outcome;
  if (const std::wstring* subst = FindRule(rules, kRuleSubst)) {
    // Recorded even without fixing: the schema-level checks add the
    // replacing property later.
    if (reg.m_pRDF) reg.m_pRDF->m_replacementProperties[*subst] = value;
    CIssueDetail detail = ValueDetail(reg, value, node);
    detail.expected = *subst;
    const bool consent =
        reg.ReportIssue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_ProhibitedPropertyMustBeReplaceWith,
                        {reg.m_currentProperty.c_str(), subst->c_str(), nullptr, nullptr}, detail);
    outcome.passed = !consent;
  }
  if (arrayType != CXMPSchemas::eSimple && node && reg.m_bFix) {
    outcome.passed = false;
    outcome.stop = true;
  }
  return outcome;
}

// Reads the limit of a "count" rule: leading white space, an optional sign,
// then digits up to the first other character. False when the text does not
// begin with a number. Values beyond the range of long long are clamped.
bool ReadCountLimit(const std::wstring& text, long long& limit) {
  const wchar_t* begin = text.c_str();
  wchar_t* end = nullptr;
  limit = std::wcstoll(begin, &end, 10);
  return end != begin;
}

// The rdf:li items of `container`.
long long ItemCount(const CQueltXmlNode* container) {
  long long count = 0;
  for (const CQueltXmlNode* c = container->m_pFirstChild; c; c = c->m_pNext) {
    if (c->m_type != eCommentNode && Is(c->m_name, L"rdf:li")) ++count;
  }
  return count;
}

// The "count" rule on the container of `node` (an array item): reports the
// rdf:li items past the limit once and, in fixing mode with consent, takes
// them all out of the packet. Does not affect the result of the checks.
void ApplyCountRule(CXMPSchemas& reg, const std::wstring& countText, CQueltXmlNode* node) {
  long long limit = 0;
  if (!node || !node->m_pParent || !ReadCountLimit(countText, limit)) return;
  // The rule is applied for every item of the container; the container is
  // judged once, when its first item is checked.
  const CQueltXmlNode* first = node->m_pParent->m_pFirstChild;
  while (first && (first->m_type == eCommentNode || !Is(first->m_name, L"rdf:li"))) first = first->m_pNext;
  if (first != node) return;
  bool reported = false;
  bool remove = false;
  long long index = 0;
  for (CQueltXmlNode* child = node->m_pParent->m_pFirstChild; child;) {
    CQueltXmlNode* next = child->m_pNext;  // RemoveNode unlinks `child`
    if (child->m_type != eCommentNode && Is(child->m_name, L"rdf:li")) {
      if (index >= limit) {
        if (!reported) {
          reported = true;
          CIssueDetail detail = ValueDetail(reg, std::wstring(), node->m_pParent);
          detail.found = std::to_wstring(ItemCount(node->m_pParent));
          detail.expected = std::to_wstring(limit < 0 ? 0 : limit);
          remove = reg.ReportIssue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_PropertyEntriesRestricted,
                                   {reg.m_currentProperty.c_str(), countText.c_str(), nullptr, nullptr}, detail) &&
                   reg.m_bFix;
          if (!remove) return;
        }
        // Kept alive, detached, and recorded: walks over the same container
        // and stored pointers to the item stay valid.
        reg.RemoveNode(child);
      }
      ++index;
    }
    child = next;
  }
}

// The "object" rule: the served helper's object name must meet the rule's
// constraint. Passes when no helper is served or the name is empty.
bool CheckObjectRule(CXMPSchemas& reg, const std::wstring& objectRule, CQueltXmlNode* node) {
  if (!reg.m_pHelper) return true;
  std::wstring objectName = CQueltMBConv::Ut8Converter()->ToWC(reg.m_pHelper->m_objectName);
  if (objectName.empty()) return true;
  std::wstring constraint = objectRule;
  bool ignored = false;
  if (reg.IsMatchToConstraint(objectName, constraint, node, ignored)) return true;
  CIssueDetail detail = ValueDetail(reg, objectName, node);
  reg.ReportIssue(1, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_PropertyUsedForWrongObject,
                  {objectName.c_str(), reg.m_currentProperty.c_str(), kWrongObjectProduct, kWrongObjectRuleSet}, detail);
  return false;
}

// The "constraint" rule. A failing value is reported; with consent (fixing
// mode or not) it is replaced by the canonical form the constraint produced,
// or else by the "default" rule's text. Passes when the value met the
// constraint or was replaced in the packet; `value` always ends up as the
// text the packet holds.
bool CheckConstraintRule(CXMPSchemas& reg, std::wstring& value, const CXMPSchemas::CValidationRules& rules,
                         const std::wstring& constraintText, CXMPSchemas::EChoiceType choice, CQueltXmlNode* node,
                         CQueltXmlAttribute* attr) {
  bool corrected = false;
  std::wstring& checked = KeptCopy(kKeptValue, value);
  if (reg.IsMatchToConstraint(checked, KeptCopy(kKeptConstraint, constraintText), node, corrected)) return true;
  const std::wstring asFound = value;
  if (corrected) value = checked;

  std::wstring clause;
  std::wstring standard;
  SetRuleReference(rules, clause, standard);
  // The value is shown as it stands in the packet, not as corrected.
  const std::wstring shown = DisplayedValue(asFound);
  CIssueDetail detail = ValueDetail(reg, asFound, node);
  if (IsListOfChoices(choice, constraintText)) {
    // A closed choice is judged by its value type alone: a value outside
    // the list is worth a note, and stays as written.
    value = asFound;
    ReportIncorrectValue(reg, 1, ids::V_MetaXMPValueCheck, shown, clause, standard, detail);
    return true;
  }
  detail.expected = OnlyAllowedValue(constraintText);
  if (corrected) detail.canonical = value;
  const bool consent = ReportIncorrectValue(reg, 2, ids::V_MetaXMPValueCheck, shown, clause, standard, detail);
  bool written = false;
  if (node && consent) {
    if (corrected) {
      written = WriteValueBack(node, attr, value);
    } else if (const std::wstring* defaultText = FindRule(rules, kRuleDefault)) {
      value = *defaultText;
      written = WriteValueBack(node, attr, value);
    }
  }
  if (!written) value = asFound;
  return written;
}

}  // namespace

// --- Rule references ---------------------------------------------------------------------

void SetRuleReference(const CXMPSchemas::CValidationRules& rules, std::wstring& clause, std::wstring& standard) {
  const std::wstring* clauseText = FindRule(rules, kRuleClause);
  const std::wstring* standardText = FindRule(rules, kRuleStandard);
  clause = clauseText ? *clauseText : std::wstring();
  standard = standardText ? *standardText : std::wstring();
}

// --- Constraint expressions ------------------------------------------------------------------

bool CXMPSchemas::IsMatchToConstraint(std::wstring& value, std::wstring& constraint, CQueltXmlNode* /*node*/,
                                      bool& changed) {
  changed = false;
  const std::wstring& c = constraint;
  // A rule without text constrains nothing.
  if (c.empty()) return true;
  if (c.size() >= 2 && c.front() == L'^' && c.back() == L'$') {
    return MatchesAlternatives(value, std::wstring_view(c).substr(1, c.size() - 2));
  }
  if (c.size() >= 2 && (c.front() == L'(' || c.front() == L'[') && (c.back() == L')' || c.back() == L']')) {
    return MatchesRange(value, c);
  }
  if (Is(c, kConstraintBase64)) return MatchesBase64(value, changed);
  return MatchesOperatorForm(c);
}

// --- Rules ---------------------------------------------------------------------------------

bool CXMPSchemas::CheckByRules(std::wstring& value, EArrayType& arrayType, CValidationRules& rules,
                               CQueltXmlNode* node, CQueltXmlAttribute* attr) {
  return pdfxmp::xmp::CheckRulesOfChoice(*this, value, arrayType, eNoChoice, rules, node, attr);
}

bool pdfxmp::xmp::CheckRulesOfChoice(CXMPSchemas& reg, std::wstring& value, CXMPSchemas::EArrayType& arrayType,
                                     CXMPSchemas::EChoiceType choice, CXMPSchemas::CValidationRules& rules,
                                     CQueltXmlNode* node, CQueltXmlAttribute* attr) {
  if (rules.empty()) return true;

  const StatusOutcome status = CheckStatusRule(reg, value, arrayType, rules, node);
  if (status.stop) return false;

  const std::wstring* count = FindRule(rules, kRuleCount);
  if (count && arrayType != CXMPSchemas::eSimple) ApplyCountRule(reg, *count, node);

  bool objectOk = true;
  if (const std::wstring* objectRule = FindRule(rules, kRuleObject)) {
    objectOk = CheckObjectRule(reg, *objectRule, node);
  }

  bool constraintOk = true;
  if (const std::wstring* constraint = FindRule(rules, kRuleConstraint)) {
    constraintOk = CheckConstraintRule(reg, value, rules, *constraint, choice, node, attr);
  }
  return status.passed && objectOk && constraintOk;
}

// --- Value check -----------------------------------------------------------------------------

bool pdfxmp::xmp::VerifyValueOfType(CXMPSchemas& reg, std::wstring& value, std::wstring_view baseType,
                                    CXMPSchemas::EArrayType& arrayType, CXMPSchemas::EChoiceType choice,
                                    CXMPSchemas::CValidationRules& rules, CQueltXmlNode* node,
                                    CQueltXmlAttribute* attr) {
  bool changed = false;
  std::wstring& checked = KeptCopy(kKeptValue, value);
  const bool ok = MatchesBaseType(checked, baseType, changed);
  if (ok && !changed) return CheckRulesOfChoice(reg, value, arrayType, choice, rules, node, attr);
  const std::wstring asFound = value;
  if (changed) value = checked;

  std::wstring clause;
  std::wstring standard;
  SetRuleReference(rules, clause, standard);

  // A match in non-canonical form is a warning, a mismatch an error. A value
  // of a type that is used but defined nowhere was reported once already.
  bool consent = true;
  const bool undefinedType = reg.m_pRDF && reg.m_pRDF->m_undefinedTypes.count(std::wstring(baseType)) != 0;
  if (ok || !undefinedType) {
    const int severity = ok ? 1 : 2;
    CIssueDetail detail = ValueDetail(reg, asFound, node);
    if (changed) detail.canonical = value;
    if (!ok) detail.expected = std::wstring(baseType);
    consent = ReportIncorrectValue(reg, severity, ids::V_MetaXMPStructure, asFound, clause, standard, detail);
  }
  // The rules are not applied to a value that was not accepted as it stands.
  const bool written = changed && reg.m_bFix && consent && WriteValueBack(node, attr, value);
  if (!written) value = asFound;
  return written;
}

bool CXMPSchemas::VerifyValue(std::wstring& value, std::wstring& baseType, EArrayType& arrayType,
                              EChoiceType& choiceType, CValidationRules& rules, CQueltXmlNode* node,
                              CQueltXmlAttribute* attr) {
  return pdfxmp::xmp::VerifyValueOfType(*this, value, baseType, arrayType, choiceType, rules, node, attr);
}
