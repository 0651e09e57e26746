// Fixing packets whose properties no predefined schema and no extension
// schema of the packet describe, in the forms real producers write them:
// the fix embeds a schema for each value it can describe and keeps every
// value; what it cannot describe stays (with a note) unless removal is
// allowed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pdfxmp/api/Metadata.h"
#include "metadata_test_support.h"
#include "schema_test_support.h"

namespace {

using pdfxmp_test::TestDocument;
using pdfxmp_test::WrapPacket;

// Two complete rdf:Description elements, a 2B claim and a title, with the rdf prefix left to the
// surroundings. The text can thus be placed anywhere directly inside an rdf:RDF that binds the
// prefix, as Packet and the known-schemas test do.
const char kClaim2b[] =
    "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
    "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description>"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt></dc:title></rdf:Description>";

// The descriptions must be whole rdf:Description elements that declare their own prefixes; only x
// and rdf are bound here. The std::string around kClaim2b is needed because two character pointers
// cannot be added.
std::string Packet(const std::string& descriptions) {
  return WrapPacket("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
                    std::string(kClaim2b) + descriptions + "</rdf:RDF></x:xmpmeta>");
}

// The findings that say a property or a namespace lacks a schema.
std::vector<std::string> SchemaFindings(const pdfxmp::Report& report) {
  // Keeps the order of the report and any duplicates, so comparing with an expected list also
  // checks how often and in which order the findings come.
  std::vector<std::string> out;
  for (const pdfxmp::Finding& f : report.findings) {
    if (f.message == "PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema" ||
        f.message == "PDFA_LOG_MSG_Metadata_NoSchemaDefinition" ||
        f.message == "PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema") {
      // sizeof counts the terminating zero, hence the - 1: the prefix has 22 characters and sizeof
      // gives 23. An id ending in NoSchemaDefinition with first argument "acme" becomes
      // "NoSchemaDefinition acme"; without arguments the text ends in the space.
      out.push_back(f.message.substr(sizeof("PDFA_LOG_MSG_Metadata_") - 1) + " " +
                    (f.arguments.empty() ? std::string() : f.arguments[0]));
    }
  }
  return out;
}

// Gives an empty string when the metadata entry does not lead to a stream. A check that some text
// is absent would pass on that, so it needs a check beside it that some other text is present.
std::string WrittenPacket(TestDocument& doc) {
  auto* stream = PdfItemCast<CPdfStreamObj>(doc.db.Resolve(doc.MetadataEntry()));
  return stream ? stream->GetDecodedBytes() : std::string();
}

// One packet and what fixing it must give. The expectations hold for a fix without removal;
// RemovalOnlyWhenAllowed works out the other outcome itself.
struct Case {
  const char* label;
  std::string descriptions;
  // Each property with the value it holds (as GetProperty gives it), to be
  // read from the fixed packet.
  std::vector<std::pair<std::string, std::string>> properties;
  // Searched for as exact substrings, including line breaks and indentation. The texts that run
  // from a property's name across a newline to its valueType depend on the writer's layout, and in
  // return prove that the type belongs to that very property.
  std::vector<std::string> embedded;    // texts the fixed packet holds: embedded schemas, kept values
  std::vector<std::string> remaining;   // schema findings of the fixed file (without removal)
  std::string note;                     // the fix's note (without removal)
  // Last and with a default, so a row leaves it out unless nothing can be corrected. The rows that
  // set it to false also expect the note to begin with "no finding could be corrected".
  bool written = true;                  // the fix corrects something and writes the packet
};

// The order matters at both ends: RefusalKeepsValuesUndescribed takes the first case and
// RemovalOnlyWhenAllowed the last, so new cases belong in between.
std::vector<Case> Cases() {
  // The remaining finding depends on what else the namespace holds. With only the structure
  // acme:Job nothing can be described, and the namespace itself is reported: "NoSchemaDefinition
  // acme". With the text acme:Press beside it the namespace gets a schema for Press, and the
  // structure is then reported by name: "PropertyShallUseEmbeddedSchema acme:Job".
  return {
      {"LuaTeX: pdfx properties of free names",
       "<rdf:Description rdf:about=\"\" xmlns:pdfx=\"http://ns.adobe.com/pdfx/1.3/\">"
       "<pdfx:ID>luatex.tex 2021-03-05 19:11</pdfx:ID>"
       "<pdfx:ConTeXt.Version>2021.03.05 19:11</pdfx:ConTeXt.Version>"
       "<pdfx:LuaTeX.Platform>linux</pdfx:LuaTeX.Platform></rdf:Description>",
       {{"pdfx:ID", "luatex.tex 2021-03-05 19:11"},
        {"pdfx:ConTeXt.Version", "2021.03.05 19:11"},
        {"pdfx:LuaTeX.Platform", "linux"}},
       {"<pdfaSchema:namespaceURI>http://ns.adobe.com/pdfx/1.3/</pdfaSchema:namespaceURI>",
        "<pdfaProperty:name>ConTeXt.Version</pdfaProperty:name>"},
       {},
       ""},
      {"dvipdfmx with hyperxmp: prism and IPTC core, a contact structure among them",
       "<rdf:Description rdf:about=\"\" xmlns:prism=\"http://prismstandard.org/namespaces/basic/2.1/\""
       " xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\">"
       "<prism:aggregationType>book</prism:aggregationType>"
       "<prism:publicationName>The Dvipdfmx User's Manual</prism:publicationName>"
       "<prism:pageCount>48</prism:pageCount>"
       "<prism:coverDate>2020-06-21</prism:coverDate>"
       "<Iptc4xmpCore:CreatorContactInfo rdf:parseType=\"Resource\">"
       "<Iptc4xmpCore:CiEmailWork>team@example.org</Iptc4xmpCore:CiEmailWork>"
       "<Iptc4xmpCore:CiUrlWork>https://example.org/</Iptc4xmpCore:CiUrlWork>"
       "</Iptc4xmpCore:CreatorContactInfo></rdf:Description>",
       {{"prism:aggregationType", "book"},
        {"prism:publicationName", "The Dvipdfmx User's Manual"},
        {"prism:pageCount", "48"},
        {"prism:coverDate", "2020-06-21"},
        {"Iptc4xmpCore:CreatorContactInfo",
         "Iptc4xmpCore:CiEmailWork=team@example.org\nIptc4xmpCore:CiUrlWork=https://example.org/"}},
       {"<pdfaSchema:namespaceURI>http://prismstandard.org/namespaces/basic/2.1/</pdfaSchema:namespaceURI>",
        "<pdfaProperty:name>pageCount</pdfaProperty:name>\n                  <pdfaProperty:valueType>Integer<",
        "<pdfaType:type>ContactInfo</pdfaType:type>",
        "<pdfaProperty:valueType>ContactInfo</pdfaProperty:valueType>"},
       {},
       ""},
      {"a PDF/UA-1 file's identification",
       "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\" pdfuaid:part=\"1\"/>",
       {{"pdfuaid:part", "1"}},
       {"<pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix>",
        "<pdfaProperty:name>part</pdfaProperty:name>\n                  <pdfaProperty:valueType>Integer<"},
       {},
       ""},
      {"a known property whose value does not fit its type is declared as Text",
       "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">"
       "<pdfuaid:part>one</pdfuaid:part></rdf:Description>",
       {{"pdfuaid:part", "one"}},
       {"<pdfaProperty:name>part</pdfaProperty:name>\n                  <pdfaProperty:valueType>Text<"},
       {},
       ""},
      {"an unknown namespace with simple text values",
       "<rdf:Description rdf:about=\"\" xmlns:acme=\"http://acme.example/ns/1.0/\" acme:Job=\"J-17\">"
       "<acme:Press>Heidelberg</acme:Press></rdf:Description>",
       {{"acme:Job", "J-17"}, {"acme:Press", "Heidelberg"}},
       {"<pdfaSchema:namespaceURI>http://acme.example/ns/1.0/</pdfaSchema:namespaceURI>",
        "<pdfaSchema:prefix>acme</pdfaSchema:prefix>", "<pdfaProperty:name>Press</pdfaProperty:name>",
        "Declared as Text by the fixer"},
       {},
       ""},
      {"an unknown namespace holding only a structure",
       "<rdf:Description rdf:about=\"\" xmlns:acme=\"http://acme.example/ns/1.0/\">"
       "<acme:Job><rdf:Description><acme:Id>J-17</acme:Id></rdf:Description></acme:Job></rdf:Description>",
       {},
       {"<acme:Id>J-17</acme:Id>"},
       {"NoSchemaDefinition acme"},
       "no finding could be corrected: nothing was written; "
       "acme:Job is a structure of a namespace without a known schema: --allow-removal removes it",
       false},
      {"an unknown namespace holding an array",
       "<rdf:Description rdf:about=\"\" xmlns:acme=\"http://acme.example/ns/1.0/\">"
       "<acme:Tags><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></acme:Tags></rdf:Description>",
       {},
       {"<rdf:li>a</rdf:li>", "<rdf:li>b</rdf:li>"},
       {"NoSchemaDefinition acme"},
       "no finding could be corrected: nothing was written; "
       "acme:Tags is an array of a namespace without a known schema: --allow-removal removes it",
       false},
      {"a field of an unknown namespace in a predefined structure",
       "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\""
       " xmlns:stRef=\"http://ns.adobe.com/xap/1.0/sType/ResourceRef#\" xmlns:acme=\"http://acme.example/ns/1.0/\">"
       "<xmpMM:DerivedFrom rdf:parseType=\"Resource\"><stRef:documentID>uuid:1</stRef:documentID>"
       "<acme:Sheet>4</acme:Sheet></xmpMM:DerivedFrom></rdf:Description>",
       {},
       {"<acme:Sheet>4</acme:Sheet>"},
       {"NoSchemaDefinition acme"},
       "no finding could be corrected: nothing was written; "
       "acme:Sheet in xmpMM:DerivedFrom is a value of a namespace without a known schema: --allow-removal removes it",
       false},
      // The last case: RemovalOnlyWhenAllowed takes it.
      {"an unknown namespace holding a structure and a text",
       "<rdf:Description rdf:about=\"\" xmlns:acme=\"http://acme.example/ns/1.0/\">"
       "<acme:Job rdf:parseType=\"Resource\"><acme:Id>J-17</acme:Id></acme:Job>"
       "<acme:Press>Heidelberg</acme:Press></rdf:Description>",
       {{"acme:Press", "Heidelberg"}},
       {"<pdfaProperty:name>Press</pdfaProperty:name>", "<acme:Id>J-17</acme:Id>"},
       {"PropertyShallUseEmbeddedSchema acme:Job"},
       "acme:Job is a structure that no schema of the packet describes: --allow-removal removes it"},
  };
}

// Fixed as PDF/A-2b, every value reads as before, the schemas are embedded,
// and a check of the result has no schema finding left but those of values
// that cannot be described, which the note names.
TEST(FixUndescribed, ValuesAreKeptAndDescribed) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.label);
    TestDocument doc;
    doc.SetMetadataStream(Packet(c.descriptions));
    pdfxmp::Options options;
    options.flavour = pdfxmp::Flavour::A2b;
    // Guards the case itself: a packet without a schema finding before the fix would prove nothing
    // by having none after it.
    ASSERT_FALSE(SchemaFindings(pdfxmp::Check(doc.db, options)).empty());
    const pdfxmp::Report fixed = pdfxmp::Fix(doc.db, options);
    EXPECT_EQ(fixed.changed, c.written);
    EXPECT_EQ(fixed.note, c.note);
    const std::string written = WrittenPacket(doc);
    // A structure reads as one field=value line for each field, joined by newlines, as the
    // CreatorContactInfo row shows. Cases whose values stay undescribed list no properties and
    // rely on the embedded texts to show that the value was kept.
    for (const auto& [name, expected] : c.properties) {
      std::string value;
      EXPECT_TRUE(pdfxmp::GetProperty(doc.db, name, value)) << name;
      EXPECT_EQ(value, expected) << name;
    }
    for (const std::string& text : c.embedded) EXPECT_NE(written.find(text), std::string::npos) << text << written;
    // Checks the document again after the fix instead of trusting the fix's own report, so the
    // embedded schemas must also be accepted when they are read back.
    EXPECT_EQ(SchemaFindings(pdfxmp::Check(doc.db, options)), c.remaining) << written;
  }
}

