// A small value-typed API over the document metadata of one PDF: check the
// metadata, fix it, synchronise the Info dictionary with the XMP packet, read
// the standard properties and set one. It works on any IPdfObjectDataBase
// (an opened document) and does the helper's calling order in one place, so
// that hosts, the command-line tool and language bindings need not.
//
// Conventions of every function here:
// - Text is UTF-8 std::string, in and out.
// - Nothing is thrown across this interface. A document the functions cannot
//   work on at all gives a Report with a non-empty `error` (or a false
//   result with the reason in `error`).
// - Functions that change the document change only the objects of `db`; the
//   host saves the file.
// - One thread at a time: the library keeps process-wide state (the schema
//   registry), so calls must not overlap.
//
// Example: check a document and print what was found.
//
//   CMemoryPdfObjectDataBase db;  // or any host's database of an opened PDF
//   ...
//   pdfxmp::Report report = pdfxmp::Check(db);
//   for (const pdfxmp::Finding& f : report.findings)
//     std::printf("%s: %s [%s/%s]\n", f.severity == 2 ? "error" : "warning",
//                 f.text.c_str(), f.check.c_str(), f.message.c_str());
//   return report.Passed() ? 0 : 1;
#ifndef PDFXMP_API_METADATA_H
#define PDFXMP_API_METADATA_H

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdfxmp/host/pdf/PdfObjectDataBase.h"
#include "pdfxmp/pdfxmp_export.h"

namespace pdfxmp {

// The PDF/A conformance target. Auto takes the part and conformance that
// the document's own pdfaid identification claims, and None when it claims
// none (or a flavour that is not checked here, such as 1u or 4).
//
// None checks no PDF/A level: the loading (wrapper, XML), the property walk,
// the value shapes of predefined properties and the Info/XMP consistency,
// as for PDF/A-2b, but nothing that depends on a level is reported or
// corrected: no claim is required, no extension schema is required for
// other namespaces, the pdfaid values are not checked against a level, and
// a /Filter on the metadata stream is not reported.
enum class Flavour { Auto, A1b, A1a, A2b, A2a, A2u, A3b, A3a, A3u, None };

// Reads "auto", "none", "1a", "1b", "2a", "2b", "2u", "3a", "3b" or "3u"
// (letters in either case) into `out`. False, with `out` unchanged, for
// anything else.
//
//   pdfxmp::Flavour f;
//   if (!pdfxmp::ParseFlavour("2u", f)) usage();   // f == Flavour::A2u
PDFXMP_API bool ParseFlavour(const std::string& text, Flavour& out);

// The short name of `f`: "1b", "2u", ..., "auto" for Flavour::Auto, "none"
// for Flavour::None.
PDFXMP_API std::string FlavourName(Flavour f);

// Where a finding was made.
struct PDFXMP_API FindingLocation {
  // What holds the data concerned: "catalog" (the document's metadata
  // stream, the catalog's /Metadata), "Info" (the Info dictionary),
  // "trailer"; empty when not known.
  std::string holder;
  unsigned int object = 0;      // its PDF object number; 0 for a direct object or when not known
  unsigned int generation = 0;  // its generation number
  int line = 0;                 // 1-based line in the packet; 0 when not known
  int column = 0;               // 1-based column in the packet; 0 when not known
  int description = 0;          // 1-based index of the rdf:Description; 0 when none

  bool operator==(const FindingLocation& o) const {
    return holder == o.holder && object == o.object && generation == o.generation && line == o.line &&
           column == o.column && description == o.description;
  }
  bool operator!=(const FindingLocation& o) const { return !(*this == o); }
};

// One finding, as the library reported it.
struct PDFXMP_API Finding {
  int severity = 0;                    // 1: a recommendation is not met; 2: a requirement is not met
  std::string check;                   // check identifier, e.g. "V_MetaDocInfoSync"
  std::string message;                 // message identifier, e.g. "PDFA_LOG_MSG_Metadata_HasFilter"
  std::vector<std::string> arguments;  // text arguments in order; trailing unused positions left out
  std::string text;                    // English text with the arguments filled in (MessageText)
  bool fixed = false;                  // Fix or Sync corrected it: a new check no longer finds it

