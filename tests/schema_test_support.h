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

#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

// The serialised content of the rdf:RDF element of `doc` (empty when it has
// none).
inline std::string RdfContent(const CQueltXmlDocument& doc) {
  const std::string all = Serialize(doc);
  const size_t open = all.find("<rdf:RDF");
  const size_t end = all.rfind("</rdf:RDF>");
  if (open == std::string::npos || end == std::string::npos) return std::string();
  const size_t start = all.find('>', open) + 1;
  return all.substr(start, end - start);
}

// --- Extension-schema fixtures ---------------------------------------------------

// Namespace declarations of the PDF/A extension-schema vocabulary, as a
// carrier description writes them.
inline const char kExtensionNamespaces[] =
    " xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\""
    " xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\""
    " xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\""
    " xmlns:pdfaType=\"http://www.aiim.org/pdfa/ns/type#\""
    " xmlns:pdfaField=\"http://www.aiim.org/pdfa/ns/field#\"";

// One property item (parseType form). An empty `description` leaves the
// description element out; `attrs` are extra attributes of the item.
inline std::string PropertyItem(const std::string& name, const std::string& valueType,
                                const std::string& attrs = "", const std::string& category = "internal",
                                const std::string& description = "d") {
  std::string xml = "<rdf:li rdf:parseType=\"Resource\"" + attrs + ">";
  if (!name.empty()) xml += "<pdfaProperty:name>" + name + "</pdfaProperty:name>";
  if (!valueType.empty()) xml += "<pdfaProperty:valueType>" + valueType + "</pdfaProperty:valueType>";
  if (!category.empty()) xml += "<pdfaProperty:category>" + category + "</pdfaProperty:category>";
  if (!description.empty()) xml += "<pdfaProperty:description>" + description + "</pdfaProperty:description>";
  return xml + "</rdf:li>";
}

// One field item (parseType form) with a description.
inline std::string FieldItem(const std::string& name, const std::string& valueType, const std::string& attrs = "") {
  return "<rdf:li rdf:parseType=\"Resource\"" + attrs + "><pdfaField:name>" + name +
         "</pdfaField:name><pdfaField:valueType>" + valueType +
         "</pdfaField:valueType><pdfaField:description>d</pdfaField:description></rdf:li>";
}

// One value-type item (parseType form) whose fields are `fields` (FieldItem
// texts) in an rdf:Seq.
inline std::string ValueTypeItem(const std::string& type, const std::string& prefix, const std::string& uri,
                                 const std::string& fields, const std::string& attrs = "") {
  return "<rdf:li rdf:parseType=\"Resource\"" + attrs + "><pdfaType:type>" + type +
         "</pdfaType:type><pdfaType:namespaceURI>" + uri + "</pdfaType:namespaceURI><pdfaType:prefix>" + prefix +
         "</pdfaType:prefix><pdfaType:description>d</pdfaType:description><pdfaType:field><rdf:Seq>" + fields +
         "</rdf:Seq></pdfaType:field></rdf:li>";
}

// One schema item (parseType form). `properties` and `valueTypes` are item
// texts placed in an rdf:Seq each; an empty text leaves the element out.
inline std::string SchemaItem(const std::string& prefix, const std::string& uri, const std::string& properties,
                              const std::string& valueTypes = "", const std::string& attrs = "") {
  std::string xml = "<rdf:li rdf:parseType=\"Resource\"" + attrs + "><pdfaSchema:schema>S " + prefix +
                    "</pdfaSchema:schema><pdfaSchema:namespaceURI>" + uri +
                    "</pdfaSchema:namespaceURI><pdfaSchema:prefix>" + prefix + "</pdfaSchema:prefix>";
  if (!properties.empty()) xml += "<pdfaSchema:property><rdf:Seq>" + properties + "</rdf:Seq></pdfaSchema:property>";
  if (!valueTypes.empty()) xml += "<pdfaSchema:valueType><rdf:Seq>" + valueTypes + "</rdf:Seq></pdfaSchema:valueType>";
  return xml + "</rdf:li>";
}

// A carrier description holding `items` (schema items) in
// pdfaExtension:schemas/rdf:Bag, with the vocabulary's declarations.
inline std::string ExtensionCarrier(const std::string& items, const std::string& attrs = kExtensionNamespaces) {
  return "<rdf:Description rdf:about=\"\"" + attrs + "><pdfaExtension:schemas><rdf:Bag>" + items +
         "</rdf:Bag></pdfaExtension:schemas></rdf:Description>";
}