// What cannot be described goes only when removal is allowed; the rest is
// described either way, and a second fix finds nothing more to describe.
TEST(FixUndescribed, RemovalOnlyWhenAllowed) {
  // Has to be a copy: back() refers into the vector returned by Cases(), which is gone at the end
  // of this statement.
  const Case structure = Cases().back();
  // Each round builds its own document, since the first fix already changes the packet.
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "removal allowed" : "removal not allowed");
    TestDocument doc;
    doc.SetMetadataStream(Packet(structure.descriptions));
    pdfxmp::Options options;
    options.flavour = pdfxmp::Flavour::A2b;
    options.allowRemoval = allow;
    const pdfxmp::Report fixed = pdfxmp::Fix(doc.db, options);
    // The note names only what was left behind, so with removal allowed it is empty even though
    // the structure was taken out.
    EXPECT_EQ(fixed.note, allow ? "" : structure.note);
    std::string press;
    EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "acme:Press", press));
    EXPECT_EQ(press, "Heidelberg");
    const std::string written = WrittenPacket(doc);
    // Compares two truth values: the structure must be found exactly when removal was not allowed.
    // With allow true, find gives npos, the left side is false and so is !allow.
    EXPECT_EQ(written.find("<acme:Id>J-17</acme:Id>") != std::string::npos, !allow) << written;
    EXPECT_EQ(SchemaFindings(pdfxmp::Check(doc.db, options)),
              allow ? std::vector<std::string>{} : structure.remaining);
    // Works on the packet the first fix wrote, with the same options. The kept structure is
    // reported again when removal is not allowed, and the described text must survive the second
    // run as well.
    const pdfxmp::Report again = pdfxmp::Fix(doc.db, options);
    EXPECT_EQ(WrittenPacket(doc).find("Heidelberg") != std::string::npos, true);
    EXPECT_EQ(SchemaFindings(again), allow ? std::vector<std::string>{} : structure.remaining);
  }
}