  // What the finding is about: the qualified names of the property, and of
  // the structure field and qualifier where it concerns one; empty when not.
  std::string property;
  std::string field;
  std::string qualifier;
  // The values involved: unset when the finding has no such value, empty
  // when the value is there but empty.
  std::optional<std::string> found;      // what the document holds
  std::optional<std::string> expected;   // what is required instead
  std::optional<std::string> canonical;  // the found value in its canonical form
  std::optional<std::string> infoValue;  // the Info dictionary's value
  std::optional<std::string> xmpValue;   // the packet's value
  FindingLocation location;
  // The clause of the checked PDF/A part the finding is about, by message
  // (and severity, and whether it concerns the pdfaid claim): for PDF/A-1
  // "6.7.2" (the /Metadata stream and its /Filter), "6.7.3" (Info and XMP
  // equivalent), "6.7.5" (the xpacket header's attributes), "6.7.8"
  // (extension schemas), "6.7.9" (XMP conformance, properties predefined or
  // described, value types), "6.7.11" (the pdfaid claim); for PDF/A-2 and
  // -3 "6.6.2.1", "6.6.2.3.1", "6.6.2.3.3", "6.6.4" alike; the clause a
  // value rule names in the arguments where it names one. Empty for
  // Flavour::None and for severity-1 findings that no clause requires.
  std::string clause;
  // Fix, with the options of this run and consent given, corrects it.
  // Decided by rule (Check runs no fixing pass): a finding about the pdfaid
  // or pdfuaid claim only with Options::claim; a structure or an array no
  // schema describes, and its namespace, only with Options::allowRemoval
  // (a simple text gets a declaration); a refused message never; nothing
  // when the packet is refused by the walk for a claim value that is kept,
  // or when a refused finding is one only a rewrite corrects; a value its
  // type allows but its schema does not list never. Fix and Sync reports:
  // also every finding they fixed.
  bool fixable = false;

  // Compares what a host of the issue channel sees: severity, check,
  // message, arguments, text and fixed. The named fields above are not
  // compared (tests of them compare them one by one).
  bool operator==(const Finding& o) const {
    return severity == o.severity && check == o.check && message == o.message && arguments == o.arguments &&
           text == o.text && fixed == o.fixed;
  }
  bool operator!=(const Finding& o) const { return !(*this == o); }
};

// One difference between a document before and after Fix, Sync or
// SetProperty changed it: an Info entry, or a top-level property of the
// packet (any description, element or attribute form, identified by
// namespace and local name whatever its prefix). Found by comparing the two
// states, so every change is listed whichever step made it.
struct PDFXMP_API Change {
  std::string kind;      // "added", "changed" or "removed"
  std::string property;  // "dc:title" (with the packet's prefix), or "Info Title" for an Info entry
  std::string before;    // old value as text ("" when added)
  std::string after;     // new value as text ("" when removed)
  // Where the new value came from, for the pairs of Info and XMP that are
  // kept equal: "Info Title wins" or "dc:title wins" when it came from the
  // other side, "date of this edit" for xmp:MetadataDate and a modification
  // date set to the time of the edit; empty otherwise.
  std::string reason;

