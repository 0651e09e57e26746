// The clause and the fixability of findings, by rule: a table of clauses
// per message and part, and the conditions under which Fix corrects a
// finding.
#include "pdfxmp/api/FindingFacts_internal.h"

#include <cstring>

#include "pdfxmp/api/ApiHelper_internal.h"

namespace pdfxmp {
namespace detail {

namespace {

// The PDF/A part whose clauses apply: 1, 2 (PDF/A-2 and -3 number their
// metadata clauses alike), 0 for none.
int PartOf(Flavour flavour) {
  switch (flavour) {
    case Flavour::A1a:
    case Flavour::A1b: return 1;
    case Flavour::A2a:
    case Flavour::A2b:
    case Flavour::A2u:
    case Flavour::A3a:
    case Flavour::A3b:
    case Flavour::A3u: return 2;
    case Flavour::Auto:
    case Flavour::None: break;
  }
  return 0;
}

// The standard a clause argument of the value rules names for a part.
const char* StandardOf(Flavour flavour) {
  switch (flavour) {
    case Flavour::A1a:
    case Flavour::A1b: return "ISO 19005-1";
    case Flavour::A2a:
    case Flavour::A2b:
    case Flavour::A2u: return "ISO 19005-2";
    case Flavour::A3a:
    case Flavour::A3b:
    case Flavour::A3u: return "ISO 19005-3";
    case Flavour::Auto:
    case Flavour::None: break;
  }
  return "";
}

// A finding about the PDF/A identification: one of its arguments names the
// pdfaid schema, one of its properties, or (a structure cause) starts with
// one ("pdfaid:part is ...").
bool AboutIdentification(const Finding& f) {
  for (const std::string& a : f.arguments) {
    if (a.rfind("pdfaid", 0) == 0) return true;
  }
  return false;
}

// What the clauses of a part require, by subject.
struct Subject {
  const char* part1;
  const char* part2;
};

const Subject kCatalogEntry = {"6.7.2", "6.6.2.1"};       // the /Metadata stream itself
const Subject kPacketHeader = {"6.7.5", "6.6.2.1"};       // bytes and encoding in the xpacket header
const Subject kXmpConformance = {"6.7.9", "6.6.2.1"};     // the packet is XMP (XML, RDF, packet wrapper)
const Subject kProperties = {"6.7.9", "6.6.2.3.1"};       // predefined or described properties, value types
const Subject kExtensionSchemas = {"6.7.8", "6.6.2.3.3"}; // the extension schemas' own form
const Subject kIdentification = {"6.7.11", "6.6.4"};      // pdfaid part and conformance
const Subject kInfo = {"6.7.3", nullptr};                 // Info and XMP equivalent (PDF/A-1 only)

struct ClauseRow {
  const char* message;  // without the common prefix PDFA_LOG_MSG_Metadata_ (or PDFA_LOG_MSG_)
  const Subject* subject;
};

// Severity-2 findings, by message. A finding about the identification is
// of its clause whatever its message (AboutIdentification).
const ClauseRow kClauses[] = {
    {"Array_Type", &kProperties},
    {"BothNotationUsed", &kXmpConformance},
    {"CustomSchemaDuplicatesPredefinedOne", &kExtensionSchemas},
    {"DocInfoAndMetadataValuesNotSync", &kInfo},
    {"DocInfoUnicodeEncoding", &kInfo},
    {"ExtraUsageOfArray", &kXmpConformance},
    {"FieldAttributeMissed", &kExtensionSchemas},
    {"HasFilter", &kCatalogEntry},
    {"IncorrectDescriptionProperty", &kXmpConformance},
    {"IncorrectFieldValue", &kProperties},
    {"IncorrectFieldValueType", &kExtensionSchemas},
    {"IncorrectNamespace", &kExtensionSchemas},
    {"IncorrectNamespaceFixable", &kExtensionSchemas},
    {"IncorrectOrMissingXMPpacketHeader", &kXmpConformance},
    {"IncorrectPacketID", &kXmpConformance},
    {"IncorrectProrertyValueType", &kExtensionSchemas},
    {"IncorrectRDFabout", &kXmpConformance},
    {"IncorrectTrailer", &kXmpConformance},
    {"IncorrectUsingAttribute", &kXmpConformance},
    {"IncorrectValue", &kProperties},
    {"IncorrectValueType", &kExtensionSchemas},
    {"Incorrect_order_begin_id_in_packet", &kXmpConformance},
    {"Incorrect_xmpmeta", &kXmpConformance},
    {"MissedRequiredFieldInPropValueType", &kProperties},
    {"MissedRequiredPropertyOfTheSchema", &kProperties},
    {"MissingParseTypeAttribute", &kXmpConformance},
    {"MissingRequiredSchemaProperty", &kExtensionSchemas},
    {"NamespaceNotFound", &kXmpConformance},
    {"NoLanguageQuialifier", &kXmpConformance},
    {"NoSchemaDefinition", &kProperties},
    {"NoXMPpacketAtribute", &kXmpConformance},
    {"NotUTF8", &kXmpConformance},
    {"PrefixNotRequired", &kExtensionSchemas},
    {"ProhibitedPropertyMustBeReplaceWith", &kProperties},
    {"ProhibitedValue", &kInfo},
    {"PropertyEntriesRestricted", &kProperties},
    {"PropertyFieldDuplicated", &kExtensionSchemas},
    {"PropertyFieldProhibitedOrDeprecated", &kProperties},
    {"PropertyFieldShallUseEmbeddedSchema", &kProperties},
    {"PropertyProhibitedOrDeprecated", &kProperties},
    {"PropertyShallUseEmbeddedSchema", &kProperties},
    {"PropertyUsedForWrongObject", &kProperties},
    {"Property_xmpMM_InstanceID_Not_Embedded", &kProperties},
    {"ProrertyAttributeMissed", &kExtensionSchemas},
    {"TheOnlyNodeMustBe", &kExtensionSchemas},
    {"UnexpectedAttribute", &kXmpConformance},
    {"UnexpectedNode", &kXmpConformance},
    {"UsedNonQualifiedName", &kXmpConformance},
    {"UsedUndefinedCustomValueType", &kExtensionSchemas},
    {"UsedUnexpectedAttributes", &kPacketHeader},
    {"ValueTypeAttributeMissed", &kExtensionSchemas},
    {"WrongReference", &kCatalogEntry},
    {"WrongStructure", &kXmpConformance},
    {"WrongUsingParseTypeAttribute", &kXmpConformance},
    {"WrongValueForTypeWithFields", &kProperties},
    {"XMLCorrupted", &kXmpConformance},
};

// The message without its common prefix.
std::string ShortId(const std::string& message) {
  for (const char* prefix : {"PDFA_LOG_MSG_Metadata_", "PDFA_LOG_MSG_"}) {
    if (message.rfind(prefix, 0) == 0) return message.substr(std::strlen(prefix));
  }
  return message;
}

// The clause argument of a value rule that names the part's standard
// (value, property, clause, standard; value, field, property, clause,
// standard; structure, type, fields, clause, standard), or empty.
std::string RuleClause(const Finding& f, Flavour flavour) {
  const std::string id = ShortId(f.message);
  size_t at = 0;
  if (id == "IncorrectValue") {
    at = 2;
  } else if (id == "IncorrectFieldValue" || id == "MissedRequiredFieldInPropValueType") {
    at = 3;
  } else {
    return std::string();
  }
  if (f.arguments.size() <= at + 1 || f.arguments[at].empty() || f.arguments[at + 1] != StandardOf(flavour)) {
    return std::string();
  }
  return f.arguments[at];
}

// --- Fixability --------------------------------------------------------------------

// The findings that stand for a value no schema describes: the fixer
// describes a simple text, and takes out anything else only when removal
// is allowed.
bool AboutUndescribed(const Finding& f) {
  return f.message == "PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema" ||
         f.message == "PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema";
}

// Findings that Fix leaves whatever it is told: a value outside the list
// its schema gives (valid for its type) has no value to take its place.
bool NeverCorrected(const Finding& f) {
  return f.message == "PDFA_LOG_MSG_Metadata_IncorrectValue" && f.severity == 1 && f.check == "V_MetaXMPValueCheck";
}

bool ClaimAsked(const Options& options) { return options.claim != Flavour::Auto && options.claim != Flavour::None; }

// A packet the walk refuses for a claim value that is kept: the repairs of
// the fixing run leave it refused, and such a packet is not rewritten.
// (A structure refused for another cause, such as an empty dc:description,
// is repaired by the fixing run's validation.)
bool StaysUnwalkable(const Finding& f, const Options& options) {
  return f.message == "PDFA_LOG_MSG_Metadata_WrongStructure" && TouchesClaim(f) && !ClaimAsked(options);
}

bool IsElement(const CQueltXmlNode* n) { return n && n->m_type == eElementNode; }

std::wstring LocalOf(const std::wstring& name) {
  const size_t colon = name.find(L':');
  return colon == std::wstring::npos ? name : name.substr(colon + 1);
}

// The rule for one finding, before what the other findings decide.
bool FixableByItself(const Finding& f, const std::vector<Finding>& findings, const Options& options,
                     const PacketProperties& packet) {
  if (options.refused.count(f.message) != 0) return false;
  // The claims are the user's: changed only when a claim is asked for.
  if (TouchesClaim(f)) return ClaimAsked(options);
  if (NeverCorrected(f)) return false;
  if (AboutUndescribed(f)) {
    if (options.allowRemoval) return true;
    // A field of a structure no schema describes goes with the structure.
    if (f.message == "PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema") return false;
    return !f.arguments.empty() && packet.SimpleText(Wide(f.arguments[0]));
  }
  // A namespace without schema: its declaration goes when the values that
  // use it (properties of it, or fields inside any structure) are described
  // or taken out. The finding lists those names, separated by ", ". The
  // fixer describes a simple top-level text, which gives the namespace a
  // schema (what else uses it is then reported on its own); anything else
  // (a structure, an array, a field or qualifier) is taken out only when
  // removal is allowed.
  if (f.message == "PDFA_LOG_MSG_Metadata_NoSchemaDefinition" && f.severity == 2 && !options.allowRemoval &&
      !f.property.empty()) {
    bool described = false;
    for (size_t at = 0; at < f.property.size() && !described;) {
      size_t end = f.property.find(", ", at);
      if (end == std::string::npos) end = f.property.size();
      described = packet.SimpleText(Wide(f.property.substr(at, end - at)));
      at = end + 2;
    }
    if (!described) return false;
    // Uses reported one by one (the pdfaid and pdfuaid prefixes).
    for (const Finding& other : findings) {
      if (AboutUndescribed(other) && !FixableByItself(other, findings, options, packet)) return false;
    }
  }
  return true;
}

}  // namespace

PacketProperties PacketProperties::Of(const CQueltXmlDocument* packet) {
  PacketProperties result;
  const CQueltXmlNode* root = packet ? packet->GetRoot() : nullptr;
  const CQueltXmlNode* rdf = root;
  if (root && root->m_name != L"rdf:RDF") {
    rdf = nullptr;
    for (const CQueltXmlNode* c = root->m_pFirstChild; c && !rdf; c = c->m_pNext) {
      if (IsElement(c) && c->m_name == L"rdf:RDF") rdf = c;
    }
  }
  if (!rdf) return result;
  auto note = [&](const std::wstring& name, bool simple) {
    auto it = result.m_simple.emplace(name, simple).first;
    it->second = it->second && simple;
  };
  for (const CQueltXmlNode* desc = rdf->m_pFirstChild; desc; desc = desc->m_pNext) {
    if (!IsElement(desc) || desc->m_name != L"rdf:Description") continue;
    for (const CQueltXmlAttribute* a = desc->m_pFirstAttr; a; a = a->m_pNext) note(a->m_name, true);
    for (const CQueltXmlNode* p = desc->m_pFirstChild; p; p = p->m_pNext) {
      if (!IsElement(p)) continue;
      bool simple = !p->HasAttribute(L"rdf:parseType") && !p->HasAttribute(L"rdf:resource");
      for (const CQueltXmlNode* c = p->m_pFirstChild; c && simple; c = c->m_pNext) simple = !IsElement(c);
      note(p->m_name, simple);
    }
  }
  return result;
}

bool PacketProperties::SimpleText(const std::wstring& name) const {
  auto exact = m_simple.find(name);
  if (exact != m_simple.end()) return exact->second;
  const std::wstring local = LocalOf(name);
  bool found = false;
  for (const auto& [written, simple] : m_simple) {
    if (LocalOf(written) != local) continue;
    if (!simple) return false;
    found = true;
  }
  return found;
}

std::string ClauseOf(const Finding& f, Flavour flavour) {
  const int part = PartOf(flavour);
  if (part == 0) return std::string();
  const std::string fromRule = RuleClause(f, flavour);
  if (!fromRule.empty()) return fromRule;
  // A recommendation is no requirement of a clause.
  if (f.severity < 2) return std::string();
  const Subject* subject = nullptr;
  if (AboutIdentification(f)) {
    subject = &kIdentification;
  } else {
    const std::string id = ShortId(f.message);
    for (const ClauseRow& row : kClauses) {
      if (id == row.message) subject = row.subject;
    }
  }
  const char* clause = subject ? (part == 1 ? subject->part1 : subject->part2) : nullptr;
  return clause ? clause : std::string();
}

const char* WhyRefusalStopsTheFix(const Finding& f, bool preferInfo) {
  static const std::string kRewriteChecks[] = {"V_MetaXMPPacketStructure", "V_MetaXMPPacketAttributes",
                                               "V_MetaObjectCorrect", "V_MetaXMLCorrect"};
  for (const std::string& c : kRewriteChecks) {
    if (f.check == c) return "only rewriting the packet corrects it";
  }
  // The date is rewritten as plain text together with its pair.
  if (f.message == "PDFA_LOG_MSG_Metadata_DocInfoUnicodeEncoding") return "rewriting the date corrects it";
  // Preferring Info, differences are written over without being asked.
  if (preferInfo && f.message == "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync") {
    return "preferring Info values corrects it";
  }
  return nullptr;
}

bool FixableOf(const Finding& f, const std::vector<Finding>& findings, const Options& options,
               const PacketProperties& packet) {
  // A packet that stays unwalkable is not rewritten, and a refusal of a
  // finding that only a rewrite corrects refuses the whole write-back.
  for (const Finding& other : findings) {
    if (StaysUnwalkable(other, options)) return false;
    if (options.refused.count(other.message) != 0 && WhyRefusalStopsTheFix(other, options.preferInfo)) return false;
  }
  return FixableByItself(f, findings, options, packet);
}

void SetFindingFacts(std::vector<Finding>& findings, Flavour flavour, const Options& options,
                     const PacketProperties& packet) {
  std::vector<bool> fixable;
  for (const Finding& f : findings) fixable.push_back(FixableOf(f, findings, options, packet));
  for (size_t i = 0; i < findings.size(); ++i) {
    findings[i].clause = ClauseOf(findings[i], flavour);
    findings[i].fixable = fixable[i];
  }
}

}  // namespace detail
}  // namespace pdfxmp
