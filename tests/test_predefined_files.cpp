// The predefined-schema files PDFA_XMP_1.xml, PDFA_XMP_2.xml and
// PDFA_XMP_3.xml: they load as XML, pass the high-level structure check,
// every definition in them is complete, every value type is one the type
// grammar reads, every rule is one the validator knows, and they state the
// part-specific facts of PDF/A-1 and PDF/A-2/3.
//
// The files are read here with the XML model and walked directly, so that
// these tests do not depend on the schema parser that loads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "schema_test_support.h"
#include "pdfxmp/Shared/Common/Metadata/XMPValueTypes.h"

namespace {

using pdfxmp_test::Findings;
using pdfxmp_test::Narrow;
using pdfxmp_test::SchemaHost;
using pdfxmp_test::Widen;

using Rules = std::map<std::wstring, std::wstring>;

// --- A model of one file, read straight from the XML tree ----------------------------

struct Definition {  // a property or a field
  // The strings start empty and stay so when the item lacks the part, so the completeness tests
  // treat an empty string as a missing part. For a field, category is left empty because
  // ReadDefinition offers no place to store it.
  std::wstring name, valueType, category, description;
  // Keyed by the rule name without its pdfaValidate: prefix, so the attribute pdfaValidate:status
  // is found under "status".
  Rules rules;
};

// A structured type as one item of a pdfaSchema:valueType list states it. The type's own prefix
// and namespace are kept beside those of the schema entry, so that a test can compare the two.
struct ValueType {
  std::wstring type, namespaceURI, prefix, description;
  // The rules on the type entry itself; those of its fields are in the fields.
  Rules rules;
  // Kept in document order, since the test of the structured types compares the fields as a
  // sequence.
  std::vector<Definition> fields;
};

// One item of the schema bag. It may hold properties, value types or both; an entry with neither
// is read without complaint here and fails in EveryDefinitionIsComplete.
struct Schema {
  std::wstring schema, namespaceURI, prefix;
  Rules rules;
  std::vector<Definition> properties;
  std::vector<ValueType> valueTypes;

  // The first match wins, and the pointer leads into the vector, so it holds only as long as the
  // vector is not changed. A name defined twice would hide its second definition here, which is
  // why uniqueness has a check of its own.
  const Definition* Property(const std::wstring& name) const {
    for (const Definition& d : properties)
      if (d.name == name) return &d;
    return nullptr;
  }
  const ValueType* Type(const std::wstring& name) const {
    for (const ValueType& t : valueTypes)
      if (t.type == name) return &t;
    return nullptr;
  }
};

// The result of walking one file. The strings are copies, so the model can be read without going
// back to the XML tree, and the lookups return pointers into the model itself.
struct FileModel {
  std::vector<Schema> schemas;
  // The walk records a problem and mostly carries on, so one run reports as much as it can. The
  // list is asserted empty in EveryDefinitionIsComplete; the other tests do not look at it, so
  // read that test's result first when several fail.
  std::vector<std::string> problems;  // anything the walk could not read as a definition

