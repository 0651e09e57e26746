// Getters and setters of the standard XMP properties.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "metadata_test_support.h"

namespace {

using pdfxmp_test::ParseXml;
using pdfxmp_test::XmpMeta;
using N = MetadataNodesToSet;

// Element notation: each property is a child element, in four descriptions split by namespace. The
// x-default title stands between a German and a French item, so code that merely took the first
// item would return "Titel" and fail. The second author and dc:format are neighbours that a setter
// must leave alone. There is no white space between the tags, so a test can step from a property
// to its container with m_pFirstChild; keep it that way when editing.
const char kElements[] =
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
    "<xmp:CreateDate>2011-05-03T10:20:30+02:00</xmp:CreateDate>"
    "<xmp:CreatorTool>Writer</xmp:CreatorTool>"
    "<xmp:ModifyDate>2012-01-02T03:04:05Z</xmp:ModifyDate>"
    "<xmp:MetadataDate>2012-01-02T03:04:06Z</xmp:MetadataDate>"
    "</rdf:Description>"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"de\">Titel</rdf:li><rdf:li xml:lang=\"x-default\">Title</rdf:li>"
    "<rdf:li xml:lang=\"fr\">Titre</rdf:li></rdf:Alt></dc:title>"
    "<dc:creator><rdf:Seq><rdf:li>Author</rdf:li><rdf:li>Second</rdf:li></rdf:Seq></dc:creator>"
    "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Subject</rdf:li></rdf:Alt></dc:description>"
    "<dc:format>application/pdf</dc:format>"
    "</rdf:Description>"
    "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
    "<pdf:Keywords>k1 k2</pdf:Keywords><pdf:Producer>Producer</pdf:Producer>"
    "</rdf:Description>"
    "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">"
    "<xmpMM:DocumentID>uuid:doc</xmpMM:DocumentID><xmpMM:InstanceID>uuid:inst</xmpMM:InstanceID>"
    "</rdf:Description>";

// Attribute notation of the same values. Title, author and subject are left out because they need
// an rdf:Alt or rdf:Seq, which an attribute cannot hold. ModifyDate has no time part, so its
// getter has to supply midnight. The descriptions have no children, which lets a test notice a
// setter that adds an element instead of changing the attribute.
const char kAttributes[] =
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
    " xmp:CreateDate=\"2011-05-03T10:20:30+02:00\" xmp:CreatorTool=\"Writer\" xmp:ModifyDate=\"2012-01-02\"/>"
    "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\""
    " pdf:Keywords=\"k1 k2\" pdf:Producer=\"Producer\"/>"
    "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\""
    " xmpMM:DocumentID=\"uuid:doc\" xmpMM:InstanceID=\"uuid:inst\"/>";

// Tests compare this text from before and after a call. That catches a change anywhere in the
// tree, including places the test does not look at by name.
std::string Serialise(const CQueltXmlDocument& doc) {
  std::ostringstream out;
  doc.Save(out, -1);
  return out.str();
}

// A helper over an empty document, plus a packet walked into `nodes`.
class MetadataAccessorsTest : public ::testing::Test {
 protected:
  // Replaces doc, which destroys the tree of an earlier Load, and then resets the record before
  // the walk fills it. Node pointers taken before a second Load are dead afterwards unless the
  // test moved doc elsewhere first. The ASSERT macros need a void function, so the results are
  // left in doc and nodes.
  void Load(const std::string& descriptions) {
    doc = ParseXml(XmpMeta(descriptions));
    ASSERT_NE(doc->GetRoot(), nullptr);
    nodes.initNodeSet();
    ASSERT_EQ(CMetadataHelperBase::ParseMetadata(doc.get(), &nodes), 1);
  }
  // Walks the packet again into a fresh record, as later code would.
  MetadataNodesToSet Rewalk() {
    // The record is built from the tree alone, so it shows what a setter really wrote or removed,
    // whatever it did to the record it was given. Its pointers lead into the same doc.
    MetadataNodesToSet fresh;
    CMetadataHelperBase::ParseMetadata(doc.get(), &fresh);
    return fresh;
  }