// A property missing from the packet's own extension schema of its
// namespace joins that entry: the namespace keeps one schema entry.
TEST(FixUndescribed, DeclarationsJoinThePacketsOwnEntry) {
  // The schema in the packet declares Press alone, while the data use Press and Job. Only Job
  // lacks a declaration, which the check before the fix confirms.
  const std::string entry =
      "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\""
      " xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">"
      "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>Acme</pdfaSchema:schema>"
      "<pdfaSchema:namespaceURI>http://acme.example/ns/1.0/</pdfaSchema:namespaceURI><pdfaSchema:prefix>acme</pdfaSchema:prefix>"
      "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>Press</pdfaProperty:name>"
      "<pdfaProperty:valueType>Text</pdfaProperty:valueType><pdfaProperty:category>external</pdfaProperty:category>"
      "<pdfaProperty:description>press</pdfaProperty:description></rdf:li></rdf:Seq></pdfaSchema:property></rdf:li>"
      "</rdf:Bag></pdfaExtension:schemas></rdf:Description>"
      "<rdf:Description rdf:about=\"\" xmlns:acme=\"http://acme.example/ns/1.0/\">"
      "<acme:Press>Heidelberg</acme:Press><acme:Job>J-17</acme:Job></rdf:Description>";
  TestDocument doc;
  doc.SetMetadataStream(Packet(entry));
  pdfxmp::Options options;
  options.flavour = pdfxmp::Flavour::A2b;
  EXPECT_EQ(SchemaFindings(pdfxmp::Check(doc.db, options)),
            std::vector<std::string>{"PropertyShallUseEmbeddedSchema acme:Job"});
  const pdfxmp::Report fixed = pdfxmp::Fix(doc.db, options);
  EXPECT_EQ(fixed.note, "");
  const std::string written = WrittenPacket(doc);
  const std::string uri = "<pdfaSchema:namespaceURI>http://acme.example/ns/1.0/</pdfaSchema:namespaceURI>";
  const size_t first = written.find(uri);
  ASSERT_NE(first, std::string::npos) << written;
  // Searching on from just after the first match finds a second entry for the namespace, if there
  // is one. Without this check a fix that added a separate schema entry for Job would go
  // unnoticed.
  EXPECT_EQ(written.find(uri, first + 1), std::string::npos) << written;
  EXPECT_NE(written.find("<pdfaProperty:name>Job</pdfaProperty:name>"), std::string::npos) << written;
  std::string job;
  EXPECT_TRUE(pdfxmp::GetProperty(doc.db, "acme:Job", job));
  EXPECT_EQ(job, "J-17");
  EXPECT_EQ(SchemaFindings(pdfxmp::Check(doc.db, options)), std::vector<std::string>{});
}

