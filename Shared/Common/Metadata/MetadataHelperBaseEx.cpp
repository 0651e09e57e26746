// The validating helper: construction and destruction, which bind the
// process-wide schema registry to the helper and release it again.
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"

#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"

CMetadataHelperBaseEx::CMetadataHelperBaseEx(IPdfObjectDataBase* db, CPdfItem* metadataItem,
                                             eFileValidationMode mode)
    : CMetadataHelperBase(db, metadataItem, mode), m_rdf() {
  XMPSchemas().SetCurrentParams(this, &m_rdf);
}

CMetadataHelperBaseEx::CMetadataHelperBaseEx(IPdfObjectDataBase* db, bool b)
    : CMetadataHelperBase(db, b), m_rdf() {
  XMPSchemas().SetCurrentParams(this, &m_rdf);
}

CMetadataHelperBaseEx::~CMetadataHelperBaseEx() {
  // A helper that outlives the registry at unload must not reach it.
  if (XMPSchemasAlive()) XMPSchemas().ResetCurrentParams();
}