  // Must stay above helper: members are built in declaration order, and the helper is constructed
  // with the address of pdf.db. Destruction runs the other way, so the helper goes first.
  pdfxmp_test::TestDocument pdf;
  pdfxmp_test::CRecordingHelper helper{&pdf.db, nullptr, ePDFA1b};
  std::unique_ptr<CQueltXmlDocument> doc;
  // Holds raw pointers into the tree owned by doc, so it is of use only while that document lives.
  MetadataNodesToSet nodes;
};

using FreeGetter = bool (*)(MetadataNodesToSet&, std::wstring&);
using MemberGetter = bool (CMetadataHelperBase::*)(std::wstring&);
using Setter = void (CMetadataHelperBase::*)(MetadataNodesToSet*, std::wstring&);

// Ties the functions for one property together so that a single loop can check them all. The free
// getter reads the record passed to it, while the member getter reads helper.m_metadataNodes,
// which a test has to fill first. The member pointers are called as (helper.*a.set)(&nodes,
// value).
struct Accessor {
  const char* label;
  int entry;
  FreeGetter get;
  MemberGetter member;
  Setter set;
};

// Properties whose value is plain text, so they can appear in either notation. Mind the names:
// GetCreator belongs to eCreatorTool, the program, while eCreator is the author entry in the next
// table.
const Accessor kTextAccessors[] = {
    {"keywords", N::eKeywords, GetKeywords, &CMetadataHelperBase::GetKeywords, &CMetadataHelperBase::SetKeywords},
    {"creator tool", N::eCreatorTool, GetCreator, &CMetadataHelperBase::GetCreator,
     &CMetadataHelperBase::SetCreatorTool},
    {"producer", N::eProducer, GetProducer, &CMetadataHelperBase::GetProducer, &CMetadataHelperBase::SetProducer},
    {"document id", N::eDocumentID, GetDocumentID, &CMetadataHelperBase::GetDocumentID,
     &CMetadataHelperBase::SetDocumentID},
};

// Properties whose value sits in an rdf:li inside a container: rdf:Alt for title and subject,
// rdf:Seq for author. The enumerators follow the dc names, so the author is eCreator and the
// subject is eDescription.
const Accessor kArrayAccessors[] = {
    {"title", N::eTitle, GetTitle, &CMetadataHelperBase::GetTitle, &CMetadataHelperBase::SetTitle},
    {"author", N::eCreator, GetAuthor, &CMetadataHelperBase::GetAuthor, &CMetadataHelperBase::SetAuthor},
    {"subject", N::eDescription, GetSubject, &CMetadataHelperBase::GetSubject, &CMetadataHelperBase::SetSubject},
};

// --- Getters -------------------------------------------------------------------------

TEST_F(MetadataAccessorsTest, GettersReadBothNotations) {
  struct Row {
    const char* label;
    FreeGetter get;
    const wchar_t* elements;    // value in kElements
    const wchar_t* attributes;  // value in kAttributes; null: absent there
  } rows[] = {
      // A language alternative stands for its x-default item.
      {"title", GetTitle, L"Title", nullptr},
      {"author", GetAuthor, L"Author", nullptr},
      {"subject", GetSubject, L"Subject", nullptr},
      {"keywords", GetKeywords, L"k1 k2", L"k1 k2"},
      {"creator tool", GetCreator, L"Writer", L"Writer"},
      {"producer", GetProducer, L"Producer", L"Producer"},
      {"document id", GetDocumentID, L"uuid:doc", L"uuid:doc"},
      {"creation date", GetCreationDate, L"D:20110503102030+02'00'", L"D:20110503102030+02'00'"},
      {"modification date", GetModDate, L"D:20120102030405Z", L"D:20120102000000Z"},
  };
  Load(kElements);
  MetadataNodesToSet elements = nodes;
  // Keeps the first tree alive. The record copied above still points into it, and the next Load
  // would otherwise destroy it before the loop reads from it.
  auto elementsDoc = std::move(doc);
  Load(kAttributes);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    std::wstring value = L"unset";
    EXPECT_TRUE(r.get(elements, value));
    EXPECT_EQ(value, r.elements);
    // Reset before the second read, so a getter that returns false can be seen to leave the value
    // alone. For "title", absent from kAttributes, the result must be false and the text still
    // "unset".
    value = L"unset";
    EXPECT_EQ(r.get(nodes, value), r.attributes != nullptr);
    EXPECT_EQ(value, r.attributes ? r.attributes : L"unset");
  }
}