  // Null when the file has no entry with this prefix, which the tables use to state that a part
  // does not define a schema.
  const Schema* FindSchema(const std::wstring& prefix) const {
    for (const Schema& s : schemas)
      if (s.prefix == prefix) return &s;
    return nullptr;
  }
  // "prefix:name" of a property, or null.
  const Definition* Property(const std::wstring& qualified) const {
    // "dc:title" splits at index 2 into the prefix "dc" and the name "title". The text is expected
    // to hold a colon: without one, find gives npos, npos + 1 wraps to 0, and the whole text
    // serves as both prefix and name.
    const size_t colon = qualified.find(L':');
    const Schema* s = FindSchema(qualified.substr(0, colon));
    return s ? s->Property(qualified.substr(colon + 1)) : nullptr;
  }
  // A value type by name, in whichever schema entry holds it.
  const ValueType* Type(const std::wstring& name, const Schema** holder = nullptr) const {
    for (const Schema& s : schemas) {
      if (const ValueType* t = s.Type(name)) {
        // Set on a match and otherwise left alone, so a caller should start it at null and test
        // the returned type before using the holder.
        if (holder) *holder = &s;
        return t;
      }
    }
    return nullptr;
  }
};

// SkipComment moves the local pointer past comment nodes, and the caller's own pointer is not
// touched. Callers pass the first child of elements that may be empty and count on null coming
// back when nothing is left.
CQueltXmlNode* FirstNonComment(CQueltXmlNode* node) {
  SkipComment(node);
  return node;
}
// The node must not be null, as its m_pNext is read at once; the loops below ensure this by
// testing the node before they step.
CQueltXmlNode* NextNonComment(CQueltXmlNode* node) { return FirstNonComment(node->m_pNext); }

// True when the item carries rdf:parseType="Resource" (its parts are its
// own children).
bool HasParseTypeResource(const CQueltXmlNode* li) {
  // The first rdf:parseType found decides. Another value, such as "Literal", gives false just as a
  // missing attribute does.
  for (const CQueltXmlAttribute* a = li->m_pFirstAttr; a; a = a->m_pNext)
    if (a->m_name == L"rdf:parseType") return a->m_value == L"Resource";
  return false;
}

// The element whose attributes and children make up a definition item: the
// rdf:li itself with rdf:parseType="Resource", else its rdf:Description.
CQueltXmlNode* ResourceNode(CQueltXmlNode* li, std::vector<std::string>& problems) {
  // A wrong element name is recorded but does not stop the reading, so faults inside the item are
  // reported in the same run.
  if (li->m_name != L"rdf:li") problems.push_back("item is " + Narrow(li->m_name) + ", not rdf:li");
  if (HasParseTypeResource(li)) return li;
  // Only the first child that is not a comment is considered, so an rdf:Description standing after
  // another element does not count.
  CQueltXmlNode* desc = FirstNonComment(li->m_pFirstChild);
  if (desc && desc->m_name == L"rdf:Description") return desc;
  problems.push_back("rdf:li without rdf:parseType=\"Resource\" or rdf:Description");
  // Falling back to the item keeps the result non-null, so ReadRules and ReadParts can use it
  // unchecked. Children that are no known part are then reported as well.
  return li;
}

// Rule attributes of a resource node; any attribute other than rdf:parseType
// and pdfaValidate:* is reported.
Rules ReadRules(CQueltXmlNode* node, std::vector<std::string>& problems) {
  // Works on the node ResourceNode chose, so in the rdf:Description form the rules are expected on
  // the description and not on the rdf:li.
  Rules rules;
  for (CQueltXmlAttribute* a = node->m_pFirstAttr; a; a = a->m_pNext) {
    if (a->m_name == L"rdf:parseType") continue;
    const std::wstring prefix = L"pdfaValidate:";
    // The comparison covers the first 13 characters, the length of the prefix. A shorter attribute
    // name compares as unequal rather than causing an error, so no length test is needed first.
    if (a->m_name.compare(0, prefix.size(), prefix) != 0) {
      problems.push_back("unexpected attribute " + Narrow(a->m_name));
      continue;
    }
    // emplace keeps the value already stored and returns false in second, so with a repeated rule
    // the first value stays in the model and the repetition is reported.
    if (!rules.emplace(a->m_name.substr(prefix.size()), a->m_value).second)
      problems.push_back("rule given twice: " + Narrow(a->m_name));
  }
  return rules;
}

// The text of a part element: its only child, a text node.
std::wstring PartText(CQueltXmlNode* part, std::vector<std::string>& problems) {
  CQueltXmlNode* child = part->m_pFirstChild;
  // Comments are not skipped here: a comment beside the text is a second child and makes the part
  // a problem. An empty element has no child at all and is reported the same way, with an empty
  // string as its value.
  if (!child || child->m_type != eTextNode || child->m_pNext) {
    problems.push_back(Narrow(part->m_name) + " is not a single text");
    return std::wstring();
  }
  return child->m_value;
}

// The rdf:li items of a part that holds one rdf:Seq, the Seq being its very
// first child (the field container is taken without skipping comments).
std::vector<CQueltXmlNode*> SeqItems(CQueltXmlNode* part, std::vector<std::string>& problems) {
  // The pointers collected belong to the document, so they must be used while it lives. All
  // callers read them into the model at once.
  std::vector<CQueltXmlNode*> items;
  CQueltXmlNode* seq = part->m_pFirstChild;
  // A second node after the rdf:Seq fails the test too, even if it is a comment. An rdf:Seq
  // without items is accepted here and gives an empty list; for the fields of a value type the
  // completeness test rejects that later.
  if (!seq || seq->m_name != L"rdf:Seq" || seq->m_pNext) {
    problems.push_back(Narrow(part->m_name) + " does not hold exactly one rdf:Seq");
    return items;
  }
  for (CQueltXmlNode* li = FirstNonComment(seq->m_pFirstChild); li; li = NextNonComment(li)) items.push_back(li);
  return items;
}

// The parts of a definition item: each child element is either a text part
// (stored in `texts`) or a list part (its rdf:Seq items handed to `lists`).
// Any other element is reported.
using ListReader = std::function<void(CQueltXmlNode*)>;
// The shared reader for schemas, value types, properties and fields: the caller passes which
// element names to expect and where their content goes. Parts may come in any order, as they are
// looked up by name.
void ReadParts(CQueltXmlNode* res, const std::map<std::wstring, std::wstring*>& texts,
               const std::map<std::wstring, ListReader>& lists, std::vector<std::string>& problems) {
  for (CQueltXmlNode* p = FirstNonComment(res->m_pFirstChild); p; p = NextNonComment(p)) {
    if (const auto t = texts.find(p->m_name); t != texts.end()) {
      *t->second = PartText(p, problems);
    } else if (const auto l = lists.find(p->m_name); l != lists.end()) {
      // Items reach the reader in document order, which is what keeps the model's vectors in the
      // order of the file.
      for (CQueltXmlNode* item : SeqItems(p, problems)) l->second(item);
    } else {
      // This is how a misspelt part shows up: "pdfaField:nmae" would be reported here, and the
      // field's name would stay empty and fail its own check.
      problems.push_back("unexpected part " + Narrow(p->m_name));
    }
  }
}

// A property (kind "pdfaProperty") or field (kind "pdfaField") definition.
Definition ReadDefinition(CQueltXmlNode* li, const std::wstring& kind, std::vector<std::string>& problems) {
  // The map built below holds the addresses of this object's strings. That is sound because
  // ReadParts has finished with them before the definition is returned.
  Definition d;
  CQueltXmlNode* res = ResourceNode(li, problems);
  d.rules = ReadRules(res, problems);
  // The kind is the namespace prefix of the parts, so "pdfaField" makes the reader look for
  // pdfaField:name, pdfaField:valueType and pdfaField:description.
  std::map<std::wstring, std::wstring*> texts = {
      {kind + L":name", &d.name}, {kind + L":valueType", &d.valueType}, {kind + L":description", &d.description}};
  // A field has no category. Leaving the name out of the map means a pdfaField:category element
  // ends up among the problems as an unexpected part.
  if (kind == L"pdfaProperty") texts.emplace(L"pdfaProperty:category", &d.category);
  ReadParts(res, texts, {}, problems);
  return d;
}

// Differs from ReadDefinition in having a list part: every item under pdfaType:field goes through
// ReadDefinition with the field kind, so the rules and text checks are the same for fields and
// properties.
ValueType ReadValueType(CQueltXmlNode* li, std::vector<std::string>& problems) {
  ValueType t;
  CQueltXmlNode* res = ResourceNode(li, problems);
  t.rules = ReadRules(res, problems);
  ReadParts(res,
            {{L"pdfaType:type", &t.type},
             {L"pdfaType:namespaceURI", &t.namespaceURI},
             {L"pdfaType:prefix", &t.prefix},
             {L"pdfaType:description", &t.description}},
            {{L"pdfaType:field",
              [&](CQueltXmlNode* f) { t.fields.push_back(ReadDefinition(f, L"pdfaField", problems)); }}},
            problems);
  return t;
}

// The top of the nested reading: its list parts call ReadDefinition and ReadValueType, and the
// latter reads the fields. All of them share one problems list.
Schema ReadSchema(CQueltXmlNode* li, std::vector<std::string>& problems) {
  Schema s;
  CQueltXmlNode* res = ResourceNode(li, problems);
  // ResourceNode returns a different node only when it went down into an rdf:Description.
  // Properties, fields and value types may use that form, but a schema entry may not.
  if (res != li) problems.push_back("schema entry not in the rdf:parseType=\"Resource\" form");
  s.rules = ReadRules(res, problems);
  // The two list readers capture the local schema by reference. They run within this call alone,
  // so the reference cannot outlive the object.
  ReadParts(res,
            {{L"pdfaSchema:schema", &s.schema},
             {L"pdfaSchema:namespaceURI", &s.namespaceURI},
             {L"pdfaSchema:prefix", &s.prefix}},
            {{L"pdfaSchema:property",
              [&](CQueltXmlNode* d) { s.properties.push_back(ReadDefinition(d, L"pdfaProperty", problems)); }},
             {L"pdfaSchema:valueType", [&](CQueltXmlNode* t) { s.valueTypes.push_back(ReadValueType(t, problems)); }}},
            problems);
  return s;
}

// Walks the schema block: x:xmpmeta / rdf:RDF / the one rdf:Description /
// its one pdfaExtension:schemas / its only child rdf:Bag / the schema items.
FileModel ReadModel(CQueltXmlDocument& doc) {
  FileModel m;
  CQueltXmlNode* root = doc.GetRoot();
  // Each step passes null on when the one before found nothing, so the single test of desc below
  // also covers an empty document and an empty rdf:RDF.
  CQueltXmlNode* rdf = root ? FirstNonComment(root->m_pFirstChild) : nullptr;
  CQueltXmlNode* desc = rdf ? FirstNonComment(rdf->m_pFirstChild) : nullptr;
  if (!desc || desc->m_name != L"rdf:Description") {
    m.problems.push_back("no rdf:Description under rdf:RDF");
    return m;
  }
  // Unlike the missing container further down, this does not end the walk: the first description
  // is still read.
  if (NextNonComment(desc)) m.problems.push_back("more than one node under rdf:RDF");
  CQueltXmlNode* container = FirstNonComment(desc->m_pFirstChild);
  if (!container || container->m_name != L"pdfaExtension:schemas" || NextNonComment(container)) {
    m.problems.push_back("the description does not hold exactly one pdfaExtension:schemas");
    return m;
  }
  CQueltXmlNode* bag = FirstNonComment(container->m_pFirstChild);
  // Comments before the rdf:Bag are skipped, but any node after it is refused, a comment included,
  // because m_pNext is tested directly.
  if (!bag || bag->m_name != L"rdf:Bag" || bag->m_pNext) {
    m.problems.push_back("pdfaExtension:schemas does not hold exactly one rdf:Bag");
    return m;
  }
  // Items are read even if earlier ones had problems, so the problems of all schema entries are
  // gathered in one list.
  for (CQueltXmlNode* li = FirstNonComment(bag->m_pFirstChild); li; li = NextNonComment(li))
    m.schemas.push_back(ReadSchema(li, m.problems));
  return m;
}

// --- Loading -----------------------------------------------------------------------------

std::string ResourcesDir() {
  // The environment variable wins over the directory fixed at build time. Set but empty counts as
  // not set; the pointer is tested before it is read, as getenv returns null for an unknown name.
  const char* env = std::getenv("PDFXMP_RESOURCES");
  return env && *env ? env : PDFXMP_RESOURCES_DIR;
}

// Part 2 gives the resources directory followed by "/PDFA_XMP_2.xml".
std::string FilePath(int part) { return ResourcesDir() + "/PDFA_XMP_" + std::to_string(part) + ".xml"; }

// Anything other than 1 or 2 maps to PDF/A-3b, so a further part number needs its own case here.
eFileValidationMode ModeOf(int part) { return part == 1 ? ePDFA1b : part == 2 ? ePDFA2b : ePDFA3b; }

// One loaded and walked file per part, shared by the tests.
struct LoadedFile {
  // The tree is kept after the walk because some tests need what the model leaves out, such as the
  // attributes of the rdf:Description and the document to copy and serialise.
  std::unique_ptr<CQueltXmlDocument> doc;
  FileModel model;
};
// Loads a part on first use, so any test can run alone or in any order. The returned reference
// stays good while other parts are loaded, because std::map does not move its elements on
// insertion; one test holds parts 2 and 3 at the same time.
const LoadedFile& File(int part) {
  static std::map<int, LoadedFile> files;
  auto it = files.find(part);
  if (it == files.end()) {
    LoadedFile f;
    f.doc = std::make_unique<CQueltXmlDocument>(Widen(FilePath(part)));
    // With no root the model stays empty and its problems list too, so an empty list alone does
    // not prove that the file was read. The entry is stored all the same, and loading is not tried
    // again.
    if (f.doc->GetRoot()) f.model = ReadModel(*f.doc);
    it = files.emplace(part, std::move(f)).first;
  }
  return it->second;
}

// The tables below hold one column per part and are indexed with part - 1, so these numbers must
// stay within 1 to 3 unless the tables grow with them.
const int kParts[] = {1, 2, 3};

// Every property and field of a file, with its qualified name for messages.
struct NamedDefinition {
  // A property reads "dc:title"; a field has its type in front, as in
  // "ResourceEvent/stEvt:action". The type is needed because several types under one prefix share
  // field names: OECF/SFR, CFAPattern and DeviceSettings all have a Columns field under exif.
  std::string where;
  // Both pointers lead into the FileModel that was passed in, so the list must not outlive it. The
  // models held by File last until the program ends.
  const Definition* def;
  const Schema* schema;
};
// For each schema the properties come first and then the fields, type by type, all in file order.
// The comparison of parts 2 and 3 pairs entries by position and depends on this order.
std::vector<NamedDefinition> AllDefinitions(const FileModel& m) {
  std::vector<NamedDefinition> all;
  for (const Schema& s : m.schemas) {
    for (const Definition& d : s.properties) all.push_back({Narrow(s.prefix + L":" + d.name), &d, &s});
    for (const ValueType& t : s.valueTypes)
      for (const Definition& f : t.fields)
        all.push_back({Narrow(t.type + L"/" + t.prefix + L":" + f.name), &f, &s});
  }
  return all;
}

// The base type names the value checks know.
const std::set<std::wstring> kBaseTypes = {L"Text",     L"Boolean",        L"Date",         L"Integer",
                                           L"Real",     L"ProperName",     L"AgentName",    L"RenditionClass",
                                           L"URI",      L"URL",            L"XPath",        L"Locale",
                                           L"MIMEType", L"Rational",       L"GPSCoordinate"};

// --- Loading and outer structure --------------------------------------------------------

TEST(PredefinedFiles, LoadAsXmlAndPassTheStructureCheckWithoutFinding) {
  // The trace line adds the part to every failure message inside the loop, since the same
  // assertions run for three files.
  for (int part : kParts) {
    SCOPED_TRACE("PDF/A-" + std::to_string(part));
    const LoadedFile& f = File(part);
    // A failed ASSERT leaves the whole test, so the parts after it are not checked in that run. It
    // is used where going on would follow a null pointer; EXPECT is used elsewhere.
    ASSERT_NE(f.doc->GetRoot(), nullptr) << FilePath(part);
    EXPECT_EQ(f.doc->GetRoot()->m_name, L"x:xmpmeta");

    // The check runs on a copy: it may repair, and the shared copy stays as loaded.
    CQueltXmlDocument copy(*f.doc);
    // Built anew for each part with that part's validation mode, so the findings compared below
    // belong to this file alone.
    SchemaHost host(ModeOf(part));
    host.Serve(false);
    CQueltXmlNode* first = XMPSchemas().CheckXMPHighLevel(&copy);
    EXPECT_EQ(host.helper.findings, Findings{});
    // The name is read through this pointer on the next line, so a null result has to end the test
    // here.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_name, L"rdf:Description");
    // An empty findings list would not show a change made without a report. Comparing the
    // serialised copy with the untouched original shows that nothing in the tree was altered.
    EXPECT_EQ(pdfxmp_test::Serialize(copy), pdfxmp_test::Serialize(*f.doc));
  }
}

TEST(PredefinedFiles, SchemaBlockCarrierDeclaresTheContainerNamespaces) {
  // An ordered list of pairs: an extra namespace, a missing one or a different order fails the
  // comparison. rdf:about must be there, with an empty value.
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"rdf:about", L""},
      {L"xmlns:pdfaExtension", L"http://www.aiim.org/pdfa/ns/extension/"},
      {L"xmlns:pdfaSchema", L"http://www.aiim.org/pdfa/ns/schema#"},
      {L"xmlns:pdfaProperty", L"http://www.aiim.org/pdfa/ns/property#"},
      {L"xmlns:pdfaType", L"http://www.aiim.org/pdfa/ns/type#"},
      {L"xmlns:pdfaField", L"http://www.aiim.org/pdfa/ns/field#"},
  };
  for (int part : kParts) {
    SCOPED_TRACE("PDF/A-" + std::to_string(part));
    const LoadedFile& f = File(part);
    ASSERT_NE(f.doc->GetRoot(), nullptr);
    // Steps down the tree by hand, because ReadModel passes through the rdf:Description without
    // keeping its attributes.
    CQueltXmlNode* rdf = FirstNonComment(f.doc->GetRoot()->m_pFirstChild);
    ASSERT_NE(rdf, nullptr);
    CQueltXmlNode* desc = FirstNonComment(rdf->m_pFirstChild);
    ASSERT_NE(desc, nullptr);
    // These attributes are what embedding copies into a packet: only the
    // description's identity and the namespaces of the container schemas.
    std::vector<std::pair<std::wstring, std::wstring>> attrs;
    for (CQueltXmlAttribute* a = desc->m_pFirstAttr; a; a = a->m_pNext) attrs.emplace_back(a->m_name, a->m_value);
    EXPECT_EQ(attrs, expected);
  }
}