  bool operator==(const Change& o) const {
    return kind == o.kind && property == o.property && before == o.before && after == o.after && reason == o.reason;
  }
  bool operator!=(const Change& o) const { return !(*this == o); }
};

// The outcome of Check, Fix or Sync.
struct PDFXMP_API Report {
  std::string flavour;        // flavour used, e.g. "2b"; "none" when no PDF/A level was checked
  std::string flavourReason;  // why: "requested", "claimed by pdfaid", "no pdfaid claim", ...
  // The same reason as one of a fixed set of codes, for programs:
  //   "requested"        the caller asked for the flavour (Options::flavour)
  //   "claimed"          the document's pdfaid claim names it
  //   "no-claim"         the document has no pdfaid claim: "none"
  //   "unchecked-claim"  the claim names no PDF/A-1, -2 or -3 flavour: "none"
  //   "claim-asked"      Fix was asked to write a claim (Options::claim), whose flavour is used
  //   "sync-rules"       Sync: the rules it follows come from the document's claim
  std::string flavourReasonCode;
  std::string claim;          // the document's pdfaid part+conformance, e.g. "1b"; empty when none
  std::vector<Finding> findings;  // in the order they were found; Fix appends what only its second check found
  bool changed = false;           // Fix/Sync changed the document
  // Fix/Sync: every Info entry and packet property that the change added,
  // changed or removed, XMP properties first (in packet order), then Info
  // entries. Values are text as GetProperty gives them (arrays one item per
  // line, structures "path=value" lines); Info values as ReadProperties
  // gives them. Empty when nothing was changed.
  std::vector<Change> changes;
  // Non-empty when the document could not be worked on: no catalog, a
  // write-back that failed, an internal error (the reason, in English).
  std::string error;
  // Fix: why nothing was written although there were findings (consent
  // refused for a finding only a rewrite corrects, a packet whose structure
  // is not understood, or no finding that could be corrected), or why a
  // claim finding was left (the pdfaid and pdfuaid properties are changed
  // only on request, see Options::claim). Sync: why nothing was written.
  // Empty otherwise.
  std::string note;

