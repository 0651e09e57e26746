// Property access by name on the packet of the served validating helper:
// reading with the size protocol of the byte buffer, setting (dates in both
// forms), creating, removing, the write-back when the helper is destroyed,
// and calls while no helper is served.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "schema_test_support.h"

namespace {

using pdfxmp_test::CRecordingHelperEx;
using pdfxmp_test::Findings;
using pdfxmp_test::TestDocument;

const char kXmpNs[] = "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"";

// A document whose packet holds a title (language alternative), creators,
// a creation date and a producer in attribute notation.
std::string StandardPacket() {
  return pdfxmp_test::DcDesc(pdfxmp_test::LangAlt("dc:title", "A title") + pdfxmp_test::Creators({"Ann", "Bob"})) +
         pdfxmp_test::XmpDesc(pdfxmp_test::Elem("xmp:CreateDate", "2020-02-03T04:05:06Z")) +
         "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Producer=\"P\"/>";
}

class PropertyByName : public ::testing::Test {
 protected:
  // Makes a document with `descriptions` as its packet, loads it into a new
  // validating helper and indexes its properties as validation does.
  void Load(const std::string& descriptions) {
    m_helper.reset();
    m_doc = std::make_unique<TestDocument>();
    m_original = pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(descriptions));
    m_doc->SetMetadataStream(m_original);
    m_helper = std::make_unique<CRecordingHelperEx>(&m_doc->db, m_doc->MetadataEntry(), ePDFA1b);
    ASSERT_TRUE(m_helper->LoadMetaData(m_doc->MetadataEntry()));
    Index();
  }

  void Index() {
    m_helper->m_rdf.Reset();
    XMPSchemas().SetCurrentParams(m_helper.get(), &m_helper->m_rdf);
    ASSERT_TRUE(pdfxmp_test::ParsePacketDescriptions(*m_helper->m_pMetadataDoc, false));
    ASSERT_EQ(m_helper->findings, Findings{});
  }

  // The value read through GetPropertyValue with a roomy buffer; "<none>"
  // when the call fails.
  std::string Get(const char* name) {
    char buffer[256];
    unsigned long size = sizeof buffer;
    if (!m_helper->GetPropertyValue(name, buffer, &size)) return "<none>";
    return buffer;
  }

  std::string Body() { return pdfxmp_test::RdfContent(*m_helper->m_pMetadataDoc); }

  std::string StreamBytes() {
    CPdfStreamObj* s = PdfItemCast<CPdfStreamObj>(m_doc->db.Resolve(m_doc->MetadataEntry()));
    return s ? s->GetDecodedBytes() : std::string();
  }

  pdfxmp_test::ScopedPredefinedSchemas m_predefined;
  pdfxmp_test::RegistryReleaser m_releaser;
  std::unique_ptr<TestDocument> m_doc;
  std::unique_ptr<CRecordingHelperEx> m_helper;
  std::string m_original;
};

TEST_F(PropertyByName, ReadsAnyIndexedProperty) {
  Load(StandardPacket());
  const struct {
    const char* name;
    std::string value;
    unsigned long size;  // what the call reports
  } rows[] = {
      {"dc:title", "A title", 7},
      {"title", "A title", 7},  // found in the first schema that has it
      {"dc:creator", "Ann", 3},
      {"pdf:Producer", "P", 1},
      // Dates leave in PDF date form, with room for the terminator counted.
      {"xmp:CreateDate", "D:20200203040506Z", 18},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    char buffer[64];
    unsigned long size = sizeof buffer;
    ASSERT_TRUE(m_helper->GetPropertyValue(row.name, buffer, &size));
    EXPECT_EQ(std::string(buffer), row.value);
    EXPECT_EQ(size, row.size);
  }
  EXPECT_EQ(Get("dc:subject"), "<none>");
  EXPECT_EQ(Get("subject"), "<none>");
  EXPECT_EQ(Get("zz:title"), "<none>");
  EXPECT_EQ(m_helper->findings, Findings{});
}