// --- Completeness of every definition ----------------------------------------------------

TEST(PredefinedFiles, EveryDefinitionIsComplete) {
  // Looks at each definition by itself: all parts there, nothing stated twice, and each value type
  // in the right schema entry. The meaning of value types and rules is left to the tests that
  // follow.
  for (int part : kParts) {
    SCOPED_TRACE("PDF/A-" + std::to_string(part));
    const FileModel& m = File(part).model;
    // Compared with an empty list rather than tested for emptiness, so that a failure prints the
    // problems themselves.
    EXPECT_EQ(m.problems, std::vector<std::string>{});
    // Catches a file that did not load or whose bag is empty; otherwise the loop below would have
    // nothing to check and the test would pass.
    ASSERT_FALSE(m.schemas.empty());

    // These sets span the whole file, so uniqueness holds across schema entries. FindSchema relies
    // on this for prefixes and Type for type names, as both return the first match.
    std::set<std::wstring> prefixes, namespaces, typeNames;
    for (const Schema& s : m.schemas) {
      SCOPED_TRACE("schema " + Narrow(s.prefix));
      EXPECT_FALSE(s.prefix.empty());
      EXPECT_FALSE(s.schema.empty());
      // Must end the test on failure, because back() on an empty string is undefined.
      ASSERT_FALSE(s.namespaceURI.empty());
      const wchar_t last = s.namespaceURI.back();
      EXPECT_TRUE(last == L'/' || last == L'#') << Narrow(s.namespaceURI);
      EXPECT_TRUE(prefixes.insert(s.prefix).second) << "prefix defined twice";
      EXPECT_TRUE(namespaces.insert(s.namespaceURI).second) << "namespace defined twice";
      EXPECT_FALSE(s.properties.empty() && s.valueTypes.empty()) << "schema entry defines nothing";

      // Started afresh for each schema, since the prefix keeps equal local names in different
      // schemas apart.
      std::set<std::wstring> names;
      for (const Definition& d : s.properties) {
        SCOPED_TRACE("property " + Narrow(d.name));
        EXPECT_FALSE(d.name.empty());
        EXPECT_FALSE(d.valueType.empty());
        // Compared exactly, so "External" with a capital or a missing category fails.
        EXPECT_TRUE(d.category == L"internal" || d.category == L"external") << Narrow(d.category);
        EXPECT_FALSE(d.description.empty());
        EXPECT_TRUE(names.insert(d.name).second) << "property defined twice";
      }
      for (const ValueType& t : s.valueTypes) {
        SCOPED_TRACE("value type " + Narrow(t.type));
        EXPECT_FALSE(t.type.empty());
        EXPECT_FALSE(t.description.empty());
        // A declaration such as "seq ResourceEvent" names the type without a prefix, so a type
        // name has to be unique in the whole file and not just within its schema entry.
        EXPECT_TRUE(typeNames.insert(t.type).second) << "value type defined twice";
        // A value type stands in the schema entry of its own field prefix,
        // where the field checks look it up.
        EXPECT_EQ(t.prefix, s.prefix);
        EXPECT_EQ(t.namespaceURI, s.namespaceURI);
        EXPECT_FALSE(t.fields.empty());
        // Unique within one type only; types of the same schema entry may well use the same field
        // names.
        std::set<std::wstring> fieldNames;
        for (const Definition& fd : t.fields) {
          SCOPED_TRACE("field " + Narrow(fd.name));
          EXPECT_FALSE(fd.name.empty());
          EXPECT_FALSE(fd.valueType.empty());
          EXPECT_FALSE(fd.description.empty());  // an empty field description counts as missing
          EXPECT_TRUE(fd.category.empty());
          EXPECT_TRUE(fieldNames.insert(fd.name).second) << "field defined twice";
        }
      }
    }
  }
}