// The schemas the fix embeds describe the packet's subject: with the repair
// of a UUID subject refused, the new description is about it too.
TEST(FixUndescribed, EmbeddedSchemasDescribeThePacketsSubject) {
  // The same text builds the packet and is searched for in the result, so the subject has to come
  // back character for character.
  const std::string about = "rdf:about=\"uuid:5b1c\"";
  // Written out instead of using Packet, because the descriptions in kClaim2b carry an empty
  // rdf:about and would defeat the search for one below.
  const std::string packet =
      WrapPacket("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                 "<rdf:Description " + about + " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"2\""
                 " pdfaid:conformance=\"B\" xmlns:acme=\"http://acme.example/ns/1.0/\" acme:Job=\"J-17\"/>"
                 "</rdf:RDF></x:xmpmeta>");
  TestDocument doc;
  doc.SetMetadataStream(packet);
  pdfxmp::Options options;
  options.flavour = pdfxmp::Flavour::A2b;
  // Withholds consent to changing the subject, so the uuid must stay and the description added for
  // the schema has to take it over.
  options.refused = {"PDFA_LOG_MSG_Metadata_IncorrectRDFabout"};
  pdfxmp::Fix(doc.db, options);
  const std::string written = WrittenPacket(doc);
  // Must come first: the absence of an empty rdf:about says something about the embedded schema
  // only once a schema is known to be there.
  ASSERT_NE(written.find("<pdfaSchema:prefix>acme</pdfaSchema:prefix>"), std::string::npos) << written;
  // The packet had no empty rdf:about to start with, so one found here would belong to a
  // description that the fix added.
  EXPECT_EQ(written.find("rdf:about=\"\""), std::string::npos) << written;
  EXPECT_NE(written.find(about), std::string::npos) << written;
}