// Schema items of the extension-schema vocabulary itself (no properties).
inline std::string VocabularySchemaItems() {
  std::string items;
  for (const char* vocab : {"pdfaExtension\" \"http://www.aiim.org/pdfa/ns/extension/",
                            "pdfaSchema\" \"http://www.aiim.org/pdfa/ns/schema#",
                            "pdfaProperty\" \"http://www.aiim.org/pdfa/ns/property#",
                            "pdfaType\" \"http://www.aiim.org/pdfa/ns/type#",
                            "pdfaField\" \"http://www.aiim.org/pdfa/ns/field#"}) {
    const std::string pair(vocab);
    const size_t split = pair.find("\" \"");
    items += SchemaItem(pair.substr(0, split), pair.substr(split + 3), std::string());
  }
  return items;
}

// A schema item naming every base type once, so that none counts as
// undefined.
inline std::string BaseTypesSchemaItem() {
  std::string baseTypes;
  for (const char* type : {"Boolean", "Date", "Integer", "Real", "Text", "ProperName", "AgentName", "RenditionClass",
                           "URI", "URL", "XPath", "Locale", "MIMEType", "Rational", "GPSCoordinate"}) {
    baseTypes += PropertyItem(std::string("base") + type, type);
  }
  return SchemaItem("bt", "http://example.invalid/base-types/", baseTypes);
}

// A predefined-schema packet holding `items` in its schema block, with the
// rule vocabulary declared.
inline std::string PredefinedPacket(const std::string& items) {
  return XmpMeta(ExtensionCarrier(items, std::string(kExtensionNamespaces) +
                                             " xmlns:pdfaValidate=\"http://example.invalid/validate#\""));
}

// The predefined schemas most tests run against: the extension vocabulary,
// dc, xmp, pdf, xmpMM with the ResourceEvent/ResourceRef value types, the
// base types and pdfaid.
inline std::string PredefinedSchemasXmp() {
  const std::string none;
  std::string items = VocabularySchemaItems();
  items += SchemaItem("dc", "http://purl.org/dc/elements/1.1/",
                      PropertyItem("title", "Lang Alt", "", "external") + PropertyItem("subject", "bag Text") +
                          PropertyItem("creator", "seq ProperName") + PropertyItem("format", "MIMEType"));
  items += SchemaItem("xmp", "http://ns.adobe.com/xap/1.0/",
                      PropertyItem("CreatorTool", "AgentName") + PropertyItem("CreateDate", "Date") +
                          PropertyItem("ModifyDate", "Date") +
                          PropertyItem("Thumbnails", "alt Text", " pdfaValidate:status=\"prohibited\""));
  items += SchemaItem("pdf", "http://ns.adobe.com/pdf/1.3/",
                      PropertyItem("Producer", "AgentName") + PropertyItem("Keywords", "Text"));
  items += SchemaItem("xmpMM", "http://ns.adobe.com/xap/1.0/mm/",
                      PropertyItem("DocumentID", "URI") +
                          PropertyItem("InstanceID", "URI", " pdfaValidate:predefined=\"False\"") +
                          PropertyItem("History", "seq ResourceEvent") + PropertyItem("DerivedFrom", "ResourceRef"));
  items += SchemaItem("stEvt", "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#", none,
                      ValueTypeItem("ResourceEvent", "stEvt", "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#",
                                    FieldItem("action", "Text") + FieldItem("when", "Date") +
                                        FieldItem("softwareAgent", "AgentName")));
  items += SchemaItem("stRef", "http://ns.adobe.com/xap/1.0/sType/ResourceRef#", none,
                      ValueTypeItem("ResourceRef", "stRef", "http://ns.adobe.com/xap/1.0/sType/ResourceRef#",
                                    FieldItem("documentID", "URI") + FieldItem("instanceID", "URI")));
  items += BaseTypesSchemaItem();
  items += SchemaItem("pdfaid", "http://www.aiim.org/pdfa/ns/id/",
                      PropertyItem("part", "Integer") + PropertyItem("conformance", "Text"));
  return PredefinedPacket(items);
}

// A carrier whose extension schema declares cv:Versions: a sequence of
// Version structures with a nested ResourceEvent ("event"), a bag of tags
// ("tags") and a name ("by"), all under the prefix cv.
inline std::string VersionsSchemaCarrier() {
  return ExtensionCarrier(SchemaItem(
      "cv", "http://example.com/ns/cv/", PropertyItem("Versions", "seq Version"),
      ValueTypeItem("Version", "cv", "http://example.com/ns/cv/",
                    FieldItem("event", "ResourceEvent") + FieldItem("tags", "bag Text") + FieldItem("by", "ProperName"))));
}

