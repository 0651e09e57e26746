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
  // Validation constructor: builds the base (loads the template; the packet
  // is not read, call LoadMetaData(metadataItem) before validating) and
  // points the registry at this helper with an empty structure.
  CMetadataHelperBaseEx(IPdfObjectDataBase* db, CPdfItem* metadataItem, eFileValidationMode mode);
  // Reads and parses the document's packet as the base does and points the
  // registry at this helper. Loads no predefined-schema file.
  CMetadataHelperBaseEx(IPdfObjectDataBase* db, bool b);
  // Releases the registry (whether or not it serves this helper), then
  // destroys m_rdf and the base.
  ~CMetadataHelperBaseEx() override;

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

  // The structure the packet of this helper is parsed into. The registry's
  // m_pRDF points here while this helper is served.
  CXMPSchemas::CRDFStructure m_rdf;
};

#endif