// What the strict type reader makes of a value-type text.
struct StrictReading {
  // Stays false until the parser has accepted the text. Base and array carry meaning only when
  // this is true.
  bool ok = false;
  std::wstring base;  // the base type values are checked against
  CXMPSchemas::EArrayType array = CXMPSchemas::eSimple;
};
// Wraps the library's parser, which answers through five output arguments. The kind of choice and
// the two flags for language alternatives and structures are dropped, as no test here needs them.
StrictReading ReadStrictly(const std::wstring& valueType) {
  StrictReading r;
  CXMPSchemas::EChoiceType choice = CXMPSchemas::eNoChoice;
  bool langAlt = false, structure = false;
  r.ok = XMPSchemas().ParsePropertyType(valueType, r.base, r.array, choice, langAlt, structure);
  return r;
}
// Does not pass on whether the text could be read. Its use in CheckRules rests on the grammar
// test, which asserts that for every definition of the files.
std::wstring BaseOf(const std::wstring& valueType) { return ReadStrictly(valueType).base; }
// The container element a declaration asks for: rdf:Bag, rdf:Seq, rdf:Alt
// (a language alternative included), or empty for a simple value.
std::wstring ContainerOf(const std::wstring& valueType) {
  // A simple value is sorted out first, so GetArrayName is asked for real array kinds alone.
  const CXMPSchemas::EArrayType array = ReadStrictly(valueType).array;
  return array == CXMPSchemas::eSimple ? std::wstring() : GetArrayName(array);
}

// --- Value types -------------------------------------------------------------------------

TEST(PredefinedFiles, EveryValueTypeIsReadByTheGrammarAndNamesAKnownType) {
  // Puts each declared value type through both readers, the lenient one that may repair the text
  // and the strict one, and requires that they agree.
  for (int part : kParts) {
    SCOPED_TRACE("PDF/A-" + std::to_string(part));
    const FileModel& m = File(part).model;
    // Begins as a copy of the base types and gains the types this file defines, so the set differs
    // by part: Font is known in parts 2 and 3 but not in part 1, where "bag Font" would fail.
    std::set<std::wstring> known = kBaseTypes;
    for (const Schema& s : m.schemas)
      for (const ValueType& t : s.valueTypes) known.insert(t.type);

    // Collected over properties and fields together, so a type that only a field refers to, such
    // as Field inside ValueType, counts as used.
    std::set<std::wstring> usedBases;
    for (const NamedDefinition& nd : AllDefinitions(m)) {
      SCOPED_TRACE(nd.where + " = " + Narrow(nd.def->valueType));
      // Already in the form the lenient reader would repair it to.
      std::wstring text = nd.def->valueType, lenientBase;
      // Starts false so that true can only come from the reader. The text passed in is a copy,
      // which is compared with the declaration afterwards.
      bool changed = false;
      ASSERT_TRUE(CheckSchemaValueType(text, lenientBase, changed));
      EXPECT_FALSE(changed);
      EXPECT_EQ(text, nd.def->valueType);
      // Read by the strict reader, to a base that is a base type or one of
      // the file's own value types.
      const StrictReading reading = ReadStrictly(nd.def->valueType);
      // Without this stop, the base compared below would come from a failed reading and mean
      // nothing.
      ASSERT_TRUE(reading.ok);
      const std::wstring& base = reading.base;
      EXPECT_EQ(base, lenientBase);
      EXPECT_EQ(known.count(base), 1u) << "unknown type " << Narrow(base);
      // The final comparison works both ways: a base outside the known set fails, and so does a
      // known type that nothing refers to. Adding a value type to a file therefore calls for a
      // property or field that uses it.
      usedBases.insert(base);
    }
    // Every base type and every value type is used, so that the file's own
    // type references make all of them known to packets' extension schemas.
    EXPECT_EQ(usedBases, known);
  }
}

// --- Rules -------------------------------------------------------------------------------

