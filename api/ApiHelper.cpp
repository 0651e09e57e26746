// The reporting helper, the loading sequence, flavour resolution and the
// table of standard properties shared by the API functions.
#include "pdfxmp/api/ApiHelper_internal.h"

#include <cctype>

#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataNodeEdit_internal.h"

namespace pdfxmp {
namespace detail {

// Carries a document from its catalog to a reported, walkable XMP packet and serves the property
// access built on that. ResolveFlavour settles the validation flavour from the request or from the
// pdfaid claim in the packet. CReportingHelper then loads and walks the packet, and every issue
// goes through Record, which stores a finding and asks the host for consent. When the walk refuses
// a packet, WalkFailureCause goes over the tree again to name the reason. InfoSnapshot keeps the
// Info dictionary so that changes to it can be undone, and the table of standard properties links
// XMP names to node entries, Info keys and setters.
std::string Utf8(const std::wstring& text) { return CQueltMBConv::Ut8Converter()->ToMB(text); }
std::wstring Wide(const std::string& utf8) { return CQueltMBConv::Ut8Converter()->ToWC(utf8); }

eFileValidationMode ModeOf(Flavour flavour) {
  switch (flavour) {
    case Flavour::A1b: return ePDFA1b;
    case Flavour::A1a: return ePDFA1a;
    case Flavour::A2a: return ePDFA2a;
    case Flavour::A2u: return ePDFA2u;
    case Flavour::A3b: return ePDFA3b;
    case Flavour::A3a: return ePDFA3a;
    case Flavour::A3u: return ePDFA3u;
    case Flavour::A2b:
    case Flavour::Auto:
    case Flavour::None: break;
  }
  return ePDFA2b;
}

// Flavour::None is PDF/A-2b with a filter rather than a validation mode of
// its own: the PDF/A-2 schemas describe the common namespaces and their
// value types (what a check of shapes needs), and the findings that only a
// level asks for are dropped where every finding passes, at the issue
// channel. Dropped findings are refused, so no correction follows from them
// (nothing is embedded, no claim is added, no unknown property removed).
bool LevelDependent(const Finding& f) {
  static const char* const kLevelMessages[] = {
      "PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema",
      "PDFA_LOG_MSG_Metadata_MissedRecommendedPropertyOfTheSchema",
      "PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema",
      "PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema",
      "PDFA_LOG_MSG_Metadata_Property_xmpMM_InstanceID_Not_Embedded",
      "PDFA_LOG_MSG_Metadata_NoSchemaDefinition",
      "PDFA_LOG_MSG_Metadata_HasFilter",
  };
  for (const char* m : kLevelMessages) {
    if (f.message == m) return true;
  }
  // The pdfaid values are checked against the level's part and conformance.
  return f.message == "PDFA_LOG_MSG_Metadata_IncorrectValue" && f.arguments.size() > 1 &&
         f.arguments[1].rfind("pdfaid", 0) == 0;
}

bool TouchesClaim(const Finding& f) {
  // A repair of the notation or the prefix keeps every value.
  if (f.message == "PDFA_LOG_MSG_Metadata_BothNotationUsed" || f.message == "PDFA_LOG_MSG_Metadata_PrefixNotPreferred") {
    return false;
  }
  // So does the schema that fixing embeds for an undescribed pdfuaid
  // property (pdfuaid:part of a PDF/UA file); an undescribed pdfaid
  // property is taken out instead.
  if (f.message == "PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema" && !f.arguments.empty() &&
      f.arguments[0].rfind("pdfuaid:", 0) == 0) {
    return false;
  }
  // A finding that names a pdfaid or pdfuaid property corrects its value or
  // takes it out. (The structure finding that names the value the walk
  // refused is among them; refusing it changes nothing by itself.)
  for (const std::string& a : f.arguments) {
    if (a.rfind("pdfaid:", 0) == 0 || a.rfind("pdfuaid:", 0) == 0) return true;
  }
  // Findings that name the schema itself: a missing property is added, the
  // properties of an undescribed namespace are taken out, the one claim
  // finding rewrites both values. An extension schema redefining a pdfaid
  // property loses that definition only, not the value.
  static const char* const kSchemaMessages[] = {
      "PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema",
      "PDFA_LOG_MSG_Metadata_MissedRecommendedPropertyOfTheSchema",
      "PDFA_LOG_MSG_Metadata_NoSchemaDefinition",
      "PDFA_LOG_MSG_Metadata_IncorrectValue",
  };
  for (const char* m : kSchemaMessages) {
    if (f.message != m) continue;
    for (const std::string& a : f.arguments) {
      if (a == "pdfaid" || a == "pdfuaid") return true;
    }
  }
  return false;
}

// Null both when there is no catalog object and when its direct value is not a dictionary, so
// callers need one check only.
CPdfDictionary* CatalogDictionary(IPdfObjectDataBase& db) {
  CPdfIndirectObject* catalog = db.GetCatalog();
  return catalog ? PdfItemCast<CPdfDictionary>(catalog->GetDirectValue()) : nullptr;
}

// --- pdfaid claim ----------------------------------------------------------------

namespace {

const wchar_t kPart[] = L"pdfaid:part";
const wchar_t kConformance[] = L"pdfaid:conformance";

// Identification kinds of IdentificationKind.
constexpr int kPartKind = 1;
constexpr int kConformanceKind = 2;

std::wstring Trimmed(const std::wstring& text) {
  const wchar_t* blanks = L" \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  // Text of blanks alone has to leave here, since substr throws for a start of npos. Otherwise " 2
  // " gives first = 1 and last = 1, hence length 1 and "2".
  if (first == std::wstring::npos) return std::wstring();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The identification value of kind `kind` in `desc` (its part or
// conformance in the identification namespace, whatever the prefix), as an
// attribute or as a child element; false when it has neither.
bool DescriptionValue(const CQueltXmlNode* desc, int kind, std::wstring& value) {
  for (const CQueltXmlAttribute* a = desc->m_pFirstAttr; a; a = a->m_pNext) {
    if (pdfxmp::detail::IdentificationKind(desc, a->m_name) == kind) {
      value = a->m_value;
      return true;
    }
  }
  for (const CQueltXmlNode* c = desc->m_pFirstChild; c; c = c->m_pNext) {
    if (c->m_type == eElementNode && pdfxmp::detail::IdentificationKind(c, c->m_name) == kind) {
      value = c->GetNodeContent();
      return true;
    }
  }
  return false;
}

// Accepts rdf:RDF as the root or as the first element inside x:xmpmeta, passing over text and
// comments before it. Any other layout gives null, which ClaimOf reads as no claim.
const CQueltXmlNode* RdfElement(const CQueltXmlDocument* doc) {
  const CQueltXmlNode* node = doc ? doc->GetRoot() : nullptr;
  if (node && node->m_name == L"x:xmpmeta") {
    node = node->m_pFirstChild;
    while (node && node->m_type != eElementNode) node = node->m_pNext;
  }
  return node && node->m_name == L"rdf:RDF" ? node : nullptr;
}

}  // namespace

std::string ClaimOf(const CQueltXmlDocument* doc) {
  const CQueltXmlNode* rdf = RdfElement(doc);
  if (!rdf) return std::string();
  std::wstring part;
  std::wstring conformance;
  bool havePart = false;
  bool haveConformance = false;
  for (const CQueltXmlNode* d = rdf->m_pFirstChild; d; d = d->m_pNext) {
    if (d->m_type != eElementNode || d->m_name != L"rdf:Description") continue;
    std::wstring v;
    if (!havePart && DescriptionValue(d, kPartKind, v)) {
      part = Trimmed(v);
      havePart = true;
    }
    if (!haveConformance && DescriptionValue(d, kConformanceKind, v)) {
      conformance = Trimmed(v);
      haveConformance = true;
    }
  }
  if (part.empty()) return std::string();
  std::string claim = Utf8(part + conformance);
  for (char& c : claim) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return claim;
}

std::string ReadClaim(IPdfObjectDataBase& db) {
  // The editing constructor reads and parses the packet; its own channel
  // discards the findings, which the real run reports. The run that
  // follows takes the parsed packet when it parses the same text.
  ScopedPacketHandOver handOver;
  CMetadataHelperBase quiet(&db, false);
  std::string claim = ClaimOf(quiet.m_pMetadataDoc);
  handOver.Offer(quiet);
  return claim;
}

ResolvedFlavour ResolveFlavour(IPdfObjectDataBase& db, Flavour requested) {
  ResolvedFlavour r;
  r.claim = ReadClaim(db);
  Flavour claimed = Flavour::Auto;
  if (requested != Flavour::Auto) {
    r.flavour = requested;
    r.reason = "requested";
    r.reasonCode = "requested";
  } else if (r.claim.empty()) {
    r.flavour = Flavour::None;
    r.reason = "no pdfaid claim";
    r.reasonCode = "no-claim";
  } else if (ParseFlavour(r.claim, claimed) && claimed != Flavour::Auto && claimed != Flavour::None) {
    r.flavour = claimed;
    r.reason = "claimed by pdfaid";
    r.reasonCode = "claimed";
  } else {
    r.flavour = Flavour::None;
    r.reason = "pdfaid claims \"" + r.claim + "\", which is not a PDF/A-1, -2 or -3 flavour";
    r.reasonCode = "unchecked-claim";
  }
  return r;
}

// --- Why the property walk refused a packet ---------------------------------------------

namespace {

// How a node that is not an rdf:Description is named in a cause.
std::string NodeLabel(const CQueltXmlNode* node) {
  switch (node->m_type) {
    case eCommentNode: return "a comment";
    case eTextNode:
    case eCDataNode: return "text";
    case eProcessingInstructionNode: return "a processing instruction";
    default: break;
  }
  return "the element " + Utf8(node->m_name);
}

// The value of an identification property written as an element: its first
// child's text; false when it has none.
bool IdentificationText(const CQueltXmlNode* element, std::wstring& value) {
  const CQueltXmlNode* first = element->m_pFirstChild;
  if (!first || (first->m_type != eTextNode && first->m_type != eCDataNode)) return false;
  value = first->m_value;
  return true;
}

// What in `desc` (a description the walk refused, the `index`th under
// rdf:RDF) is not accepted; `detail` receives the property, its value and
// where it stands.
std::string DescriptionCause(const CQueltXmlNode* desc, int index, CIssueDetail& detail) {
  struct Allowed {
    const wchar_t* name;
    int kind;
    const wchar_t* values[5];
    const char* shown;
  };
  static const Allowed kIds[] = {{kPart, kPartKind, {L"1", L"2", L"3", L"4"}, "1, 2, 3 or 4"},
                                 {kConformance, kConformanceKind, {L"A", L"B", L"U", L"E", L"F"}, "A, B, U, E or F"}};
  auto invalid = [](const Allowed& id, const std::wstring& v) {
    for (const wchar_t* ok : id.values) {
      if (ok && v == ok) return false;
    }
    return true;
  };
  detail.description = index;
  for (const Allowed& id : kIds) {
    std::wstring v;
    bool asAttribute = false;
    const CQueltXmlNode* at = desc;
    for (const CQueltXmlAttribute* a = desc->m_pFirstAttr; a && !asAttribute; a = a->m_pNext) {
      if (pdfxmp::detail::IdentificationKind(desc, a->m_name) != id.kind) continue;
      v = a->m_value;
      asAttribute = true;
    }
    if (!asAttribute) {
      for (const CQueltXmlNode* c = desc->m_pFirstChild; c; c = c->m_pNext) {
        if (c->m_type != eElementNode || pdfxmp::detail::IdentificationKind(c, c->m_name) != id.kind) continue;
        at = c;
        if (!IdentificationText(c, v)) {
          detail.property = id.name;
          detail.expected = Wide(id.shown);
          detail.At(c);
          return Utf8(id.name) + " has no value";
        }
        break;
      }
    }
    if ((!v.empty() || asAttribute) && invalid(id, v)) {
      detail.property = id.name;
      detail.found = v;
      detail.expected = Wide(id.shown);
      detail.At(at);
      return Utf8(id.name) + " is \"" + Utf8(v) + "\", not " + id.shown;
    }
  }
  for (const CQueltXmlNode* c = desc->m_pFirstChild; c; c = c->m_pNext) {
    if (c->m_type == eElementNode && c->m_name == L"dc:description" && !c->m_pFirstChild) {
      detail.property = L"dc:description";
      detail.found = L"";
      detail.At(c);
      return "dc:description is empty";
    }
  }
  detail.At(desc);
  return "an rdf:Description is not accepted";
}

}  // namespace

std::string WalkFailureCause(CQueltXmlDocument* doc, CIssueDetail* detail) {
  CIssueDetail scratchDetail;
  CIssueDetail& d = detail ? *detail : scratchDetail;
  const CQueltXmlNode* root = doc ? doc->GetRoot() : nullptr;
  if (!root) return "there is no root element";
  const CQueltXmlNode* rdf = root;
  if (root->m_name == L"x:xmpmeta") {
    rdf = root->m_pFirstChild;
    while (rdf && pdfxmp::IsCommentOrInstruction(rdf)) rdf = rdf->m_pNext;
    if (!rdf || rdf->m_name != L"rdf:RDF") {
      d.At(rdf ? rdf : root);
      return "x:xmpmeta does not begin with rdf:RDF";
    }
  } else if (root->m_name != L"rdf:RDF") {
    d.At(root);
    return "the root element is " + Utf8(root->m_name);
  }
  // The walk itself tells which description it refuses.
  MetadataNodesToSet scratch;
  CMetadataHelperBase::CDescriptionFields fields;
  int index = 0;
  for (CQueltXmlNode* child = rdf->m_pFirstChild; child; child = child->m_pNext) {
    if (pdfxmp::IsCommentOrInstruction(child)) continue;
    if (child->m_name != L"rdf:Description") {
      d.At(child);
      return "rdf:RDF holds " + NodeLabel(child);
    }
    ++index;
    if (CMetadataHelperBase::CheckRDFDescription(&scratch, child, fields) == 0) return DescriptionCause(child, index, d);
  }
  return std::string();
}

// --- Reporting helper ---------------------------------------------------------------

CReportingHelper::CReportingHelper(IPdfObjectDataBase& db, eFileValidationMode mode)
    : CMetadataHelperBaseEx(&db, nullptr, mode) {
  infoLocation.holder = "Info";
  if (const CPdfReferenceObject* info = db.GetInfoReference()) {
    infoLocation.object = info->GetObjectNumber();
    infoLocation.generation = info->GetGeneration();
  }
}

PacketState CReportingHelper::LoadPacket() {
  CPdfDictionary* catalog = CatalogDictionary(*m_pDataBase);
  CPdfItem* entry = catalog ? catalog->GetDictionaryItem("Metadata") : nullptr;
  // A reference to nothing is null in PDF: the same as no entry, and
  // reported the same way instead of failing silently.
  if (entry && !m_pDataBase->Resolve(entry)) entry = nullptr;
  packetLocation.holder = "catalog";
  if (const CPdfReferenceObject* ref = PdfItemCast<CPdfReferenceObject>(entry)) {
    packetLocation.object = ref->GetObjectNumber();
    packetLocation.generation = ref->GetGeneration();
  }
  if (!LoadMetaData(entry)) return PacketState::eNotLoaded;
  if (ParseMetadata(m_pMetadataDoc, &m_metadataNodes) != 0) return PacketState::eWalked;
  CIssueDetail detail;
  const std::wstring cause = Wide(WalkFailureCause(m_pMetadataDoc, &detail));
  Record(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongStructure,
         {cause.empty() ? nullptr : cause.c_str(), nullptr}, &detail);
  return PacketState::eUnwalkable;
}

bool CReportingHelper::Record(int severity, const wchar_t* check, const wchar_t* message,
                              std::initializer_list<const wchar_t*> args, const CIssueDetail* detail) {
  Finding f;
  f.severity = severity;
  f.check = check ? Utf8(check) : std::string();
  f.message = message ? Utf8(message) : std::string();
  size_t used = 0;
  size_t i = 0;
  for (const wchar_t* a : args) {
    ++i;
    if (a) used = i;
  }
  i = 0;
  for (const wchar_t* a : args) {
    if (i++ == used) break;
    f.arguments.push_back(a ? Utf8(a) : std::string());
  }
  return RecordFinding(std::move(f), detail);
}

namespace {

// The optional overload: named apart so that the text is converted by
// Utf8(std::wstring), not by this function again.
std::optional<std::string> OptionalUtf8(const std::optional<std::wstring>& text) {
  if (!text) return std::nullopt;
  return Utf8(*text);
}

// Findings about the Info dictionary rather than the packet.
bool AboutInfo(const Finding& f) {
  return f.message == "PDFA_LOG_MSG_Metadata_DocInfoUnicodeEncoding" ||
         (f.check == "V_MetaDocInfoSync" && f.message != "PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync");
}

}  // namespace

bool CReportingHelper::RecordFinding(Finding f, const CIssueDetail* detail) {
  if (levelFree && LevelDependent(f)) return false;
  f.location = AboutInfo(f) ? infoLocation : packetLocation;
  if (detail) {
    f.property = Utf8(detail->property);
    f.field = Utf8(detail->field);
    f.qualifier = Utf8(detail->qualifier);
    f.found = OptionalUtf8(detail->found);
    f.expected = OptionalUtf8(detail->expected);
    f.canonical = OptionalUtf8(detail->canonical);
    f.infoValue = OptionalUtf8(detail->infoValue);
    f.xmpValue = OptionalUtf8(detail->xmpValue);
    f.location.line = detail->line;
    f.location.column = detail->column;
    f.location.description = detail->description;
  }
  f.text = MessageText(f);
  findings.push_back(f);
  if (!answer) return true;
  // The answer comes from the host while library code is on the stack: what
  // it throws counts as a refusal rather than unwinding through the library.
  try {
    return answer(findings.back());
  } catch (...) {
    return false;
  }
}

bool CReportingHelper::_WriteIssue(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                                   const wchar_t* a2) {
  return Record(severity, check, message, {a1, a2});
}
bool CReportingHelper::_WriteIssue1(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                                    const wchar_t* a2, const wchar_t* a3) {
  return Record(severity, check, message, {a1, a2, a3});
}
bool CReportingHelper::_WriteIssue2(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                                    const wchar_t* a2, const wchar_t* a3, const wchar_t* a4) {
  return Record(severity, check, message, {a1, a2, a3, a4});
}
bool CReportingHelper::_WriteIssueDetail(int severity, const wchar_t* check, const wchar_t* message,
                                         const wchar_t* const* args, size_t count, const CIssueDetail& detail) {
  const wchar_t* a[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  for (size_t i = 0; i < count && i < 5; ++i) a[i] = args[i];
  return Record(severity, check, message, {a[0], a[1], a[2], a[3], a[4]}, &detail);
}

bool CReportingHelper::_WriteIssue3(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                                    const wchar_t* a2, const wchar_t* a3, const wchar_t* a4, const wchar_t* a5) {
  return Record(severity, check, message, {a1, a2, a3, a4, a5});
}

// --- Creating missing properties ------------------------------------------------------

namespace {

struct NamespaceRow {
  const wchar_t* prefix;
  const wchar_t* uri;
};

// Covers each prefix used in StandardProperties, and pdfaid. A property added there under a new
// prefix needs a row here too, or GenerateMissedPropertyNode will not declare its namespace.
const NamespaceRow kNamespaces[] = {
    {L"xmp", L"http://ns.adobe.com/xap/1.0/"},
    {L"dc", L"http://purl.org/dc/elements/1.1/"},
    {L"pdf", L"http://ns.adobe.com/pdf/1.3/"},
    {L"xmpMM", L"http://ns.adobe.com/xap/1.0/mm/"},
    {L"pdfaid", L"http://www.aiim.org/pdfa/ns/id/"},
};

// The match is exact and case-sensitive; null tells the caller that it has no declaration to add.
const wchar_t* NamespaceUri(const std::wstring& prefix) {
  for (const NamespaceRow& row : kNamespaces) {
    if (prefix == row.prefix) return row.uri;
  }
  return nullptr;
}

bool IsDescription(const CQueltXmlNode* node) {
  return node && node->m_type == eElementNode && node->m_name == L"rdf:Description";
}

// A description under `rdf` that declares `prefix` as `uri`, or a new one
// appended to it (with the rdf:about of the first description, so that all
// agree). A description that binds the prefix to another namespace cannot
// take the property: its name would mean something else there.
CQueltXmlNode* DescriptionFor(CQueltXmlNode* rdf, const std::wstring& prefix, const wchar_t* uri) {
  const std::wstring declaration = L"xmlns:" + prefix;
  std::wstring about;
  bool haveAbout = false;
  for (CQueltXmlNode* d = rdf->m_pFirstChild; d; d = d->m_pNext) {
    if (!IsDescription(d)) continue;
    std::wstring declared;
    if (d->GetAttribute(declaration, &declared) && declared == uri) return d;
    if (!haveAbout) haveAbout = d->GetAttribute(L"rdf:about", &about);
  }
  auto* desc = new CQueltXmlNode(eElementNode, L"rdf:Description", L"", -1);
  desc->AddAttribute(L"rdf:about", about);
  desc->AddAttribute(declaration, uri);
  rdf->AddChild(desc);
  return desc;
}

}  // namespace

// Prepares the description before handing over to the base class: a property written under an
// undeclared prefix would break XML namespace rules. `pDesc` is a reference, so the caller also
// receives the description found or created here.
CQueltXmlNode* CReportingHelper::GenerateMissedPropertyNode(std::wstring name, std::wstring& value,
                                                            CQueltXmlNode*& pDesc, CQueltXmlNode* pRDF,
                                                            bool& attributeNotation) {
  // With creation switched off nothing is touched, not even a namespace declaration.
  if (!createMissing) return nullptr;
  const std::wstring prefix = GetPrefix(name);
  const wchar_t* uri = NamespaceUri(prefix);
  if (uri) {
    // Looked up only when the caller brought no description; one that was passed in is kept,
    // whatever it declares.
    if (!pDesc && pRDF) pDesc = DescriptionFor(pRDF, prefix, uri);
    const std::wstring declaration = L"xmlns:" + prefix;
    // Matters for a description the caller passed in; one from DescriptionFor already has the
    // declaration.
    if (pDesc && !pDesc->HasAttribute(declaration)) pDesc->AddAttribute(declaration, uri);
  }
  // A prefix outside the table arrives here with `pDesc` and the tree unchanged.
  return CMetadataHelperBaseEx::GenerateMissedPropertyNode(name, value, pDesc, pRDF, attributeNotation);
}

// --- Info snapshot ---------------------------------------------------------------------

InfoSnapshot::InfoSnapshot(IPdfObjectDataBase& db) : m_db(db), m_hadEntry(db.GetInfoReference() != nullptr) {
  if (CPdfIndirectObject* rec = db.GetObjectByReference(db.GetInfoReference())) {
    // If the Info object does not hold a dictionary no copy is made, and m_hadEntry alone tells
    // Restore that there was an entry.
    if (auto* dict = PdfItemCast<CPdfDictionary>(rec->GetDirectValue())) {
      // Number and generation are kept instead of a pointer, so Restore looks the object up afresh
      // and does not depend on this record staying in place.
      m_number = rec->GetObjectNumber();
      m_generation = rec->GetGeneration();
      m_copy.reset(dict->Clone());
    }
  }
}

// Puts the Info dictionary back as it was at construction. The copy is not used up, so calling
// this again gives the same content.
void InfoSnapshot::Restore() {
  if (!m_copy) {
    // There was no Info entry before, so one added since is dropped. An entry that was there but
    // could not be copied is left alone.
    if (!m_hadEntry) m_db.SetInfo(nullptr);
    return;
  }
  if (CPdfIndirectObject* rec = m_db.GetObjectByNumber(m_number, m_generation)) {
    // The content is assigned into the existing dictionary object rather than replacing it, so
    // pointers and references to that object stay valid.
    if (auto* dict = PdfItemCast<CPdfDictionary>(rec->GetDirectValue())) *dict = *m_copy;
  }
}

// --- Standard properties --------------------------------------------------------------

const std::vector<StandardProperty>& StandardProperties() {
  using N = MetadataNodesToSet;
  using H = CMetadataHelperBase;
  // Built once, on the first call, and constant afterwards, so pointers to its rows stay valid. A
  // null key marks a property without an Info counterpart, and dc:format also has a null setter:
  // test both before use. The flag is true for the three date properties.
  static const std::vector<StandardProperty> kRows = {
      {"xmp:CreateDate", N::eCreateDate, Shape::eSimple, "CreationDate", true, &H::SetCreateDate},
      {"xmp:CreatorTool", N::eCreatorTool, Shape::eSimple, "Creator", false, &H::SetCreatorTool},
      {"xmp:ModifyDate", N::eModifyDate, Shape::eSimple, "ModDate", true, &H::SetModifyDate},
      {"xmp:MetadataDate", N::eMetadataDate, Shape::eSimple, nullptr, true, &H::SetMetadataDate},
      {"dc:title", N::eTitle, Shape::eLangAlt, "Title", false, &H::SetTitle},
      {"dc:creator", N::eCreator, Shape::eSeq, "Author", false, &H::SetAuthor},
      {"dc:description", N::eDescription, Shape::eLangAlt, "Subject", false, &H::SetSubject},
      {"dc:format", N::eFormat, Shape::eSimple, nullptr, false, nullptr},
      {"pdf:Keywords", N::eKeywords, Shape::eSimple, "Keywords", false, &H::SetKeywords},
      {"pdf:Producer", N::eProducer, Shape::eSimple, "Producer", false, &H::SetProducer},
      {"xmpMM:DocumentID", N::eDocumentID, Shape::eSimple, nullptr, false, &H::SetDocumentID},
      {"xmpMM:InstanceID", N::eInstanceID, Shape::eSimple, nullptr, false, &H::SetInstanceID},
  };
  return kRows;
}

// Takes the full prefixed name in its exact case, such as "dc:title"; null means that it is not a
// standard property. The row belongs to the static table and must not be freed.
const StandardProperty* FindStandardProperty(const std::string& name) {
  for (const StandardProperty& row : StandardProperties()) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

bool ReadStandardProperty(MetadataNodesToSet& nodes, const StandardProperty& property, std::string& value) {
  const MetadataNodesToSet::NodeEntry& e = nodes.entries[property.entry];
  if (!e.pNode) return false;
  if (property.shape == Shape::eSimple) {
    value = Utf8(PropertyText(e, property.entry));
  } else {
    value = Utf8(pdfxmp::detail::ArrayPropertyText(e, property.entry));
  }
  return true;
}

}  // namespace detail
}  // namespace pdfxmp