TEST_F(PropertyByName, TheBufferIsNeverWrittenPastItsCapacity) {
  Load(pdfxmp_test::DcDesc(pdfxmp_test::LangAlt("dc:title",
                                                "Gr\xC3\xB6\xC3\x9F"
                                                "e!")) +
       pdfxmp_test::XmpDesc(pdfxmp_test::Elem("xmp:CreateDate", "2020-02-03T04:05:06Z")));
  // "Größe!" is 8 bytes of UTF-8; the date leaves as the 17 bytes
  // "D:20200203040506Z".
  const struct {
    const char* label;
    const char* name;
    unsigned long capacity;
    std::string written;  // what the buffer holds up to its terminator
    unsigned long size;
  } rows[] = {
      {"fits with its terminator", "dc:title", 9,
       "Gr\xC3\xB6\xC3\x9F"
       "e!",
       8},
      {"exact length, no room for the terminator", "dc:title", 8,
       "Gr\xC3\xB6\xC3\x9F"
       "e",
       8},
      {"one short", "dc:title", 7, "Gr\xC3\xB6\xC3\x9F", 8},
      {"one byte", "dc:title", 1, "", 8},
      {"zero capacity", "dc:title", 0, "", 8},
      {"date fits", "xmp:CreateDate", 18, "D:20200203040506Z", 18},
      {"date exact length", "xmp:CreateDate", 17, "D:20200203040506", 17},
      {"date cut", "xmp:CreateDate", 5, "D:20", 5},
      {"date, zero capacity", "xmp:CreateDate", 0, "", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    std::vector<char> buffer(32, '#');
    unsigned long size = row.capacity;
    ASSERT_TRUE(m_helper->GetPropertyValue(row.name, buffer.data(), &size));
    EXPECT_EQ(size, row.size);
    if (row.capacity > 0) {
      EXPECT_EQ(std::string(buffer.data()), row.written);
    }
    // Not a byte beyond the capacity changed.
    for (size_t i = row.capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << "byte " << i;
  }
  char buffer[8];
  unsigned long size = sizeof buffer;
  EXPECT_FALSE(m_helper->GetPropertyValue("dc:title", nullptr, &size));
  EXPECT_EQ(size, sizeof buffer);
  EXPECT_FALSE(m_helper->GetPropertyValue("dc:title", buffer, nullptr));
  EXPECT_FALSE(m_helper->GetPropertyValue(nullptr, buffer, &size));
}

TEST_F(PropertyByName, SetsValuesInTheirShape) {
  const struct {
    const char* label;
    const char* name;
    const char* value;
    bool stored;
    std::string read;  // what reading the name gives afterwards
  } rows[] = {
      {"language alternative", "dc:title", "New", true, "New"},
      {"ordered array", "dc:creator", "Cy", true, "Cy"},
      {"attribute", "pdf:Producer", "Q", true, "Q"},
      {"XMP date as given", "xmp:CreateDate", "2022-01-01T10:00:00+01:00", true, "D:20220101100000+01'00'"},
      {"PDF date", "xmp:CreateDate", "D:20210102030405Z", true, "D:20210102030405Z"},
      {"bare year", "xmp:CreateDate", "2022", false, "D:20200203040506Z"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    Load(StandardPacket());
    EXPECT_EQ(m_helper->SetPropertyValue(row.name, row.value), row.stored);
    EXPECT_EQ(m_helper->m_bModified, row.stored);
    EXPECT_EQ(Get(row.name), row.read);
  }
  // A PDF date is stored as the XMP date of the same wall clock and offset;
  // a lenient one that only the fixed-position reader takes, in UTC notation.
  const struct {
    const char* pdf;
    const char* stored;
  } dates[] = {{"D:20210102030405+02'00'", "2021-01-02T03:04:05+02:00"},
               {"D:20210102030405-05'30'", "2021-01-02T03:04:05-05:30"},
               {"D:20210102030405Z'", "2021-01-02T03:04:05Z"},
               {"D:20210102030405 junk", "2021-01-02T03:04:05Z"}};
  for (const auto& date : dates) {
    SCOPED_TRACE(date.pdf);
    Load(StandardPacket());
    ASSERT_TRUE(m_helper->SetPropertyValue("xmp:CreateDate", date.pdf));
    EXPECT_NE(Body().find(std::string("<xmp:CreateDate>") + date.stored + "</xmp:CreateDate>"), std::string::npos)
        << Body();
    EXPECT_EQ(m_helper->findings, Findings{});
  }
}

TEST_F(PropertyByName, MissingPropertiesAreCreatedInNewDescriptions) {
  Load(StandardPacket());
  const std::string before = Body();
  const std::string created = "<rdf:Description rdf:about=\"\" " + std::string(kXmpNs) +
                              "><xmp:ModifyDate>2021-01-02T03:04:05Z</xmp:ModifyDate></rdf:Description>";
  ASSERT_TRUE(m_helper->SetPropertyValue("xmp:ModifyDate", "D:20210102030405Z"));
  EXPECT_EQ(Body(), before + created);
  // Not indexed until the next validation: a second call creates it again.
  ASSERT_TRUE(m_helper->SetPropertyValue("xmp:ModifyDate", "2021-01-02T03:04:05Z"));
  EXPECT_EQ(Body(), before + created + created);
  Index();
  EXPECT_EQ(Get("xmp:ModifyDate"), "D:20210102030405Z");
  // Nothing can be created without a known namespace or without a prefix,
  // and a failed call leaves the earlier change marked for writing back.
  EXPECT_FALSE(m_helper->SetPropertyValue("zz:Thing", "x"));
  EXPECT_FALSE(m_helper->SetPropertyValue("Thing", "x"));
  EXPECT_TRUE(m_helper->m_bModified);
  m_helper->m_bModified = false;
  EXPECT_FALSE(m_helper->SetPropertyValue("zz:Thing", "x"));
  EXPECT_FALSE(m_helper->m_bModified);
  EXPECT_EQ(Body(), before + created + created);
}

TEST_F(PropertyByName, ACustomPropertyIsCreatedUnderThePacketsOwnNamespace) {
  const std::string carrier = pdfxmp_test::ExtensionCarrier(
      pdfxmp_test::SchemaItem("cv", "http://example.com/ns/cv/", pdfxmp_test::PropertyItem("Note", "Text")));
  Load(carrier + StandardPacket());
  const std::string before = Body();
  ASSERT_TRUE(m_helper->SetPropertyValue("cv:Note", "hello"));
  EXPECT_EQ(Body(), before +
                        "<rdf:Description rdf:about=\"\" xmlns:cv=\"http://example.com/ns/cv/\">"
                        "<cv:Note>hello</cv:Note></rdf:Description>");
  Index();
  // Not predefined: read by what the element holds.
  EXPECT_EQ(Get("cv:Note"), "hello");
  ASSERT_TRUE(m_helper->SetPropertyValue("cv:Note", "again"));
  EXPECT_EQ(Get("cv:Note"), "again");
}

TEST_F(PropertyByName, AnEmptyValueRemovesTheProperty) {
  Load(StandardPacket());
  const struct {
    const char* name;
    const char* gone;  // text that leaves the packet
  } rows[] = {{"dc:title", "dc:title"}, {"pdf:Producer", "pdf:Producer"}, {"xmp:CreateDate", "xmp:CreateDate"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(Body().find(row.gone), std::string::npos);
    EXPECT_TRUE(m_helper->SetPropertyValue(row.name, ""));
    EXPECT_EQ(Body().find(row.gone), std::string::npos);
    EXPECT_EQ(Get(row.name), "<none>");
    EXPECT_FALSE(m_helper->SetPropertyValue(row.name, nullptr));
  }
  // The standard slots no longer name what went.
  std::wstring title;
  EXPECT_FALSE(GetTitle(m_helper->m_metadataNodes, title));
  EXPECT_TRUE(m_helper->m_bModified);
  // The next validation starts afresh; the removed nodes are gone for good.
  Index();
  EXPECT_EQ(Get("dc:creator"), "Ann");
  EXPECT_EQ(Get("dc:title"), "<none>");
}

TEST_F(PropertyByName, APacketChangedByNameIsWrittenBackWhenTheHelperGoes) {
  Load(StandardPacket());
  m_helper.reset();
  EXPECT_EQ(StreamBytes(), m_original);  // unchanged: not written

  Load(StandardPacket());
  ASSERT_TRUE(m_helper->SetPropertyValue("dc:title", "Written"));
  ASSERT_TRUE(m_helper->SetPropertyValue("pdf:Producer", ""));
  m_helper.reset();
  const std::string bytes = StreamBytes();
  EXPECT_NE(bytes.find("<rdf:li xml:lang=\"x-default\">Written</rdf:li>"), std::string::npos);
  EXPECT_EQ(bytes.find("pdf:Producer"), std::string::npos);
  EXPECT_NE(bytes.find("<rdf:li>Bob</rdf:li>"), std::string::npos);
}

TEST_F(PropertyByName, CallsReachThePacketOfTheServedHelper) {
  Load(StandardPacket());
  // A second helper on another document, constructed and indexed later, is
  // the one served: calls on the first reach its packet, and it is the one
  // marked for writing back.
  TestDocument other;
  other.SetMetadataStream(
      pdfxmp_test::WrapPacket(pdfxmp_test::XmpMeta(pdfxmp_test::DcDesc(pdfxmp_test::LangAlt("dc:title", "Other")))));
  CRecordingHelperEx second(&other.db, other.MetadataEntry(), ePDFA1b);
  ASSERT_TRUE(second.LoadMetaData(other.MetadataEntry()));
  XMPSchemas().SetCurrentParams(&second, &second.m_rdf);
  ASSERT_TRUE(pdfxmp_test::ParsePacketDescriptions(*second.m_pMetadataDoc, false));
  EXPECT_EQ(Get("dc:title"), "Other");
  EXPECT_TRUE(m_helper->SetPropertyValue("dc:title", "Changed"));
  EXPECT_FALSE(m_helper->m_bModified);
  EXPECT_TRUE(second.m_bModified);
  EXPECT_NE(pdfxmp_test::RdfContent(*second.m_pMetadataDoc).find(">Changed<"), std::string::npos);
  EXPECT_EQ(Body().find("Changed"), std::string::npos);
  second.m_bModified = false;
}

TEST_F(PropertyByName, NothingHappensWhileNoHelperIsServed) {
  Load(StandardPacket());
  const std::string before = Body();
  // A second helper that comes and goes leaves the registry serving none.
  {
    TestDocument other;
    CRecordingHelperEx second(&other.db, other.MetadataEntry(), ePDFA2b);
  }
  ASSERT_EQ(XMPSchemas().m_pHelper, nullptr);
  CXMPSchemas& reg = XMPSchemas();
  std::wstring name = L"dc:title", value = L"x", prefix, local;
  bool notation = false;
  EXPECT_EQ(reg.SearchPropertyInSchemas(name, prefix, local, notation), nullptr);
  EXPECT_FALSE(reg.GetPropertyByName(name, value));
  EXPECT_FALSE(reg.SetPropertyByName(name, value));
  EXPECT_FALSE(reg.RemoveProperty(name));
  EXPECT_EQ(Get("dc:title"), "<none>");
  EXPECT_FALSE(m_helper->SetPropertyValue("dc:title", "x"));
  EXPECT_FALSE(m_helper->SetPropertyValue("xmp:ModifyDate", "2021-01-02T03:04:05Z"));
  EXPECT_FALSE(m_helper->SetPropertyValue("dc:title", ""));
  EXPECT_FALSE(m_helper->m_bModified);
  EXPECT_EQ(Body(), before);
  EXPECT_EQ(m_helper->findings, Findings{});
}

TEST_F(PropertyByName, AReloadedPacketIsNotReachedThroughTheOldIndex) {
  Load(StandardPacket());
  // The packet is read again: the index of the old one is dropped with it.
  ASSERT_TRUE(m_helper->LoadMetaData(m_doc->MetadataEntry()));
  EXPECT_EQ(Get("dc:title"), "<none>");
  EXPECT_FALSE(m_helper->SetPropertyValue("dc:title", ""));
  Index();
  EXPECT_EQ(Get("dc:title"), "A title");
}

}  // namespace
