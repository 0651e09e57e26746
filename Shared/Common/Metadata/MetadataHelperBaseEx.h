// The validating metadata helper: a CMetadataHelperBase that checks the XMP
// packet against a PDF/A conformance target through the process-wide schema
// registry and, in fixing mode with the host's consent, corrects it.
//
// The registry serves the helper constructed (or validated) last; destroying
// any helper leaves it serving none. A host that wants the findings derives
// from this class and overrides the four _WriteIssue operations of the base.
#ifndef PDFXMP_METADATA_HELPER_BASE_EX_H
#define PDFXMP_METADATA_HELPER_BASE_EX_H

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/pdfxmp_export.h"

class PDFXMP_API CMetadataHelperBaseEx : public CMetadataHelperBase {
 public:
  // Validation constructor: builds the base (reads the template, whose copy
  // is made when first used; the packet is not read, call
  // LoadMetaData(metadataItem) before validating), points the registry at
  // this helper with an empty structure, has it load the predefined schemas
  // of `mode` (unless that mode's file is loaded already) and gives the
  // template the PDF/A identification of `mode` (when its copy is made).
  CMetadataHelperBaseEx(IPdfObjectDataBase* db, CPdfItem* metadataItem, eFileValidationMode mode);
  // Reads and parses the document's packet as the base does and points the
  // registry at this helper. Loads no predefined-schema file: the registry
  // keeps whatever an earlier helper loaded.
  CMetadataHelperBaseEx(IPdfObjectDataBase* db, bool b);
  // Releases the registry (whether or not it serves this helper), then
  // destroys m_rdf and the base.
  ~CMetadataHelperBaseEx() override;

  // Validates the loaded packet: points the registry at this helper (with
  // the current fixing flag), has it load the predefined schemas of the
  // helper's target again when another target's are loaded (helpers built
  // with the validation constructor only; the registry keeps the parsed
  // files of other parts, so a switch back is cheap), parses the packet
  // from an empty structure
  // (structure, extension schemas, properties and their values), then runs
  // the schema-level checks; with `checkRequired` also the required and
  // recommended properties, after which the standard property slots are
  // read again. Findings go to the issue channel; in fixing mode consented
  // findings are corrected in the packet. False when the packet has no
  // usable rdf:RDF structure (no packet loaded included) or, with
  // `checkRequired`, when a missing required property could not be added.
  bool ValidateMetadata(bool checkRequired);
  // Switches fixing mode; the registry takes the flag over when it is next
  // pointed at this helper (at the latest in ValidateMetadata).
  void DoFixing(bool fix);
  // Writes the part and conformance letter of `mode` into the template's
  // pdfaid:part and pdfaid:conformance elements (element notation only; a
  // mode outside 0-7 writes empty texts).
  void CorrectMetadataTemplate(eFileValidationMode mode);

  // Creates the property `name` (prefix:local) holding `value` in `pDesc`,
  // or in a new rdf:Description appended to `pRDF` (declaring the
  // predefined namespace of the prefix) when `pDesc` is null; the new
  // description is handed back through `pDesc` (detached and owned by the
  // caller when `pRDF` is null). The property takes the
  // shape the predefined schemas give it: an attribute on a description in
  // attribute notation, an element with text, or an element with a
  // container of one item (x-default for a language alternative; the
  // description's attribute properties then become elements). A property
  // the predefined schemas do not define is made a simple one.
  // `attributeNotation` tells whether the result is the description
  // carrying the property as an attribute. Reports nothing.
  CQueltXmlNode* GenerateMissedPropertyNode(std::wstring name, std::wstring& value, CQueltXmlNode*& pDesc,
                                            CQueltXmlNode* pRDF, bool& attributeNotation) override;

  // Reads property `name` (UTF-8 qualified name) of the packet the registry
  // serves into `buffer`, whose capacity in bytes `*size` gives. Nothing is
  // ever written past that capacity: a value that does not fit is cut (and
  // terminated when the capacity is not 0). On success `*size` becomes the
  // byte length of the UTF-8 value, or for a date property (delivered in
  // PDF date form) the length written plus one. False for a null argument,
  // a property not found, or a date that does not convert.
  bool GetPropertyValue(const char* name, char* buffer, unsigned long* size);
  // Stores `value` (UTF-8; for a date property a complete XMP date, or a PDF
  // date, which is stored as an XMP date in UTC) in property `name` of the
  // served packet, creating the property when it is missing; a null or
  // empty value removes the property. A change marks the served helper's
  // packet for writing back when that helper is destroyed. True when the
  // value was stored or the property removed.
  bool SetPropertyValue(const char* name, const char* value);

  // The structure the packet of this helper is parsed into. The registry's
  // m_pRDF points here while this helper is served.
  CXMPSchemas::CRDFStructure m_rdf;

 private:
  // Built for a conformance target (the validation constructor): validation
  // then runs against that target's predefined schemas, whatever another
  // helper had the registry load meanwhile.
  bool m_ownTarget = false;
};

// One-call synchronisation of a document's Info dictionary and packet with
// the validating helper in fixing mode: Info entries that the packet lacks
// are created in it in their predefined shape (the PDF/A-1b schemas are
// loaded when no earlier helper loaded any). The result of RegenMetadata;
// false for a null database. Exported under its plain, undecorated symbol
// name. Nothing is thrown.
extern "C" PDFXMP_API bool SyncMetadataDocInfo(IPdfObjectDataBase* db);

#endif
