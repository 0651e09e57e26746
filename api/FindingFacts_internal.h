// What a report says of each finding beyond the issue channel: the clause
// of the checked PDF/A part it is about, and whether Fix corrects it. Both
// are decided by rule, from the message, check, severity and arguments, so
// that Check needs no fixing pass. Not installed.
#ifndef PDFXMP_API_FINDINGFACTS_INTERNAL_H
#define PDFXMP_API_FINDINGFACTS_INTERNAL_H

#include <map>
#include <string>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/api/Metadata.h"

namespace pdfxmp {
namespace detail {

// The clause of the PDF/A part of `flavour` that `f` is about ("6.7.8",
// "6.6.2.3.1"); empty for Flavour::None (and Auto) and for a finding that
// no clause of the part names (recommendations of XMP itself).
std::string ClauseOf(const Finding& f, Flavour flavour);

// The shapes of a packet's top-level properties, taken before validation
// (which takes out in memory what it reports): what tells a simple text,
// which the fixer can describe, from a structure or an array, which it can
// only take out.
class PacketProperties {
 public:
  // Of `packet` (may be null: no properties).
  static PacketProperties Of(const CQueltXmlDocument* packet);
  // Whether the property `name` is a simple text (an attribute, or an
  // element holding no element, without rdf:parseType and rdf:resource)
  // wherever a description holds it. A finding names a property of a known
  // namespace by its preferred prefix (xmp:Author for a packet's
  // xap:Author): when no property has the name as written, those of its
  // local name stand for it. False when there is none.
  bool SimpleText(const std::wstring& name) const;

 private:
  std::map<std::wstring, bool> m_simple;  // name as written -> simple wherever written
};

// Whether Fix, with `options` and consent given, corrects `f`, one of
// `findings` (all of one check, so that a finding whose correction depends
// on the others can see them), `packet` the properties of the checked packet.
bool FixableOf(const Finding& f, const std::vector<Finding>& findings, const Options& options,
               const PacketProperties& packet);

// Why a refusal of `f` cannot be honoured while the rest is fixed, or null
// when it can: the fixing run corrects such a finding whatever it is told,
// so refusing it refuses the whole write-back.
const char* WhyRefusalStopsTheFix(const Finding& f, bool preferInfo);

// Sets `clause` and `fixable` of every finding of `findings`.
void SetFindingFacts(std::vector<Finding>& findings, Flavour flavour, const Options& options,
                     const PacketProperties& packet);

}  // namespace detail
}  // namespace pdfxmp

#endif