// Refused consent to the one finding of a namespace without schema leaves
// its values undescribed and in place, while the other findings are fixed.
TEST(FixUndescribed, RefusalKeepsValuesUndescribed) {
  TestDocument doc;
  // This case has three pdfx properties in one namespace, yet the check at the end expects a
  // single finding: the namespace is reported once, not once for each property. Refusing that one
  // id therefore covers all three values.
  doc.SetMetadataStream(Packet(Cases().front().descriptions));
  pdfxmp::Options options;
  options.flavour = pdfxmp::Flavour::A2b;
  // Refusals are given as full message ids, unlike the shortened form that SchemaFindings returns.
  options.refused = {"PDFA_LOG_MSG_Metadata_NoSchemaDefinition"};
  pdfxmp::Fix(doc.db, options);
  EXPECT_NE(WrittenPacket(doc).find("<pdfx:ID>luatex.tex 2021-03-05 19:11</pdfx:ID>"), std::string::npos);
  // Looks for the schema's namespaceURI element and not for the bare address, which the packet
  // still holds in its own xmlns:pdfx declaration.
  EXPECT_EQ(WrittenPacket(doc).find("<pdfaSchema:namespaceURI>http://ns.adobe.com/pdfx/1.3/"), std::string::npos);
  EXPECT_EQ(SchemaFindings(pdfxmp::Check(doc.db, options)),
            (std::vector<std::string>{"NoSchemaDefinition pdfx"}));
}