// The values of an alternatives constraint "^a|b$"; nullopt for any other form.
std::optional<std::vector<std::wstring>> Alternatives(const std::wstring& constraint) {
  // The length test comes first because front() and back() need a non-empty string. "^$" passes
  // and gives one empty value, which CheckRules then rejects.
  if (constraint.size() < 2 || constraint.front() != L'^' || constraint.back() != L'$') return std::nullopt;
  std::vector<std::wstring> values;
  std::wstring piece;
  // For "^2|3$" the length is 5, so three characters from index 1 are taken, "2|3", and the loop
  // yields "2" and "3".
  for (wchar_t c : constraint.substr(1, constraint.size() - 2)) {
    // Every bar separates two values; there is no way to write a bar as part of a value.
    if (c == L'|') {
      values.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  // The last value has no bar after it and is added here. For a single value such as "^1$" this is
  // the only addition.
  values.push_back(piece);
  return values;
}

// Checks the rules of one definition; `qualifiedNames` are the properties
// of the file, which a "subst" rule must name.
void CheckRules(const Rules& rules, int part, const std::set<std::wstring>& qualifiedNames,
                const Definition* def) {
  static const std::set<std::wstring> kRuleNames = {L"predefined", L"status", L"default", L"constraint", L"subst",
                                                    L"count",      L"object", L"clause",  L"standard"};
  static const std::set<std::wstring> kStatuses = {L"required", L"recommended", L"prohibited", L"deprecated"};
  // Walks the rules given and checks each by itself. What must be present, and which rules go
  // together, is checked after the loop.
  for (const auto& [name, value] : rules) {
    SCOPED_TRACE("rule " + Narrow(name) + "=" + Narrow(value));
    // A new rule name in the files must be added to the list above, or every definition that uses
    // it fails here.
    EXPECT_EQ(kRuleNames.count(name), 1u) << "unknown rule";
    EXPECT_FALSE(value.empty());
    if (name == L"predefined") {
      EXPECT_TRUE(value == L"True" || value == L"False");
    } else if (name == L"status") {
      EXPECT_EQ(kStatuses.count(value), 1u);
    } else if (name == L"subst") {
      // The replacement is written with its prefix, as in "dc:title", and looked up in the set the
      // caller built from all schemas of the same file.
      EXPECT_EQ(qualifiedNames.count(value), 1u) << "replacement not defined";
    } else if (name == L"count") {
      // npos means that no character other than a digit was found. An empty value would pass this
      // line, but the check for emptiness above has already reported it.
      EXPECT_EQ(value.find_first_not_of(L"0123456789"), std::wstring::npos);
    }
  }
  EXPECT_EQ(rules.count(L"clause"), 1u);
  // Ends this function but not the calling test, so the next definition is still checked. It has
  // to stop here because at() on the next line throws when the rule is missing.
  ASSERT_EQ(rules.count(L"standard"), 1u);
  // Ties the file to its part: every entry of PDFA_XMP_2.xml must cite "ISO 19005-2".
  EXPECT_EQ(rules.at(L"standard"), L"ISO 19005-" + std::to_wstring(part));
  const bool replaced = rules.count(L"status") &&
                        (rules.at(L"status") == L"prohibited" || rules.at(L"status") == L"deprecated");
  // Reads as an implication: if subst is given, the status must be one of the two. A definition
  // without subst passes whatever its status.
  EXPECT_TRUE(!rules.count(L"subst") || replaced) << "subst without a prohibited or deprecated status";
  // A null definition marks a schema or value-type entry. With clause and standard counted above,
  // a size of 2 means that there is nothing else.
  if (!def) {
    // Schema and value-type entries carry only the citation.
    EXPECT_EQ(rules.size(), 2u);
    return;
  }

  // Constraints are lists of values of the declared base type, and a
  // default is a value that passes both.
  const std::wstring base = BaseOf(def->valueType);
  if (rules.count(L"constraint")) {
    // A copy, as are the values tried below: the rules are const, and anything the check functions
    // might alter must not reach the shared model.
    std::wstring constraint = rules.at(L"constraint");
    const auto values = Alternatives(constraint);
    // Must stop on failure, since the optional is dereferenced in the loop that follows.
    ASSERT_TRUE(values.has_value()) << "not a list of values";
    std::set<std::wstring> distinct;
    for (std::wstring v : *values) {
      SCOPED_TRACE("value " + Narrow(v));
      EXPECT_FALSE(v.empty());
      EXPECT_TRUE(distinct.insert(v).second) << "value listed twice";
      std::wstring b = base;
      // Starts true, the opposite of what is expected, so the check passes only if the call really
      // sets the flag to false.
      bool changed = true;
      EXPECT_TRUE(XMPSchemas().IsMatchToBaseType(v, b, changed));
      EXPECT_FALSE(changed);
      bool c = true;
      // Each listed value has to pass the very constraint it was taken from. This shows that the
      // library's matcher reads the form as a list of alternatives in the same way as the
      // splitting above.
      EXPECT_TRUE(XMPSchemas().IsMatchToConstraint(v, constraint, nullptr, c));
    }
  }
  if (rules.count(L"default")) {
    // In part 1, pdfaid:part has the default "1" and the constraint "^1$", so "1" must pass as the
    // base type and then as a listed value.
    std::wstring v = rules.at(L"default"), b = base;
    bool changed = true;
    EXPECT_TRUE(XMPSchemas().IsMatchToBaseType(v, b, changed));
    EXPECT_FALSE(changed);
    if (rules.count(L"constraint")) {
      std::wstring constraint = rules.at(L"constraint");
      bool c = true;
      EXPECT_TRUE(XMPSchemas().IsMatchToConstraint(v, constraint, nullptr, c));
    }
    // Only a required or recommended definition is ever added with its default.
    ASSERT_EQ(rules.count(L"status"), 1u);
    EXPECT_TRUE(rules.at(L"status") == L"required" || rules.at(L"status") == L"recommended");
  }
}

TEST(PredefinedFiles, EveryRuleIsKnownAndEveryDefinitionCitesItsClause) {
  for (int part : kParts) {
    SCOPED_TRACE("PDF/A-" + std::to_string(part));
    const FileModel& m = File(part).model;
    // Filled from all schemas before any rule is checked, because a subst rule may name a property
    // of a schema that comes later in the file.
    std::set<std::wstring> qualified;
    for (const Schema& s : m.schemas)
      for (const Definition& d : s.properties) qualified.insert(s.prefix + L":" + d.name);

    for (const NamedDefinition& nd : AllDefinitions(m)) {
      SCOPED_TRACE(nd.where);
      CheckRules(nd.def->rules, part, qualified, nd.def);
    }
    // AllDefinitions covers properties and fields but not the entries that hold them, so schemas
    // and value types are gone through separately, with a null definition.
    for (const Schema& s : m.schemas) {
      SCOPED_TRACE("schema " + Narrow(s.prefix));
      CheckRules(s.rules, part, qualified, nullptr);
      for (const ValueType& t : s.valueTypes) {
        SCOPED_TRACE("value type " + Narrow(t.type));
        CheckRules(t.rules, part, qualified, nullptr);
      }
    }
  }
}

TEST(PredefinedFiles, ClausesCitedPerSchemaGroup) {
  // The identification schema, the extension-schema container and the other
  // predefined schemas each cite their own clause of the part.
  struct Row {
    // One row checks one prefix in one part. The table is a sample of the schema groups, not a
    // full list.
    int part;
    const wchar_t* prefix;
    const wchar_t* clause;
  } rows[] = {
      {1, L"pdfaid", L"6.7.11"},        {2, L"pdfaid", L"6.6.4"},         {3, L"pdfaid", L"6.6.4"},
      {1, L"pdfaExtension", L"6.7.8"},  {2, L"pdfaExtension", L"6.6.2.3.3"}, {3, L"pdfaField", L"6.6.2.3.3"},
      {1, L"pdfaType", L"6.7.8"},       {1, L"dc", L"6.7.9"},             {2, L"dc", L"6.6.2.3.1"},
      {3, L"exif", L"6.6.2.3.1"},       {1, L"stEvt", L"6.7.9"},          {2, L"xmpDM", L"6.6.2.3.1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("PDF/A-" + std::to_string(r.part) + " " + Narrow(r.prefix));
    const Schema* s = File(r.part).model.FindSchema(r.prefix);
    ASSERT_NE(s, nullptr);
    // Gathers the entry's own rules and those of its properties, value types and fields, as all of
    // them must cite the same clause.
    std::vector<const Rules*> all = {&s->rules};
    for (const Definition& d : s->properties) all.push_back(&d.rules);
    for (const ValueType& t : s->valueTypes) {
      all.push_back(&t.rules);
      for (const Definition& f : t.fields) all.push_back(&f.rules);
    }
    // A missing clause is taken as an empty text, so it fails with a readable message instead of
    // throwing.
    for (const Rules* rules : all) EXPECT_EQ(rules->count(L"clause") ? rules->at(L"clause") : L"", r.clause);
  }
}

// --- The facts of each part ----------------------------------------------------------------

TEST(PredefinedFiles, PropertiesAndTheirTypesPerPart) {
  // valueType null: the part does not define the property at all.
  struct Row {
    // Written with its prefix, as Property expects it. A row whose three types are null states
    // that the property must not be defined in any part.
    const wchar_t* property;
    const wchar_t* valueType[3];  // PDF/A-1, -2, -3
  } rows[] = {
      {L"xmp:Label", {nullptr, L"Text", L"Text"}},
      {L"xmp:Rating", {nullptr, L"Real", L"Real"}},
      {L"xmpTPg:Fonts", {nullptr, L"bag Font", L"bag Font"}},
      {L"xmpTPg:Colorants", {nullptr, L"seq Colorant", L"seq Colorant"}},
      {L"xmpTPg:PlateNames", {nullptr, L"seq Text", L"seq Text"}},
      {L"pdfaid:corr", {nullptr, L"open Choice of Text", L"open Choice of Text"}},
      {L"pdfaid:part", {L"open Choice of Integer", L"open Choice of Integer", L"open Choice of Integer"}},
      {L"pdfaid:conformance", {L"open Choice of Text", L"open Choice of Text", L"open Choice of Text"}},
      {L"pdfaid:amd", {L"open Choice of Text", L"open Choice of Text", L"open Choice of Text"}},
      {L"pdfaid:rev", {nullptr, nullptr, nullptr}},
      {L"pdf:Trapped", {nullptr, nullptr, nullptr}},
      {L"photoshop:History", {nullptr, nullptr, nullptr}},
      {L"photoshop:ColorMode", {nullptr, nullptr, nullptr}},
      {L"photoshop:ICCProfile", {nullptr, nullptr, nullptr}},
      {L"xmp:Author", {nullptr, nullptr, nullptr}},
      {L"xmpMM:OriginalDocumentID", {nullptr, nullptr, nullptr}},
      {L"xmpMM:Ingredients", {nullptr, nullptr, nullptr}},
      {L"photoshop:SupplementalCategories", {L"Text", L"bag Text", L"bag Text"}},
      {L"exif:GPSMeasureMode", {L"closed Choice of Integer", L"Text", L"Text"}},
      {L"exif:GPSLatitude", {L"GPSCoordinate", L"GPSCoordinate", L"GPSCoordinate"}},
      {L"exif:GPSLongitude", {L"GPSCoordinate", L"GPSCoordinate", L"GPSCoordinate"}},
      {L"exif:GPSDestLatitude", {L"GPSCoordinate", L"GPSCoordinate", L"GPSCoordinate"}},
      {L"exif:GPSDestLongitude", {L"GPSCoordinate", L"GPSCoordinate", L"GPSCoordinate"}},
      {L"exif:MakerNote", {L"Text", nullptr, nullptr}},
      {L"xmpMM:InstanceID", {L"URI", L"URI", L"URI"}},
      {L"xmpMM:DocumentID", {L"URI", L"URI", L"URI"}},
      {L"xmpMM:LastURL", {L"URL", L"URL", L"URL"}},
      {L"xmpMM:RenditionOf", {L"ResourceRef", L"ResourceRef", L"ResourceRef"}},
      {L"xmpMM:SaveID", {L"Integer", L"Integer", L"Integer"}},
      {L"xmpMM:History", {L"seq ResourceEvent", L"seq ResourceEvent", L"seq ResourceEvent"}},
      {L"xmp:Thumbnails", {L"alt Thumbnail", L"alt Thumbnail", L"alt Thumbnail"}},
      {L"exif:OECF", {L"OECF/SFR", L"OECF/SFR", L"OECF/SFR"}},
      {L"dc:format", {L"MIMEType", L"MIMEType", L"MIMEType"}},
      {L"dc:title", {L"Lang Alt", L"Lang Alt", L"Lang Alt"}},
      {L"xmpidq:Scheme", {L"Text", L"Text", L"Text"}},
      {L"pdfaExtension:schemas", {L"bag Schema", L"bag Schema", L"bag Schema"}},
      {L"xmpDM:videoFrameSize", {nullptr, L"Dimensions", L"Dimensions"}},
      {L"aux:Lens", {nullptr, L"Text", L"Text"}},
      {L"crs:ToneCurve", {nullptr, L"seq Text", L"seq Text"}},
  };
  for (const Row& r : rows) {
    for (int part : kParts) {
      SCOPED_TRACE(Narrow(r.property) + " in PDF/A-" + std::to_string(part));
      const Definition* d = File(part).model.Property(r.property);
      // Part 1 reads column 0 and part 3 column 2.
      const wchar_t* expected = r.valueType[part - 1];
      // Property returns null both when the property is missing and when its whole schema is.
      // aux:Lens in part 1 is the second case, as that part has no aux schema.
      if (!expected) {
        EXPECT_EQ(d, nullptr);
      } else {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->valueType, expected);
      }
    }
  }
}

TEST(PredefinedFiles, SchemasPerPart) {
  // Lists schemas that must be there with exactly this namespace. Others may exist: stEvt is not
  // in this table and is covered by the table of structured types.
  struct Row {
    const wchar_t* prefix;
    const wchar_t* namespaceURI;
    bool inPart1;  // parts 2 and 3 define every schema listed
  } rows[] = {
      {L"pdfaid", L"http://www.aiim.org/pdfa/ns/id/", true},
      {L"pdfaExtension", L"http://www.aiim.org/pdfa/ns/extension/", true},
      {L"pdfaSchema", L"http://www.aiim.org/pdfa/ns/schema#", true},
      {L"pdfaProperty", L"http://www.aiim.org/pdfa/ns/property#", true},
      {L"pdfaType", L"http://www.aiim.org/pdfa/ns/type#", true},
      {L"pdfaField", L"http://www.aiim.org/pdfa/ns/field#", true},
      {L"dc", L"http://purl.org/dc/elements/1.1/", true},
      {L"xmp", L"http://ns.adobe.com/xap/1.0/", true},
      {L"xmpidq", L"http://ns.adobe.com/xmp/Identifier/qual/1.0/", true},
      {L"xmpRights", L"http://ns.adobe.com/xap/1.0/rights/", true},
      {L"xmpMM", L"http://ns.adobe.com/xap/1.0/mm/", true},
      {L"xmpBJ", L"http://ns.adobe.com/xap/1.0/bj/", true},
      {L"xmpTPg", L"http://ns.adobe.com/xap/1.0/t/pg/", true},
      {L"pdf", L"http://ns.adobe.com/pdf/1.3/", true},
      {L"photoshop", L"http://ns.adobe.com/photoshop/1.0/", true},
      {L"tiff", L"http://ns.adobe.com/tiff/1.0/", true},
      {L"exif", L"http://ns.adobe.com/exif/1.0/", true},
      {L"stDim", L"http://ns.adobe.com/xap/1.0/sType/Dimensions#", true},
      {L"stFnt", L"http://ns.adobe.com/xap/1.0/sType/Font#", false},
      {L"xapG", L"http://ns.adobe.com/xap/1.0/g/", false},
      {L"xmpDM", L"http://ns.adobe.com/xmp/1.0/DynamicMedia/", false},
      {L"crs", L"http://ns.adobe.com/camera-raw-settings/1.0/", false},
      {L"aux", L"http://ns.adobe.com/exif/1.0/aux/", false},
  };
  for (const Row& r : rows) {
    for (int part : kParts) {
      SCOPED_TRACE(Narrow(r.prefix) + " in PDF/A-" + std::to_string(part));
      const Schema* s = File(part).model.FindSchema(r.prefix);
      // The flag matters for part 1 alone; in parts 2 and 3 a row such as stFnt is required like
      // the rest.
      if (part == 1 && !r.inPart1) {
        EXPECT_EQ(s, nullptr);
      } else {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->namespaceURI, r.namespaceURI);
      }
    }
  }
}

TEST(PredefinedFiles, StructuredTypesStandUnderTheirFieldPrefix) {
  // The table is both a lower and an upper bound: each type must be found with its fields, and the
  // totals at the end rule out further types.
  struct Row {
    const wchar_t* type;
    const wchar_t* prefix;
    const wchar_t* namespaceURI;
    bool inPart1;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> fields;  // name, value type, in order
  };
  // The rows store pointers into these two strings through c_str(), so the strings must be
  // declared before the table, outlive it and stay unchanged.
  const std::wstring ex = L"http://ns.adobe.com/exif/1.0/", dm = L"http://ns.adobe.com/xmp/1.0/DynamicMedia/";
  const std::vector<Row> rows = {
      {L"Schema", L"pdfaSchema", L"http://www.aiim.org/pdfa/ns/schema#", true,
       {{L"schema", L"Text"}, {L"namespaceURI", L"URI"}, {L"prefix", L"Text"}, {L"property", L"seq Property"},
        {L"valueType", L"seq ValueType"}}},
      {L"Property", L"pdfaProperty", L"http://www.aiim.org/pdfa/ns/property#", true,
       {{L"name", L"Text"}, {L"valueType", L"open Choice of Text"}, {L"category", L"closed Choice of Text"},
        {L"description", L"Text"}}},
      {L"ValueType", L"pdfaType", L"http://www.aiim.org/pdfa/ns/type#", true,
       {{L"type", L"Text"}, {L"namespaceURI", L"URI"}, {L"prefix", L"Text"}, {L"description", L"Text"},
        {L"field", L"seq Field"}}},
      {L"Field", L"pdfaField", L"http://www.aiim.org/pdfa/ns/field#", true,
       {{L"name", L"Text"}, {L"valueType", L"open Choice of Text"}, {L"description", L"Text"}}},
      {L"ResourceEvent", L"stEvt", L"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#", true,
       {{L"action", L"open Choice of Text"}, {L"instanceID", L"URI"}, {L"parameters", L"Text"},
        {L"softwareAgent", L"AgentName"}, {L"when", L"Date"}}},
      {L"ResourceRef", L"stRef", L"http://ns.adobe.com/xap/1.0/sType/ResourceRef#", true,
       {{L"instanceID", L"URI"}, {L"documentID", L"URI"}, {L"versionID", L"Text"},
        {L"renditionClass", L"RenditionClass"}, {L"renditionParams", L"Text"}, {L"manager", L"AgentName"},
        {L"managerVariant", L"Text"}, {L"manageTo", L"URI"}, {L"manageUI", L"URI"}}},
      {L"Version", L"stVer", L"http://ns.adobe.com/xap/1.0/sType/Version#", true,
       {{L"comments", L"Text"}, {L"event", L"ResourceEvent"}, {L"modifyDate", L"Date"},
        {L"modifier", L"ProperName"}, {L"version", L"Text"}}},
      {L"Job", L"stJob", L"http://ns.adobe.com/xap/1.0/sType/Job#", true,
       {{L"name", L"Text"}, {L"id", L"Text"}, {L"url", L"URL"}}},
      {L"Dimensions", L"stDim", L"http://ns.adobe.com/xap/1.0/sType/Dimensions#", true,
       {{L"w", L"Real"}, {L"h", L"Real"}, {L"unit", L"open Choice of Text"}}},
      {L"Thumbnail", L"xapGImg", L"http://ns.adobe.com/xap/1.0/g/img/", true,
       {{L"height", L"Integer"}, {L"width", L"Integer"}, {L"format", L"closed Choice of Text"},
        {L"image", L"Text"}}},
      {L"Font", L"stFnt", L"http://ns.adobe.com/xap/1.0/sType/Font#", false,
       {{L"fontName", L"Text"}, {L"fontFamily", L"Text"}, {L"fontFace", L"Text"},
        {L"fontType", L"open Choice of Text"}, {L"versionString", L"Text"}, {L"composite", L"Boolean"},
        {L"fontFileName", L"Text"}, {L"childFontFiles", L"seq Text"}}},
      {L"Colorant", L"xapG", L"http://ns.adobe.com/xap/1.0/g/", false,
       {{L"swatchName", L"Text"}, {L"mode", L"closed Choice of Text"}, {L"type", L"closed Choice of Text"},
        {L"cyan", L"Real"}, {L"magenta", L"Real"}, {L"yellow", L"Real"}, {L"black", L"Real"},
        {L"red", L"Integer"}, {L"green", L"Integer"}, {L"blue", L"Integer"}, {L"L", L"Real"},
        {L"A", L"Integer"}, {L"B", L"Integer"}}},
      {L"Flash", L"exif", ex.c_str(), true,
       {{L"Fired", L"Boolean"}, {L"Return", L"closed Choice of Integer"}, {L"Mode", L"closed Choice of Integer"},
        {L"Function", L"Boolean"}, {L"RedEyeMode", L"Boolean"}}},
      {L"OECF/SFR", L"exif", ex.c_str(), true,
       {{L"Columns", L"Integer"}, {L"Rows", L"Integer"}, {L"Names", L"seq Text"}, {L"Values", L"seq Rational"}}},
      {L"CFAPattern", L"exif", ex.c_str(), true,
       {{L"Columns", L"Integer"}, {L"Rows", L"Integer"}, {L"Values", L"seq Integer"}}},
      {L"DeviceSettings", L"exif", ex.c_str(), true,
       {{L"Columns", L"Integer"}, {L"Rows", L"Integer"}, {L"Settings", L"seq Text"}}},
      {L"beatSpliceStretch", L"xmpDM", dm.c_str(), false,
       {{L"useFileBeatsMarker", L"Boolean"}, {L"riseInDecibel", L"Real"}, {L"riseInTimeDuration", L"Time"}}},
      {L"Marker", L"xmpDM", dm.c_str(), false,
       {{L"startTime", L"Time"}, {L"duration", L"Time"}, {L"comment", L"Text"}, {L"name", L"Text"},
        {L"location", L"URI"}, {L"target", L"Text"}, {L"type", L"closed Choice of Text"}}},
      {L"Media", L"xmpDM", dm.c_str(), false,
       {{L"path", L"URI"}, {L"track", L"Text"}, {L"startTime", L"Time"}, {L"duration", L"Time"},
        {L"managed", L"Boolean"}, {L"webStatement", L"URI"}}},
      {L"ProjectLink", L"xmpDM", dm.c_str(), false, {{L"type", L"closed Choice of Text"}, {L"path", L"URI"}}},
      {L"resampleStretch", L"xmpDM", dm.c_str(), false, {{L"quality", L"closed Choice of Text"}}},
      {L"Time", L"xmpDM", dm.c_str(), false, {{L"value", L"Integer"}, {L"scale", L"Rational"}}},
      {L"Timecode", L"xmpDM", dm.c_str(), false,
       {{L"timeValue", L"Text"}, {L"timeFormat", L"closed Choice of Text"}}},
      {L"timeScaleStretch", L"xmpDM", dm.c_str(), false,
       {{L"quality", L"closed Choice of Text"}, {L"frameSize", L"Real"}, {L"frameOverlappingPercentage", L"Real"}}},
  };
  for (int part : kParts) {
    const FileModel& m = File(part).model;
    // Counts the rows that apply to this part. As the table stands that gives 14 for part 1 and 24
    // for parts 2 and 3; a new type needs a new row or the total no longer fits.
    size_t expectedTypes = 0;
    for (const Row& r : rows) {
      SCOPED_TRACE(Narrow(r.type) + " in PDF/A-" + std::to_string(part));
      // Remains null when the type is not found. The test of t comes before holder is used, and
      // Type sets the two together.
      const Schema* holder = nullptr;
      const ValueType* t = m.Type(r.type, &holder);
      if (part == 1 && !r.inPart1) {
        EXPECT_EQ(t, nullptr);
        continue;
      }
      ++expectedTypes;
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(holder->prefix, r.prefix);
      EXPECT_EQ(t->prefix, r.prefix);
      EXPECT_EQ(t->namespaceURI, r.namespaceURI);
      // Both sides are turned into strings, as comparing wchar_t pointers would compare addresses
      // instead of text. As vectors they must agree in order and length, so an added, missing or
      // moved field fails.
      std::vector<std::pair<std::wstring, std::wstring>> fields, expected;
      for (const Definition& f : t->fields) fields.emplace_back(f.name, f.valueType);
      for (const auto& [name, type] : r.fields) expected.emplace_back(name, type);
      EXPECT_EQ(fields, expected);
    }
    // No value type beyond these.
    size_t types = 0;
    // Counts value types in all schema entries, so one placed under a prefix the table does not
    // mention is noticed too.
    for (const Schema& s : m.schemas) types += s.valueTypes.size();
    EXPECT_EQ(types, expectedTypes) << "PDF/A-" << part;
  }
}

TEST(PredefinedFiles, RulesOfTheFactsPerPart) {
  // rule value null: the definition must not carry the rule.
  struct Row {
    // Each row names one property and one rule, so a property with several rules has several rows,
    // as pdfaid:part does for status, default and constraint.
    const wchar_t* property;
    const wchar_t* rule;
    const wchar_t* value[3];  // PDF/A-1, -2, -3
  } rows[] = {
      {L"pdfaid:part", L"status", {L"required", L"required", L"required"}},
      {L"pdfaid:part", L"default", {L"1", L"2", L"3"}},
      {L"pdfaid:part", L"constraint", {L"^1$", L"^2$", L"^3$"}},
      {L"pdfaid:conformance", L"status", {L"required", L"required", L"required"}},
      {L"pdfaid:conformance", L"default", {L"B", L"B", L"B"}},
      {L"pdfaid:conformance", L"constraint", {L"^A|B$", L"^A|B|U$", L"^A|B|U$"}},
      {L"pdfaid:amd", L"status", {nullptr, nullptr, nullptr}},
      {L"xmpMM:InstanceID", L"predefined", {L"False", nullptr, nullptr}},
      {L"xmpMM:InstanceID", L"status", {nullptr, nullptr, nullptr}},
      {L"xmpMM:DocumentID", L"predefined", {nullptr, nullptr, nullptr}},
      {L"xmpMM:LastURL", L"status", {nullptr, nullptr, nullptr}},
      {L"xmpMM:RenditionOf", L"status", {nullptr, nullptr, nullptr}},
      {L"xmpMM:RenditionOf", L"subst", {nullptr, nullptr, nullptr}},
      {L"xmpMM:SaveID", L"status", {nullptr, nullptr, nullptr}},
      {L"exif:ColorSpace", L"constraint", {L"^1|65535|-32786$", L"^1|65535$", L"^1|65535$"}},
      {L"exif:ExifVersion", L"constraint", {L"^0210$", nullptr, nullptr}},
      {L"exif:GPSMeasureMode", L"constraint", {L"^2|3$", nullptr, nullptr}},
      {L"exif:LightSource", L"constraint",
       {L"^0|1|2|3|17|18|19|20|21|22|255$", L"^0|1|2|3|4|9|10|11|12|13|14|15|17|18|19|20|21|22|23|24|255$",
        L"^0|1|2|3|4|9|10|11|12|13|14|15|17|18|19|20|21|22|23|24|255$"}},
      {L"tiff:Orientation", L"constraint", {L"^1|2|3|4|5|6|7|8$", L"^1|2|3|4|5|6|7|8$", L"^1|2|3|4|5|6|7|8$"}},
      {L"xmp:CreateDate", L"status", {nullptr, nullptr, nullptr}},
  };
  for (const Row& r : rows) {
    for (int part : kParts) {
      SCOPED_TRACE(Narrow(r.property) + " " + Narrow(r.rule) + " in PDF/A-" + std::to_string(part));
      const Definition* d = File(part).model.Property(r.property);
      // Required even where the rule is expected to be absent; otherwise a property missing from
      // the file would pass as one without the rule.
      ASSERT_NE(d, nullptr);
      // Uses find and not the index operator, since the model is const and a missing rule has to
      // stay distinct from an empty one.
      const auto it = d->rules.find(r.rule);
      const wchar_t* expected = r.value[part - 1];
      if (!expected) {
        EXPECT_EQ(it, d->rules.end());
      } else {
        ASSERT_NE(it, d->rules.end());
        EXPECT_EQ(it->second, expected);
      }
    }
  }
}

TEST(PredefinedFiles, RequiredAndNotPredefinedOnlyWhereThePartSaysSo) {
  for (int part : kParts) {
    SCOPED_TRACE("PDF/A-" + std::to_string(part));
    const FileModel& m = File(part).model;
    // Holds the names AllDefinitions builds, so a field appears with its type, as in
    // "Field/pdfaField:name".
    std::set<std::string> required, notPredefined;
    for (const NamedDefinition& nd : AllDefinitions(m)) {
      const Rules& rules = nd.def->rules;
      // Stricter than CheckRules, which allows four statuses: in these files a status, where
      // given, must be "required". The name goes into the set in either case, so the comparison
      // below still sees it.
      if (rules.count(L"status")) {
        EXPECT_EQ(rules.at(L"status"), L"required") << nd.where;
        required.insert(nd.where);
      }
      // The value is added to the name, as in "xmpMM:InstanceID=False", so the comparison checks
      // which definitions carry the rule and what it says in one step.
      if (rules.count(L"predefined")) notPredefined.insert(nd.where + "=" + Narrow(rules.at(L"predefined")));
    }
    // The identification properties and the fields PDF/A requires in an
    // extension schema; nothing of the ResourceEvent or other XMP types.
    const std::set<std::string> expectedRequired = {
        "pdfaid:part",
        "pdfaid:conformance",
        "Schema/pdfaSchema:schema",
        "Schema/pdfaSchema:namespaceURI",
        "Schema/pdfaSchema:prefix",
        "Property/pdfaProperty:name",
        "Property/pdfaProperty:valueType",
        "Property/pdfaProperty:category",
        "Property/pdfaProperty:description",
        "ValueType/pdfaType:type",
        "ValueType/pdfaType:namespaceURI",
        "ValueType/pdfaType:prefix",
        "ValueType/pdfaType:description",
        "Field/pdfaField:name",
        "Field/pdfaField:valueType",
        "Field/pdfaField:description",
    };
    // Sets compare in both directions: a required definition that is not listed fails just as a
    // listed one that lost its status.
    EXPECT_EQ(required, expectedRequired);
    const std::set<std::string> expectedNotPredefined =
        part == 1 ? std::set<std::string>{"xmpMM:InstanceID=False"} : std::set<std::string>{};
    EXPECT_EQ(notPredefined, expectedNotPredefined);
    // No schema or value-type entry carries a rule of its own beyond the
    // citation, so no schema-level "predefined" overrides a property.
    for (const Schema& s : m.schemas) EXPECT_EQ(s.rules.count(L"predefined"), 0u) << Narrow(s.prefix);
  }
}

TEST(PredefinedFiles, CategoriesThatDifferBetweenParts) {
  // Also holds rows where all parts agree, such as dc:relation. xmp:CreateDate is the one whose
  // category changes, from external in part 1 to internal in parts 2 and 3.
  struct Row {
    const wchar_t* property;
    const wchar_t* category[3];
  } rows[] = {
      {L"xmp:CreateDate", {L"external", L"internal", L"internal"}},
      {L"dc:relation", {L"external", L"external", L"external"}},
      {L"pdfaExtension:schemas", {L"external", L"external", L"external"}},
      {L"pdfaid:part", {L"internal", L"internal", L"internal"}},
  };
  for (const Row& r : rows) {
    for (int part : kParts) {
      SCOPED_TRACE(Narrow(r.property) + " in PDF/A-" + std::to_string(part));
      const Definition* d = File(part).model.Property(r.property);
      // The category is read through this pointer, so a missing property ends the test here.
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->category, r.category[part - 1]);
    }
  }
}

