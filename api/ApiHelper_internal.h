// What the API functions share: the reporting helper that turns the issue
// channel into Findings, the loading sequence, the flavour resolution and
// the table of standard properties. Not installed.
#ifndef PDFXMP_API_APIHELPER_INTERNAL_H
#define PDFXMP_API_APIHELPER_INTERNAL_H

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/api/Metadata.h"

namespace pdfxmp {
namespace detail {

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);

// The validation mode of a flavour; Auto (which callers resolve first) maps
// to PDF/A-2b, and so does None (see LevelDependent).
eFileValidationMode ModeOf(Flavour flavour);

// True for a finding that only a PDF/A level asks for: a required or
// recommended property (the pdfaid claim), an extension schema for a
// namespace, a pdfaid value against the level's part and conformance, a
// /Filter on the metadata stream. A run with Flavour::None drops these.
bool LevelDependent(const Finding& f);
// True for a finding whose correction would add, change or remove a pdfaid
// or pdfuaid property: those are the user's claims.
bool TouchesClaim(const Finding& f);

// The flavour a run uses, why, and the document's claim.
struct ResolvedFlavour {
  Flavour flavour = Flavour::A2b;
  std::string reason;
  std::string reasonCode;  // Report::flavourReasonCode
  std::string claim;
};
// Resolves `requested` against the document's pdfaid claim. Reads the packet
// quietly (nothing is reported).
ResolvedFlavour ResolveFlavour(IPdfObjectDataBase& db, Flavour requested);
// The pdfaid part and conformance of the document's packet ("2u"), empty when
// there is no packet or no claim.
std::string ReadClaim(IPdfObjectDataBase& db);
// The same for a parsed packet: the first pdfaid:part and pdfaid:conformance
// of its descriptions, in element or attribute notation; the conformance in
// lower case. Empty without a part.
std::string ClaimOf(const CQueltXmlDocument* doc);

// Why the property walk refuses `doc`, in English ("rdf:RDF holds the
// element a", "pdfaid:part is \"245\", not 1, 2, 3 or 4"); empty when it does
// not. `detail`, when not null, receives where the cause stands and, for a
// property the walk refuses, the property, its value and what is required.
std::string WalkFailureCause(CQueltXmlDocument* doc, CIssueDetail* detail = nullptr);

// The catalog's dictionary, or null.
CPdfDictionary* CatalogDictionary(IPdfObjectDataBase& db);

// How far loading the document's packet got.
enum class PacketState {
  eNotLoaded,   // no packet, or it could not be read or parsed (reported)
  eUnwalkable,  // parsed, but the property walk refused its shape (reported)
  eWalked,      // parsed and walked: the property record is filled
};

// A validating helper for a conformance target whose issue channel records
// Findings (with their English text) and answers with `answer` (consent
// when empty). Constructing it loads the predefined schemas of the target.
class CReportingHelper : public CMetadataHelperBaseEx {
 public:
  CReportingHelper(IPdfObjectDataBase& db, eFileValidationMode mode);

  std::vector<Finding> findings;
  std::function<bool(const Finding&)> answer;
  // Create standard properties that a setter writes but the packet lacks.
  bool createMissing = false;
  // No PDF/A level is checked: findings for which LevelDependent holds are
  // neither recorded nor consented to.
  bool levelFree = false;

  // Loads and walks the catalog's packet. A missing /Metadata entry, or one
  // that names no object, is reported as PDFA_LOG_MSG_WrongReference; a
  // refused walk as PDFA_LOG_MSG_Metadata_WrongStructure, with the cause as
  // its argument.
  PacketState LoadPacket();

  bool _WriteIssue(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                   const wchar_t* a2) override;
  bool _WriteIssue1(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1, const wchar_t* a2,
                    const wchar_t* a3) override;
  bool _WriteIssue2(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1, const wchar_t* a2,
                    const wchar_t* a3, const wchar_t* a4) override;
  bool _WriteIssue3(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1, const wchar_t* a2,
                    const wchar_t* a3, const wchar_t* a4, const wchar_t* a5) override;
  bool _WriteIssueDetail(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* const* args,
                         size_t count, const CIssueDetail& detail) override;

  // Where the packet and the Info dictionary are (set by LoadPacket and the
  // constructor): the location of findings about each.
  FindingLocation packetLocation;
  FindingLocation infoLocation;

  // Creates a missing property when createMissing is set (null otherwise),
  // in the shape the predefined schemas give it (see CMetadataHelperBaseEx).
  // Without `pDesc` the property goes into the first description under
  // `pRDF` that declares its prefix, or into a new one with the rdf:about
  // of the first description; a description that binds the namespace under
  // another prefix (xap for xmp) gets the prefix declared.
  CQueltXmlNode* GenerateMissedPropertyNode(std::wstring name, std::wstring& value, CQueltXmlNode*& pDesc,
                                            CQueltXmlNode* pRDF, bool& attributeNotation) override;