// The known-schemas file is itself a valid extension-schema block: read as
// a packet's, none of its declarations is reported (xmpidq:Scheme, which the
// file keeps for the parts that do not predefine it, aside).
TEST(FixUndescribed, KnownSchemasFileIsAValidExtensionSchemaBlock) {
  const std::string file =
      pdfxmp_test::ReadFileBytes(std::string(PDFXMP_RESOURCES_DIR) + "/XMP_known_extension_schemas.xml");
  // Whatever stands before x:xmpmeta in the file is cut off, since WrapPacket puts its own wrapper
  // around the text.
  const size_t meta = file.find("<x:xmpmeta");
  const size_t end = file.find("</rdf:RDF>");
  // Both positions are used in substr below, which throws when given npos as its start; the
  // assertions turn a changed file layout into a readable failure.
  ASSERT_NE(meta, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // Inserts the claim and title as the last children of rdf:RDF: the file up to the closing tag,
  // then kClaim2b, then the closing tag and the rest. The prefixes the file declares on its root
  // elements stay in force for the inserted text.
  const std::string packet = WrapPacket(file.substr(meta, end - meta) + kClaim2b + file.substr(end));
  // The claim stays 2B in each round while the flavour changes, so findings about the claim itself
  // can be expected for the other parts; the filter below is there to pick out the schema checks.
  for (pdfxmp::Flavour flavour : {pdfxmp::Flavour::A1b, pdfxmp::Flavour::A2b, pdfxmp::Flavour::A3b}) {
    SCOPED_TRACE(pdfxmp::FlavourName(flavour));
    TestDocument doc;
    doc.SetMetadataStream(packet);
    pdfxmp::Options options;
    options.flavour = flavour;
    std::vector<std::string> reported;
    // The loop may run over a member of the returned Report directly, because binding the range to
    // that member keeps the whole temporary alive until the loop ends.
    for (const pdfxmp::Finding& f : pdfxmp::Check(doc.db, options).findings) {
      const bool schemaCheck = f.check == "V_MetaXMPStructure" || f.check == "V_MetaSchemaEmbedding" ||
                               f.check == "V_MetaXMPNamespaces" || f.check == "V_MetaXMPDuplicatedSchema";
      // The exception applies only to findings with exactly two arguments, the second being the
      // prefix xmpidq. A finding with another number of arguments is reported even if it concerns
      // that prefix.
      if (schemaCheck && !(f.arguments.size() == 2 && f.arguments[1] == "xmpidq")) reported.push_back(f.text);
    }
    // Compared with an empty list instead of testing for emptiness, so that a failure prints the
    // text of each declaration finding.
    EXPECT_EQ(reported, std::vector<std::string>{});
  }
}

}  // namespace