TEST(PredefinedFiles, PartTwoAndThreeDefineTheSameSchemas) {
  // The two files differ only in the standard they cite.
  const FileModel& two = File(2).model;
  const FileModel& three = File(3).model;
  // Equal counts are required before the entries are paired by index, or the loop could read past
  // the end of the shorter list.
  ASSERT_EQ(two.schemas.size(), three.schemas.size());
  const std::vector<NamedDefinition> a = AllDefinitions(two), b = AllDefinitions(three);
  ASSERT_EQ(a.size(), b.size());
  // Entries are paired by position, so the two files must also list their definitions in the same
  // order. A definition inserted in one file alone already fails the size check above.
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].where);
    EXPECT_EQ(a[i].where, b[i].where);
    EXPECT_EQ(a[i].def->valueType, b[i].def->valueType);
    EXPECT_EQ(a[i].def->category, b[i].def->category);
    // Copies, because the lines below change them. The index operator adds an empty entry when
    // standard is missing, which then fails the comparison instead of throwing, and the erase
    // removes it again.
    Rules ra = a[i].def->rules, rb = b[i].def->rules;
    EXPECT_EQ(ra[L"standard"], L"ISO 19005-2");
    EXPECT_EQ(rb[L"standard"], L"ISO 19005-3");
    ra.erase(L"standard");
    rb.erase(L"standard");
    // The default and the constraint of this property state the part number, "2" and "^2$" against
    // "3" and "^3$", so they are taken out before the remaining rules are compared.
    if (a[i].where == "pdfaid:part") {
      ra.erase(L"default"), ra.erase(L"constraint"), rb.erase(L"default"), rb.erase(L"constraint");
    }
    EXPECT_EQ(ra, rb);
  }
}