// The top-level rdf:Description elements of a parsed packet, in order.
inline std::vector<CQueltXmlNode*> TopLevelDescriptions(CQueltXmlDocument& doc) {
  std::vector<CQueltXmlNode*> out;
  CQueltXmlNode* root = doc.GetRoot();
  CQueltXmlNode* rdf = root ? root->m_pFirstChild : nullptr;
  while (rdf && rdf->m_name != L"rdf:RDF") rdf = rdf->m_pNext;
  for (CQueltXmlNode* d = rdf ? rdf->m_pFirstChild : nullptr; d; d = d->m_pNext) {
    if (d->m_name == L"rdf:Description") out.push_back(d);
  }
  return out;
}

// True when `desc` has a child whose local name is "schemas".
inline bool CarriesSchemas(const CQueltXmlNode* desc) {
  for (CQueltXmlNode* c = desc->m_pFirstChild; c; c = c->m_pNext) {
    if (GetBaseName(c->m_name) == L"schemas") return true;
  }
  return false;
}

// Loads predefined schemas (a packet in the predefined-schema form) into the
// registry's m_predefined for the lifetime of the object; nothing is
// reported while they load. Everything they recorded is dropped again on
// destruction.
class ScopedPredefinedSchemas {
 public:
  explicit ScopedPredefinedSchemas(const std::string& xml = PredefinedSchemasXmp()) : m_doc(ParseXml(xml)) {
    CXMPSchemas& reg = XMPSchemas();
    CMetadataHelperBaseEx* served = reg.m_pHelper;
    const bool fix = reg.m_bFix;
    reg.m_pHelper = nullptr;
    reg.m_bFix = false;
    const std::vector<CQueltXmlNode*> descriptions = TopLevelDescriptions(*m_doc);
    // The predefined rdf:RDF, whose schema block the embedding copies from.
    if (!descriptions.empty()) reg.m_predefined.m_pRDFNode = descriptions.front()->m_pParent;
    for (CQueltXmlNode* desc : descriptions) {
      if (CarriesSchemas(desc)) reg.ParseExtensionSchemas(desc, &reg.m_predefined);
    }
    reg.m_pHelper = served;
    reg.m_bFix = fix;
  }
  ~ScopedPredefinedSchemas() {
    CXMPSchemas& reg = XMPSchemas();
    reg.m_predefined.Reset();
    for (auto& entry : reg.m_requiredProperties) delete entry.second;
    reg.m_requiredProperties.clear();
  }
  ScopedPredefinedSchemas(const ScopedPredefinedSchemas&) = delete;
  ScopedPredefinedSchemas& operator=(const ScopedPredefinedSchemas&) = delete;

 private:
  std::unique_ptr<CQueltXmlDocument> m_doc;
};

// Runs the extension-schema walk on every top-level description of `doc`
// that carries a container, as the packet parse does; true when every walk
// returned true.
inline bool ParseAllExtensionSchemas(CQueltXmlDocument& doc) {
  bool ok = true;
  for (CQueltXmlNode* desc : TopLevelDescriptions(doc)) {
    if (CarriesSchemas(desc) && !XMPSchemas().ParseExtensionSchemas(desc, XMPSchemas().m_pRDF)) ok = false;
  }
  return ok;
}

// Parses `doc` into the served structure as the packet parse does: records
// its rdf:RDF, reads its extension schemas, then walks every other
// top-level description; with `removeFailed` a description whose walk says
// so is taken out. Returns false when the document has no description.
inline bool ParsePacketDescriptions(CQueltXmlDocument& doc, bool removeFailed) {
  CXMPSchemas& reg = XMPSchemas();
  std::vector<CQueltXmlNode*> descriptions = TopLevelDescriptions(doc);
  if (descriptions.empty() || !reg.m_pRDF) return false;
  reg.m_pRDF->m_pRDFNode = descriptions.front()->m_pParent;
  ParseAllExtensionSchemas(doc);
  // As the parse of a packet does: fixing declares what nothing declares.
  pdfxmp::xmp::DeclareUndescribedProperties(reg);
  for (CQueltXmlNode* desc : descriptions) {
    if (CarriesSchemas(desc)) continue;
    if (!reg.ParsePropertyDescription(desc, nullptr, false) && removeFailed) reg.RemoveNode(desc);
  }
  return true;
}

}  // namespace pdfxmp_test

#endif