TEST_F(MetadataAccessorsTest, FreeGetterKeepsValueOfMissingPropertyMemberGetterEmptiesIt) {
  // The description is there but carries no properties, so every entry looked up below is missing.
  Load("<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"/>");
  // Both kinds of getter must look at the same record for the comparison to mean anything.
  helper.m_metadataNodes = nodes;
  std::vector<Accessor> all(std::begin(kTextAccessors), std::end(kTextAccessors));
  all.insert(all.end(), std::begin(kArrayAccessors), std::end(kArrayAccessors));
  // The dates join only this local list. Their setter slot is null, so they must not go into the
  // shared tables, whose loops call a.set.
  all.push_back({"creation date", N::eCreateDate, GetCreationDate, &CMetadataHelperBase::GetCreationDate, nullptr});
  all.push_back({"mod date", N::eModifyDate, GetModDate, &CMetadataHelperBase::GetModDate, nullptr});
  for (const Accessor& a : all) {
    SCOPED_TRACE(a.label);
    std::wstring value = L"unset";
    // The free getter has to run first: it must leave "unset" in place, and the member getter then
    // has something to clear. In the other order the first check on the text would fail.
    EXPECT_FALSE(a.get(nodes, value));
    EXPECT_EQ(value, L"unset");
    EXPECT_FALSE((helper.*a.member)(value));
    EXPECT_EQ(value, L"");
  }
}

TEST_F(MetadataAccessorsTest, MemberGettersReadTheDocumentRecord) {
  Load(kElements);
  helper.m_metadataNodes = nodes;
  // The variable is not reset between calls. Each expected text differs from the one before it, so
  // a getter that returned true without writing would still be caught.
  std::wstring value = L"stale";
  EXPECT_TRUE(helper.GetTitle(value));
  EXPECT_EQ(value, L"Title");
  EXPECT_TRUE(helper.GetAuthor(value));
  EXPECT_EQ(value, L"Author");
  EXPECT_TRUE(helper.GetSubject(value));
  EXPECT_EQ(value, L"Subject");
  EXPECT_TRUE(helper.GetKeywords(value));
  EXPECT_EQ(value, L"k1 k2");
  EXPECT_TRUE(helper.GetCreator(value));
  EXPECT_EQ(value, L"Writer");
  EXPECT_TRUE(helper.GetProducer(value));
  EXPECT_EQ(value, L"Producer");
  EXPECT_TRUE(helper.GetDocumentID(value));
  EXPECT_EQ(value, L"uuid:doc");
  EXPECT_TRUE(helper.GetCreationDate(value));
  EXPECT_EQ(value, L"D:20110503102030+02'00'");
  EXPECT_TRUE(helper.GetModDate(value));
  EXPECT_EQ(value, L"D:20120102030405Z");
}

// A true result means that the property exists, not that a value was read. Here the author is in a
// Bag instead of a Seq, the title has no container, and the Alt of the subject has no rdf:li. Each
// getter returns true and leaves the text alone, so a caller should set a default first.
TEST_F(MetadataAccessorsTest, ArrayGetterWithoutExpectedContainerKeepsValue) {
  Load(
      "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:creator><rdf:Bag><rdf:li>In a bag</rdf:li></rdf:Bag></dc:creator>"
      "<dc:title>plain text</dc:title>"
      "<dc:description><rdf:Alt><rdf:value>x</rdf:value></rdf:Alt></dc:description>"
      "</rdf:Description>");
  for (const Accessor& a : kArrayAccessors) {
    SCOPED_TRACE(a.label);
    std::wstring value = L"unset";
    EXPECT_TRUE(a.get(nodes, value));
    EXPECT_EQ(value, L"unset");
  }
}

// Empty is not the same as missing. An empty attribute, or an element holding only a comment,
// gives true and clears the text, whereas a missing property gives false and keeps it.
TEST_F(MetadataAccessorsTest, TextGetterReturnsTrueForEmptyText) {
  Load(
      "<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Producer=\"\">"
      "<pdf:Keywords><!--no text--></pdf:Keywords></rdf:Description>");
  std::wstring value = L"unset";
  EXPECT_TRUE(GetKeywords(nodes, value));
  EXPECT_EQ(value, L"");
  value = L"unset";
  EXPECT_TRUE(GetProducer(nodes, value));
  EXPECT_EQ(value, L"");
}

// The return value reports only that the property exists, so it is true for "yesterday" as well.
// Whether the date could be used shows in the text: a date that fails the calendar check, such as
// 2011-02-29 or hour 24, leaves "unset". A missing zone becomes "Z", a fraction is dropped, and
// blanks around the date are ignored.
TEST_F(MetadataAccessorsTest, DateGetterKeepsValueOfUnparsableDate) {
  struct Row {
    const char* text;
    const wchar_t* value;
  } rows[] = {
      {"2011-05-03T10:20:30+02:00", L"D:20110503102030+02'00'"},
      {"2011-05-03", L"D:20110503000000Z"},
      {"2011-05-03T10:20:30.25Z", L"D:20110503102030Z"},  // inexact, still valid
      {"yesterday", L"unset"},
      {"2011-13-45T10:20:30Z", L"unset"},
      {"2011-02-29T00:00:00Z", L"unset"},
      {"2012-02-29T23:59:59Z", L"D:20120229235959Z"},
      {"2011-05-03T24:00:00Z", L"unset"},
      {"2011-05-03T10:20:30", L"D:20110503102030Z"},
      {" 2011-05-03T10:20:30-05:30\t", L"D:20110503102030-05'30'"},
      {"", L"unset"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Load(std::string("<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"><xmp:CreateDate>") + r.text +
         "</xmp:CreateDate></rdf:Description>");
    std::wstring value = L"unset";
    EXPECT_TRUE(GetCreationDate(nodes, value));
    EXPECT_EQ(value, r.value);
  }
}

// --- Simple setters ---------------------------------------------------------------------

TEST_F(MetadataAccessorsTest, TextSetterReplacesElementContent) {
  for (const Accessor& a : kTextAccessors) {
    SCOPED_TRACE(a.label);
    // Loaded again for each accessor, because the setter changes the tree.
    Load(kElements);
    CQueltXmlNode* node = nodes.entries[a.entry].pNode;
    std::wstring value = L"new value";
    (helper.*a.set)(&nodes, value);
    // The element is kept and only its content is replaced, so pointers to the node held elsewhere
    // remain good. The checks below on the first child and its missing sibling prove that the old
    // text did not stay beside the new one.
    EXPECT_EQ(nodes.entries[a.entry].pNode, node);
    std::wstring read;
    EXPECT_TRUE(a.get(nodes, read));
    EXPECT_EQ(read, L"new value");
    ASSERT_NE(node->m_pFirstChild, nullptr);
    EXPECT_EQ(node->m_pFirstChild->m_pNext, nullptr);
  }
}

TEST_F(MetadataAccessorsTest, TextSetterReplacesAttributeValue) {
  for (const Accessor& a : kTextAccessors) {
    SCOPED_TRACE(a.label);
    Load(kAttributes);
    CQueltXmlNode* desc = nodes.entries[a.entry].pDesc;
    // In attribute notation the entry's name is the qualified attribute name, and desc is the
    // element that carries it. Both are copied before the call so that the checks do not depend on
    // what the setter does to the entry.
    const std::wstring name = nodes.entries[a.entry].name;
    std::wstring value = L"new value";
    (helper.*a.set)(&nodes, value);
    EXPECT_EQ(desc->GetAttribute(name, L""), L"new value");
    // Reading the attribute by name would not reveal a duplicate, so the list is walked and equal
    // names are counted. Two would mean that the setter appended instead of replacing.
    int count = 0;
    for (CQueltXmlAttribute* at = desc->m_pFirstAttr; at; at = at->m_pNext) count += at->m_name == name;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(desc->m_pFirstChild, nullptr);
  }
}

// Setting an empty string is how a property is deleted. The entry loses pNode but keeps pDesc, so
// the description is still known to a later setter. The second walk proves that the element left
// the tree and not just the record.
TEST_F(MetadataAccessorsTest, EmptyValueRemovesElementProperty) {
  for (const Accessor& a : kTextAccessors) {
    SCOPED_TRACE(a.label);
    Load(kElements);
    CQueltXmlNode* desc = nodes.entries[a.entry].pDesc;
    std::wstring empty;
    (helper.*a.set)(&nodes, empty);
    EXPECT_EQ(nodes.entries[a.entry].pNode, nullptr);
    EXPECT_EQ(nodes.entries[a.entry].pDesc, desc);
    std::wstring value = L"unset";
    EXPECT_FALSE(a.get(nodes, value));
    EXPECT_EQ(Rewalk().entries[a.entry].pNode, nullptr);
    // Removing what is already gone changes nothing.
    const std::string before = Serialise(*doc);
    (helper.*a.set)(&nodes, empty);
    EXPECT_EQ(Serialise(*doc), before);
  }
}

// Only the one attribute goes. The description stays attached to the rdf:RDF node with its
// rdf:about, even though it might hold nothing else of interest.
TEST_F(MetadataAccessorsTest, EmptyValueRemovesAttributeAndKeepsDescription) {
  for (const Accessor& a : kTextAccessors) {
    SCOPED_TRACE(a.label);
    Load(kAttributes);
    CQueltXmlNode* desc = nodes.entries[a.entry].pDesc;
    const std::wstring name = nodes.entries[a.entry].name;
    std::wstring empty;
    (helper.*a.set)(&nodes, empty);
    EXPECT_FALSE(desc->HasAttribute(name));
    EXPECT_EQ(desc->m_pParent, nodes.pRDF);
    EXPECT_TRUE(desc->HasAttribute(L"rdf:about"));
    EXPECT_EQ(Rewalk().entries[a.entry].pNode, nullptr);
  }
}

// These setters store the string as given, so a date must already be in XMP form when it is passed
// in. One Load is enough, because each row touches a different entry.
TEST_F(MetadataAccessorsTest, DateAndInstanceSettersWriteText) {
  Load(kElements);
  struct Row {
    Setter set;
    int entry;
  } rows[] = {{&CMetadataHelperBase::SetCreateDate, N::eCreateDate},
              {&CMetadataHelperBase::SetModifyDate, N::eModifyDate},
              {&CMetadataHelperBase::SetMetadataDate, N::eMetadataDate},
              {&CMetadataHelperBase::SetInstanceID, N::eInstanceID}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    std::wstring value = L"2020-02-02T02:02:02Z";
    (helper.*r.set)(&nodes, value);
    EXPECT_EQ(GetTextNode(nodes.entries[r.entry].pNode), value);
  }
}

// The packet binds the namespace to "xap" instead of "xmp". A setter must reuse the name found in
// the packet; writing xmp:CreatorTool would leave two values for one property, under a prefix this
// packet does not declare.
TEST_F(MetadataAccessorsTest, OtherPrefixInAttributeNotationIsReadAndWrittenInPlace) {
  Load(
      "<rdf:Description xmlns:xap=\"http://ns.adobe.com/xap/1.0/\" xap:CreateDate=\"2011-05-03T10:20:30Z\""
      " xap:CreatorTool=\"Old tool\" xmlns:xapMM=\"http://ns.adobe.com/xap/1.0/mm/\" xapMM:DocumentID=\"uuid:a\"/>");
  CQueltXmlNode* desc = nodes.pXmpDesc;
  std::wstring value;
  EXPECT_TRUE(GetCreator(nodes, value));
  EXPECT_EQ(value, L"Old tool");
  EXPECT_TRUE(GetDocumentID(nodes, value));
  EXPECT_EQ(value, L"uuid:a");
  EXPECT_TRUE(GetCreationDate(nodes, value));
  EXPECT_EQ(value, L"D:20110503102030Z");

  std::wstring tool = L"New tool";
  helper.SetCreatorTool(&nodes, tool);
  EXPECT_EQ(desc->GetAttribute(L"xap:CreatorTool", L""), L"New tool");
  EXPECT_FALSE(desc->HasAttribute(L"xmp:CreatorTool"));

  std::wstring empty;
  helper.SetCreateDate(&nodes, empty);
  EXPECT_FALSE(desc->HasAttribute(L"xap:CreateDate"));
  // The declaration must outlive the removed date, because xap:CreatorTool on the same element
  // still uses the prefix.
  EXPECT_TRUE(desc->HasAttribute(L"xmlns:xap"));
}

// --- Array setters ------------------------------------------------------------------------

TEST_F(MetadataAccessorsTest, ArraySetterChangesOnlyTheDefaultItem) {
  Load(kElements);
  std::wstring title = L"Neu";
  helper.SetTitle(&nodes, title);
  // First child of dc:title, which is the rdf:Alt. The loop below gathers texts and languages in
  // order, so a moved, added or relabelled item fails as well as a wrong text.
  CQueltXmlNode* alt = nodes.entries[N::eTitle].pNode->m_pFirstChild;
  std::vector<std::wstring> items, langs;
  for (CQueltXmlNode* li = alt->m_pFirstChild; li; li = li->m_pNext) {
    items.push_back(GetTextNode(li));
    langs.push_back(li->GetAttribute(L"xml:lang", L""));
  }
  EXPECT_EQ(items, (std::vector<std::wstring>{L"Titel", L"Neu", L"Titre"}));
  EXPECT_EQ(langs, (std::vector<std::wstring>{L"de", L"x-default", L"fr"}));

  std::wstring author = L"Someone";
  helper.SetAuthor(&nodes, author);
  std::wstring read;
  EXPECT_TRUE(GetAuthor(nodes, read));
  EXPECT_EQ(read, L"Someone");
  // Path: dc:creator, its rdf:Seq, the first rdf:li, then the next one. Setting the author
  // replaces the first name only.
  EXPECT_EQ(GetTextNode(nodes.entries[N::eCreator].pNode->m_pFirstChild->m_pFirstChild->m_pNext), L"Second");

  std::wstring subject = L"About";
  helper.SetSubject(&nodes, subject);
  EXPECT_TRUE(GetSubject(nodes, read));
  EXPECT_EQ(read, L"About");
}

// With a value to write but no suitable container, a setter neither converts the container nor
// adds an item. Note that the title is in a Seq here, where an Alt is expected.
TEST_F(MetadataAccessorsTest, ArraySetterWithWrongContainerChangesNothing) {
  Load(
      "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:creator><rdf:Bag><rdf:li>In a bag</rdf:li></rdf:Bag></dc:creator>"
      "<dc:title><rdf:Seq><rdf:li>Wrong kind</rdf:li></rdf:Seq></dc:title>"
      "<dc:description><rdf:Alt><rdf:value>x</rdf:value></rdf:Alt></dc:description>"
      "</rdf:Description>");
  const std::string before = Serialise(*doc);
  for (const Accessor& a : kArrayAccessors) {
    SCOPED_TRACE(a.label);
    std::wstring value = L"changed";
    (helper.*a.set)(&nodes, value);
  }
  EXPECT_EQ(Serialise(*doc), before);
}

// An empty value removes the whole property, including the other languages of the title and the
// second author, although a non-empty value changes a single item. The check on eFormat shows that
// the rest of the dc description survives.
TEST_F(MetadataAccessorsTest, EmptyValueRemovesArrayProperty) {
  for (const Accessor& a : kArrayAccessors) {
    SCOPED_TRACE(a.label);
    Load(kElements);
    std::wstring empty;
    (helper.*a.set)(&nodes, empty);
    EXPECT_EQ(nodes.entries[a.entry].pNode, nullptr);
    std::wstring value;
    EXPECT_FALSE(a.get(nodes, value));
    EXPECT_EQ(Rewalk().entries[a.entry].pNode, nullptr);
    EXPECT_NE(Rewalk().entries[N::eFormat].pNode, nullptr);
  }
}

// --- Missing properties and the hook ----------------------------------------------------------

TEST_F(MetadataAccessorsTest, BaseHookCreatesNothing) {
  // The setters call GenerateMissedPropertyNode when the property is not in the packet. The hook
  // of this helper returns null, so setting a missing property must have no effect on the record
  // or the tree.
  Load("<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/>");
  const std::string before = Serialise(*doc);
  const Accessor* groups[] = {kTextAccessors, kArrayAccessors};
  // The sizes are kept beside the pointers because the arrays decay to pointers in groups, and the
  // tables differ in length: four and three.
  const size_t sizes[] = {std::size(kTextAccessors), std::size(kArrayAccessors)};
  for (int g = 0; g < 2; ++g) {
    for (size_t i = 0; i < sizes[g]; ++i) {
      const Accessor& a = groups[g][i];
      SCOPED_TRACE(a.label);
      std::wstring value = L"new";
      (helper.*a.set)(&nodes, value);
      EXPECT_EQ(nodes.entries[a.entry].pNode, nullptr);
    }
  }
  EXPECT_EQ(Serialise(*doc), before);

  // Both are passed by reference, so the hook could change them. It must return null and leave
  // them as they were.
  CQueltXmlNode* desc = nullptr;
  bool attributeNotation = false;
  std::wstring value = L"v";
  EXPECT_EQ(helper.GenerateMissedPropertyNode(L"pdf:Producer", value, desc, nodes.pRDF, attributeNotation), nullptr);
  EXPECT_EQ(desc, nullptr);
  EXPECT_FALSE(attributeNotation);
}

// A hook that records its calls and creates a description when asked for one
// it does not have.
class HookSpy : public CMetadataHelperBase {
 public:
  using CMetadataHelperBase::CMetadataHelperBase;
  // The arguments as they stood on entry. descIn is a copy, so it still shows null after the hook
  // has put a new description into pDesc.
  struct Call {
    std::wstring name;
    std::wstring value;
    CQueltXmlNode* descIn;
    CQueltXmlNode* rdf;
    bool flagIn;
  };
  std::vector<Call> calls;
  // Borrowed pointers: the nodes are attached to the packet's tree, and the spy does not delete
  // them.
  std::vector<CQueltXmlNode*> created;

  CQueltXmlNode* GenerateMissedPropertyNode(std::wstring name, std::wstring& value, CQueltXmlNode*& pDesc,
                                            CQueltXmlNode* pRDF, bool& attributeNotation) override {
    // Recorded first, since the code below overwrites pDesc and the flag.
    calls.push_back({name, value, pDesc, pRDF, attributeNotation});
    if (pDesc == nullptr && pRDF != nullptr) {
      // pDesc is a reference, so the setter that called the hook receives the new description
      // through it.
      pDesc = new CQueltXmlNode(eElementNode, L"rdf:Description", L"", -1);
      pRDF->AddChild(pDesc);
      created.push_back(pDesc);
    }
    // The value is stored as plain text even for dc:title, without an rdf:Alt. That is enough
    // here, as the array test looks only at the descriptions and the recorded calls.
    auto* prop = new CQueltXmlNode(eElementNode, name, L"", -1);
    pDesc->AddChild(prop);
    SetTextNode(prop, value);
    attributeNotation = true;  // must be ignored by the setters
    return prop;
  }
};

// The property is missing but its description exists, so the setter must pass that description on
// and let the hook add to it. An empty value for a missing property has nothing to remove or
// create, which is why exactly one call is recorded.
TEST_F(MetadataAccessorsTest, HookGetsEntryDescriptionForTextProperties) {
  Load("<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"/>");
  HookSpy spy(&pdf.db, nullptr, ePDFA1b);
  std::wstring producer = L"P";
  spy.SetProducer(&nodes, producer);
  std::wstring keywords = L"";
  spy.SetKeywords(&nodes, keywords);  // empty: no creation
  ASSERT_EQ(spy.calls.size(), 1u);
  EXPECT_EQ(spy.calls[0].name, L"pdf:Producer");
  EXPECT_EQ(spy.calls[0].value, L"P");
  EXPECT_EQ(spy.calls[0].descIn, nodes.pPdfDesc);
  EXPECT_EQ(spy.calls[0].rdf, nodes.pRDF);
  EXPECT_FALSE(spy.calls[0].flagIn);
  // The record is not updated; a new walk finds the property.
  EXPECT_EQ(nodes.entries[N::eProducer].pNode, nullptr);
  std::wstring read;
  MetadataNodesToSet fresh = Rewalk();
  EXPECT_TRUE(GetProducer(fresh, read));
  EXPECT_EQ(read, L"P");
}

TEST_F(MetadataAccessorsTest, ArraySettersShareTheRecordDcDescription) {
  // No dc description at all: the first array setter's hook creates one,
  // which becomes the record's pDcDesc and is handed to the next setter.
  Load("<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"/>");
  HookSpy spy(&pdf.db, nullptr, ePDFA1b);
  std::wstring title = L"T", author = L"A";
  spy.SetTitle(&nodes, title);
  ASSERT_EQ(spy.created.size(), 1u);
  EXPECT_EQ(nodes.pDcDesc, spy.created[0]);
  // The new description goes into the record's pDcDesc and not into the title's entry. The author
  // setter finds it there, which the last checks prove: the second call receives the first
  // description, and no other is created.
  EXPECT_EQ(nodes.entries[N::eTitle].pDesc, nullptr);
  spy.SetAuthor(&nodes, author);
  ASSERT_EQ(spy.calls.size(), 2u);
  EXPECT_EQ(spy.calls[0].name, L"dc:title");
  EXPECT_EQ(spy.calls[0].descIn, nullptr);
  EXPECT_EQ(spy.calls[1].name, L"dc:creator");
  EXPECT_EQ(spy.calls[1].descIn, spy.created[0]);
  EXPECT_EQ(spy.created.size(), 1u);
}

// There are no expectations: the test passes if each call returns. It covers one setter of each
// kind, namely array, text and date.
TEST_F(MetadataAccessorsTest, SettersIgnoreNullRecord) {
  std::wstring value = L"x";
  helper.SetTitle(nullptr, value);
  helper.SetProducer(nullptr, value);
  helper.SetCreateDate(nullptr, value);
}

}  // namespace