// Goes through the template once for each part, matching every property against the model by
// prefix, namespace, definition and container.
TEST(PredefinedFiles, TemplatePropertiesArePredefinedInEveryPartWithTheirShape) {
  // The packet the library writes for a document without one must use only
  // properties each part predefines, in the shape their value type asks for.
  const std::string path = ResourcesDir() + "/metadata.xml";
  CQueltXmlDocument templ(Widen(path));
  ASSERT_NE(templ.GetRoot(), nullptr) << path;
  // Null when the root is empty, which the next line turns into a failure before the children are
  // read.
  CQueltXmlNode* rdf = FirstNonComment(templ.GetRoot()->m_pFirstChild);
  ASSERT_NE(rdf, nullptr);
  for (int part : kParts) {
    SCOPED_TRACE("PDF/A-" + std::to_string(part));
    const FileModel& m = File(part).model;
    // Counts the properties that were looked at, so that a template without any does not pass just
    // because the loops never ran.
    size_t checked = 0;
    // The properties may be spread over several rdf:Description elements, each with its own
    // namespace declarations.
    for (CQueltXmlNode* desc = FirstNonComment(rdf->m_pFirstChild); desc; desc = NextNonComment(desc)) {
      std::map<std::wstring, std::wstring> declared;  // prefix -> namespace on this description
      // "xmlns:" has six characters, so xmlns:dc is stored under "dc". Other attributes, such as
      // rdf:about, are passed over.
      for (CQueltXmlAttribute* a = desc->m_pFirstAttr; a; a = a->m_pNext)
        if (a->m_name.compare(0, 6, L"xmlns:") == 0) declared[a->m_name.substr(6)] = a->m_value;
      for (CQueltXmlNode* prop = FirstNonComment(desc->m_pFirstChild); prop; prop = NextNonComment(prop)) {
        SCOPED_TRACE(Narrow(prop->m_name));
        const std::wstring prefix = prop->m_name.substr(0, prop->m_name.find(L':'));
        const Schema* s = m.FindSchema(prefix);
        ASSERT_NE(s, nullptr);
        // A prefix that this description does not declare yields an empty string here and so fails
        // against the schema's namespace. Declarations further up the tree are not considered.
        EXPECT_EQ(declared[prefix], s->namespaceURI);
        const Definition* d = m.Property(prop->m_name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->rules.count(L"predefined"), 0u);
        // A prohibited or deprecated property in the template would fail here, as the packet must
        // be acceptable in every part.
        EXPECT_TRUE(!d->rules.count(L"status") || d->rules.at(L"status") == L"required");
        CQueltXmlNode* first = prop->m_pFirstChild;
        // An element as first child is taken as the container; text or no child at all gives an
        // empty name, which is what ContainerOf returns for a simple value. For dc:title, declared
        // "Lang Alt", rdf:Alt is expected. A comment before the container would count as no
        // container.
        const std::wstring found = first && first->m_type == eElementNode ? first->m_name : std::wstring();
        EXPECT_EQ(found, ContainerOf(d->valueType));
        ++checked;
      }
    }
    EXPECT_GT(checked, 0u);
  }
}

}  // namespace