  // True when no severity-2 finding remains (each one was fixed). Says
  // nothing about `error`, which callers check on their own.
  bool Passed() const;
};

// Options of Check and Fix.
struct PDFXMP_API Options {
  Flavour flavour = Flavour::Auto;
  // Fix: write this PDF/A claim (pdfaid:part and pdfaid:conformance,
  // replacing the pdfaid values that contradict it), and check and fix
  // against it, whatever `flavour` says. Check: check against it. Auto (and
  // None): no claim asked; Fix then never adds, changes or removes a pdfaid
  // or pdfuaid property.
  Flavour claim = Flavour::Auto;
  // Fix: Info values win over packet values wherever they are non-empty.
  bool preferInfo = false;
  // Fix: asked whether a finding of the first check may be corrected, once
  // per distinct finding, before anything is changed; what it throws counts
  // as a refusal. Not asked for refused ids. Empty: consent to every finding
  // that is not refused.
  std::function<bool(const Finding&)> consent;
  // Fix: message identifiers that are never consented to.
  std::set<std::string> refused;
  // Fix: a value that no schema describes and for which no extension schema
  // can be embedded (a structure or an array of a namespace without a known
  // schema) may be taken out. Off: such a value is kept, its finding stays,
  // and Report::note names it.
  bool allowRemoval = false;
};

// Checks the metadata without changing anything: the metadata stream
// reference, the XMP packet wrapper and XML on loading, the shape of the
// packet, its validation against the PDF/A schemas of the flavour
// (structure, namespaces, predefined and extension schemas, value types,
// required properties), and then the Info dictionary against the packet.
//
// With a flavour other than the document's claim (a requested flavour, or
// Options::claim), the difference is one finding, PDFA_LOG_MSG_Metadata_IncorrectValue
// with the arguments (claim, "pdfaid", flavour), e.g. ("1b", "pdfaid", "2b"),
// in place of a finding per pdfaid property.
//
// A catalog without /Metadata is reported (PDFA_LOG_MSG_WrongReference). A
// packet that parses but whose structure the property walk does not accept
// (x:xmpmeta, rdf:RDF, then only rdf:Description elements with acceptable
// pdfaid values and a non-empty dc:description) is reported as
// PDFA_LOG_MSG_Metadata_WrongStructure, with the cause in English as its
// argument. A document without catalog gives `error`.
//
//   pdfxmp::Options options;
//   options.flavour = pdfxmp::Flavour::A1b;
//   pdfxmp::Report r = pdfxmp::Check(db, options);
//   // r.flavour == "1b", r.flavourReason == "requested"
PDFXMP_API Report Check(IPdfObjectDataBase& db, const Options& options = Options());

// Corrects the metadata: checks first, asks consent for each finding, then
// loads the packet again, validates it in fixing mode (repairing shapes,
// values and missing required properties first), reconciles Info and XMP in
// fixing mode and writes the packet back into `db` (a document without
// usable packet gets the template, filled from Info, carrying the
// identification of Options::claim when one is asked and none otherwise).
// Then checks the result again: findings of the first check that are gone
// are marked fixed, findings that remain are reported as they are, and
// findings that only the second check made are appended. Fixing a fixed
// document finds nothing more to fix.
//
// Claims are the user's: without Options::claim, no pdfaid or pdfuaid
// property is added, changed or removed (a missing, different or unreadable
// claim is reported and kept, and `note` says so), and a template written
// for a document without usable packet carries no identification. With
// Options::claim the claim is written as asked (it is one of the changes).
//
// A property that the packet uses without any schema describing it is
// kept: the fixing run embeds an extension schema for it (the one of a
// well-known namespace, shipped with the library, when the value fits it as
// written; else, for a simple text, a declaration as Text with the packet's
// namespace and prefix); a value that cannot be described is taken out
// only with allowRemoval, else `note` says which values were kept and why.
//
// A document without findings is left as it is. Nothing is written (and
// `note` says why) when consent is refused for every finding, or for a
// finding that the fixing run would correct anyway: wrapper, stream and XML
// findings (the packet is rewritten as a whole), a Unicode Info date (the
// date is rewritten with its pair), and with preferInfo an Info/XMP
// difference; nor when the packet parsed but its structure was not
// understood even after the repairs of validation (rewriting it would lose
// data); nor when the fixing run corrected none of the findings (only
// findings without a correction remain): the document is then put back as
// it was, with no new dates of an edit. Without a catalog, or when
// writing fails, `error` says so; a failed write puts the Info dictionary
// back as it was. Standard properties missing from the packet are created
// when a value is written to them.
//
//   pdfxmp::Options options;
//   options.refused = {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync"};
//   pdfxmp::Report r = pdfxmp::Fix(db, options);
//   if (r.changed) save(db);
PDFXMP_API Report Fix(IPdfObjectDataBase& db, const Options& options = Options());

// The one-call synchronisation of SyncMetadataDocInfo(db, preferInfo), under
// the rules of the document's own claim (the flavour Check takes without a
// request): fixing mode, consent to everything, the packet regenerated and
// written back (the template when there is no usable packet), through the
// validating helper: standard properties that the packet lacks are created
// in their predefined shape. The findings of the Info/XMP comparison are
// reported and marked fixed when a check of the result no longer finds them;
// the packet is not validated. A PDF/A-1 claim makes the differences errors
// and several creators one item naming them all (Info Author the same);
// under the other rules they are warnings, and several creators stay as
// they are. `flavourReason` says which rules were followed and why, e.g.
// "synchronisation follows the PDF/A-1 rules: claimed by pdfaid".
// A document whose comparison (and loading) finds nothing is left as it is,
// and so is one where none of the findings could be reconciled (`note`
// says so). The pdfaid and pdfuaid properties are left as they are: a
// packet holding a claim whose structure the walk refuses is not replaced
// by the template (nothing is written and `note` says why).
//
//   pdfxmp::Report r = pdfxmp::Sync(db, /*preferInfo=*/true);
PDFXMP_API Report Sync(IPdfObjectDataBase& db, bool preferInfo);

// The value of a property as a tree, for programs that want its structure
// rather than text (GetPropertyValue, Properties::values):
// - eText: a simple value, an attribute, or an array item or field holding
//   text: `text`, as written;
// - eArray: an array (rdf:Seq, rdf:Bag, or an rdf:Alt that is not a
//   language alternative): `items` in document order;
// - eLanguages: a language alternative (an rdf:Alt whose items all carry
//   xml:lang and hold text): `names` the languages, `items` their texts;
// - eStructure: a structure (or a qualified value): `names` the qualified
//   field names (attributes first, then elements), `items` their values.
struct PDFXMP_API PropertyValue {
  enum Kind { eText, eArray, eLanguages, eStructure };
  Kind kind = eText;
  std::string text;
  std::vector<std::string> names;
  std::vector<PropertyValue> items;
};

// The value of property `name` as a tree, found as GetProperty finds it and
// holding the texts GetProperty's text form is made of. False as for
// GetProperty (also for a value nested too deeply), `error` (may be null)
// says why.
PDFXMP_API bool GetPropertyValue(IPdfObjectDataBase& db, const std::string& name, PropertyValue& value,
                                 std::string* error);

// What ReadProperties found.
struct PDFXMP_API Properties {
  // Info entries in dictionary order, as UTF-8 text. Values that are not
  // strings are described: names as "/Name", numbers and booleans as
  // written, "null", "<array>", "<dictionary>", "<stream>", "<missing object>".
  std::vector<std::pair<std::string, std::string>> info;
  // Standard properties present in the packet, by qualified name, in this
  // order: xmp:CreateDate, xmp:CreatorTool, xmp:ModifyDate, xmp:MetadataDate,
  // dc:title, dc:creator, dc:description, dc:format, pdf:Keywords,
  // pdf:Producer, xmpMM:DocumentID, xmpMM:InstanceID. Each value is the
  // text GetProperty gives (dates as written in the packet; a language
  // alternative its x-default item, else its first; an array one item per
  // line), whatever shape the packet writes it in.
  std::vector<std::pair<std::string, std::string>> xmp;
  // The same properties, in the same order, as trees (GetPropertyValue).
  std::vector<std::pair<std::string, PropertyValue>> values;
  std::string claim;   // pdfaid part+conformance, e.g. "2u"; empty when none
  std::string packet;  // the packet text as stored (UTF-8; other encodings converted), empty when none
};

// Reads the Info dictionary, the standard properties, the pdfaid claim and
// the packet text. Reports nothing and changes nothing; what is missing or
// unreadable is left out.
//
//   for (const auto& [name, value] : pdfxmp::ReadProperties(db).xmp)
//     std::printf("%s = %s\n", name.c_str(), value.c_str());
PDFXMP_API Properties ReadProperties(IPdfObjectDataBase& db);

// True when `name` (UTF-8) is a qualified XMP name: a prefix, a colon and a
// local name, both XML NCNames ("dc:title", "ex:Code_2"; not "title",
// "dc:", "1x:a" or "dc:a:b").
PDFXMP_API bool IsQualifiedName(const std::string& name);

// The value of property `name` of the packet, any property by its qualified
// name (prefix:localName, both XML NCNames: "dc:title", "pdf:Producer", a
// property of an extension schema). The packet is validated against the
// document's own flavour first, which indexes its properties by name. The
// value is given as text:
// - a simple value or an attribute as written (dates too);
// - a language alternative: its x-default item, else its first item;
// - an array of texts: one item per line ("Ann\nBob");
// - a structure, or an array holding structures: one "path=value" line per
//   text it holds, in document order; the path is made of field names and
//   item numbers joined by "/" ("[1]/stEvt:action=created").
// False when the name is not a qualified name, the document has no readable
// packet, or the property is not set; the overload with `error` (may be
// null) says which.
//
//   std::string title, error;
//   if (pdfxmp::GetProperty(db, "dc:title", title, &error)) ...
PDFXMP_API bool GetProperty(IPdfObjectDataBase& db, const std::string& name, std::string& value);
PDFXMP_API bool GetProperty(IPdfObjectDataBase& db, const std::string& name, std::string& value, std::string* error);

// Sets property `name` (a qualified name, as for GetProperty) to `value`,
// then writes the packet back into `db`. An empty value removes the property.
//
// The standard properties of Properties::xmp are set in the packet (created
// when missing; arrays: their first item) and in the matching Info entry
// (dc:title Title, dc:creator Author, dc:description Subject, pdf:Keywords
// Keywords, xmp:CreatorTool Creator, pdf:Producer Producer, xmp:CreateDate
// CreationDate, xmp:ModifyDate ModDate); dates are given in XMP form
// (2024-06-01T12:34:56Z) and written to Info in PDF form; an empty value
// removes the Info entry too. A document without /Metadata gets the template
// packet.
//
// Any other property is set in the packet only, in the form GetProperty
// shows: a simple value or attribute takes `value` (a date property takes an
// XMP or a PDF date); a language alternative's x-default item (else its
// first) takes it and the other languages stay; an array of texts gets one
// item per line of `value`. A property the packet lacks is created in the
// shape the flavour's schemas give it (simple when they do not define it),
// when its prefix's namespace is known. A structure, or an array holding
// structures, is refused: one text cannot replace its fields without losing
// them.
//
// Dates (standard or not) take the XMP form or the PDF form
// (D:20240601123456+02'00'); a PDF date is stored in XMP form with the same
// wall clock and offset (2024-06-01T12:34:56+02:00).
//
// dc:creator takes one name per line: one Seq item each, and Info Author
// gets the names joined by ", ". A PDF/A-1 document, whose Info Author must
// equal a one-item dc:creator, takes one name only.
//
// In a document that claims a PDF/A part, a property that part does not
// define (neither predefined for it nor declared by an extension schema of
// the packet) is refused, unless SetOptions::force is set.
//
// False, with the reason in `error` (may be null) and nothing changed, for a
// name that is not qualified, a value holding a character XML cannot hold (a
// control character other than tab, line feed and carriage return, U+FFFE,
// U+FFFF), a property that cannot be set or created, an invalid date, an
// undefined property as above, a packet that cannot be read or whose
// property has an unexpected shape, or a failed write.
//
// After writing, the value is read back from the packet as GetProperty
// reads it (an empty value: the property must be gone). When the packet
// does not hold what was given (a pdfaid value the library writes from the
// document's claim, a structure given as text) the result is false with
// the reason; the Info dictionary is put back, but the packet of `db` then
// holds what the library wrote, so the caller must not save `db`.
//
//   std::string error;
//   if (!pdfxmp::SetProperty(db, "dc:title", "Annual report", &error)) fail(error);
//   pdfxmp::SetProperty(db, "dc:subject", "pdf\narchive", &error);   // two bag items
PDFXMP_API bool SetProperty(IPdfObjectDataBase& db, const std::string& name, const std::string& value,
                            std::string* error = nullptr);

// Options of SetProperty.
struct PDFXMP_API SetOptions {
  // Set a property that the document's PDF/A part does not define (neither
  // predefined for it nor declared by an extension schema of the packet).
  bool force = false;
};

// SetProperty with options. SetProperty(db, name, value, error) is this
// with the default options.
PDFXMP_API bool SetProperty(IPdfObjectDataBase& db, const std::string& name, const std::string& value,
                            const SetOptions& options, std::string* error = nullptr);

// SetProperty with options that also lists what the set changed in the
// document, as Report::changes does for Fix (the property, its Info entry,
// and anything else the write-back changed, such as xmp:MetadataDate).
// `changes` is cleared first and left empty when the result is false.
PDFXMP_API bool SetProperty(IPdfObjectDataBase& db, const std::string& name, const std::string& value,
                            const SetOptions& options, std::vector<Change>& changes, std::string* error = nullptr);

// The English text of a finding, with its arguments filled in. Where one
// message identifier means two things, the text follows the severity and the
// arguments. An unknown identifier gives a generic text naming it.
//
//   f.text == pdfxmp::MessageText(f)
PDFXMP_API std::string MessageText(const Finding& finding);

// One English text a message identifier can have, as MessageText chooses it.
struct PDFXMP_API MessageDescription {
  std::string message;  // message identifier
  int severity = 0;     // the text is for findings of this severity; 0: of any
  // Empty, or what else the finding must have for this text, e.g.
  // "argument 1 is xml:lang", "check V_MetaXMPValueCheck" or "with field"
  // (the named field must be set), joined by ", ".
  std::string condition;
  // The template: {1} to {5} stand for the arguments, {property}, {field},
  // {qualifier}, {found}, {expected}, {canonical}, {info}, {xmp}, {line} and
  // {column} for the named fields; a part in square brackets is left out
  // when a value it uses is missing or empty.
  std::string text;
};

// Every message identifier with each of its texts, identifiers in
// alphabetical order, the texts of one in the order MessageText tries them.
// An identifier without a text of its own has one description, whose text
// is the generic one MessageText gives it.
//
//   for (const pdfxmp::MessageDescription& d : pdfxmp::MessageDescriptions())
//     std::cout << d.message << ": " << d.text << "\n";
PDFXMP_API std::vector<MessageDescription> MessageDescriptions();

}  // namespace pdfxmp

#endif