 private:
  bool Record(int severity, const wchar_t* check, const wchar_t* message,
              std::initializer_list<const wchar_t*> args, const CIssueDetail* detail = nullptr);
  bool RecordFinding(Finding f, const CIssueDetail* detail);
};

// The Info dictionary as it is when constructed, put back by Restore when
// a change could not be completed, so that a document is never half changed.
// An Info dictionary created in between is dropped from the trailer again.
class InfoSnapshot {
 public:
  explicit InfoSnapshot(IPdfObjectDataBase& db);
  void Restore();

 private:
  IPdfObjectDataBase& m_db;
  bool m_hadEntry;
  unsigned int m_number = 0;
  unsigned int m_generation = 0;
  std::unique_ptr<CPdfDictionary> m_copy;
};

// The shape of a standard property in the packet.
enum class Shape { eSimple, eLangAlt, eSeq };

// One of the twelve standard properties.
struct StandardProperty {
  const char* name;     // qualified name, as in MetadataNodesToSet
  int entry;            // index into MetadataNodesToSet::entries
  Shape shape;
  const char* infoKey;  // the matching Info entry, or null
  bool isDate;
  // The member setter, or null when the property has none (dc:format).
  void (CMetadataHelperBase::*setter)(MetadataNodesToSet*, std::wstring&);
};

// The standard properties in entry order.
const std::vector<StandardProperty>& StandardProperties();
// The row of `name`, or null.
const StandardProperty* FindStandardProperty(const std::string& name);
// The value of `property` in `nodes` (dates as written, arrays their first
// item); false when it is absent.
bool ReadStandardProperty(MetadataNodesToSet& nodes, const StandardProperty& property, std::string& value);

// Stores `text` in `error` when it is not null.
void SetError(std::string* error, const std::string& text);

// True for prefix:localName where both parts are XML NCNames (UTF-8).
bool IsQualifiedXmpName(const std::string& name);
// The error for a name IsQualifiedXmpName refuses.
std::string NotQualifiedError(const std::string& name);

// False, with the reason, when `value` holds a character that XML cannot
// hold: a control character other than tab, line feed and carriage return,
// U+FFFE or U+FFFF.
bool HoldableInXml(const std::string& name, const std::string& value, std::string* error);
// False, with the reason, when the document claims a PDF/A part and `name`
// is neither predefined for that part nor declared by an extension schema
// of its packet (or is prohibited there). True without a claim or without a
// readable packet.
bool DefinedForClaim(IPdfObjectDataBase& db, const std::string& name, std::string* error);
// False, with the reason, unless the packet of `db` gives `expected` for
// `name` as GetPropertyByName reads it (an empty `expected`: not set).
bool HoldsValue(IPdfObjectDataBase& db, const std::string& name, const std::string& expected, std::string* error);

// The value of property `name` (a qualified name) of the packet, found by
// name after validation against the document's own flavour. Simple values
// and attributes as written; a language alternative its x-default item (else
// its first); an array of texts one item per line; a structure, or an array
// holding structures, one "path=value" line per text, the path made of field
// names and item numbers ("[1]/stEvt:action=created"). False, with the
// reason, when there is no readable packet or the property is not set.
bool GetPropertyByName(IPdfObjectDataBase& db, const std::string& name, std::string& value, std::string* error);
// The value of the property element `element` as GetPropertyByName gives
// it (simple text, x-default item, one item per line, "path=value" lines).
// False when it is nested deeper than can be shown.
bool FlattenedValue(const CQueltXmlNode* element, std::string& value);
// The value of the property element `element` as a tree; false when it is
// nested too deeply.
bool StructuredValue(const CQueltXmlNode* element, PropertyValue& value);
// GetPropertyValue for a qualified name.
bool GetPropertyValueByName(IPdfObjectDataBase& db, const std::string& name, PropertyValue& value, std::string* error);
// Sets property `name` of the packet, then writes the packet back. A simple
// value or attribute takes `value` (dates as XMP or PDF dates); a language
// alternative's x-default item (else its first) takes it, other languages
// stay; an array of texts gets one item per line of `value`. A structure, or
// an array holding structures, is refused. A missing property is created in
// the shape the schemas give it; an empty value removes the property. False,
// with the reason and nothing changed, otherwise.
bool SetPropertyByName(IPdfObjectDataBase& db, const std::string& name, const std::string& value,
                       std::string* error);

}  // namespace detail
}  // namespace pdfxmp

#endif
