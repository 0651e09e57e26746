// Shared test support for the schema-validation tests: a recording host
// derived from CMetadataHelperBaseEx and small tools around the process-wide
// registry.
//
// Typical use:
//
//   pdfxmp_test::SchemaHost host;                 // helper on an empty document
//   host.helper.Refuse(pdfxmp::ids::PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta);
//   host.Serve(/*fixing=*/true);                  // registry serves it, m_bFix true
//   auto doc = pdfxmp_test::ParseXml("<rdf:RDF .../>");
//   CQueltXmlNode* first = XMPSchemas().CheckXMPHighLevel(doc.get());
//   EXPECT_EQ(host.helper.findings, (pdfxmp_test::Findings{...}));
//
// The registry is process-wide: every test must leave it serving no helper.
// SchemaHost does so when it is destroyed (the helper's destructor releases
// the registry); RegistryReleaser does it for tests that serve a helper of
// their own or none.
#ifndef PDFXMP_TESTS_SCHEMA_TEST_SUPPORT_H
#define PDFXMP_TESTS_SCHEMA_TEST_SUPPORT_H

#include <sstream>
#include <string>

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBaseEx.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"
#include "metadata_test_support.h"

namespace pdfxmp_test {

// Recording host over the validating helper (see TRecordingHelper).
using CRecordingHelperEx = TRecordingHelper<CMetadataHelperBaseEx>;

// Releases the registry when it goes out of scope, whatever the test did.
struct RegistryReleaser {
  RegistryReleaser() = default;
  ~RegistryReleaser() { XMPSchemas().ResetCurrentParams(); }
  RegistryReleaser(const RegistryReleaser&) = delete;
  RegistryReleaser& operator=(const RegistryReleaser&) = delete;
};

// A recording validating helper on an in-memory document (built with the
// validation constructor, target `mode`). Construction points the registry
// at the helper; destruction releases it.
struct SchemaHost {
  explicit SchemaHost(eFileValidationMode mode = ePDFA1b)
      : doc(), helper(&doc.db, doc.MetadataEntry(), mode) {}

  // Sets the helper's fixing mode and points the registry at it, so that
  // the registry's m_bFix takes the new value.
  void Serve(bool fixing) {
    helper.m_bFixing = fixing;
    XMPSchemas().SetCurrentParams(&helper, &helper.m_rdf);
  }

  TestDocument doc;
  CRecordingHelperEx helper;
};

// The whole serialisation of `doc` without line breaks (step -1); empty
// when it cannot be written.
inline std::string Serialize(const CQueltXmlDocument& doc) {
  std::ostringstream out;
  if (!doc.Save(out, -1)) return std::string();
  return out.str();
}

}  // namespace pdfxmp_test

#endif
