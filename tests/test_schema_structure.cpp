// The XMP high-level structure check and the structure helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "schema_test_support.h"

namespace {

namespace ids = pdfxmp::ids;
using pdfxmp_test::Findings;
using pdfxmp_test::Issue;
using pdfxmp_test::ParseXml;
using pdfxmp_test::SchemaHost;
using pdfxmp_test::Serialize;

// These are macros, not constants, because the packet texts paste them between neighbouring string
// literals, which the preprocessor and compiler can join only when each piece is a literal.
#define X_NS "adobe:ns:meta/"
#define RDF_NS "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
// The wide copy is for comparing with finding parameters, which are wide strings. It must spell
// the same address as RDF_NS, or the namespace cases would expect a different value than the
// packets contain.
#define W_RDF_NS L"http://www.w3.org/1999/02/22-rdf-syntax-ns#"

// It has no xmlns:rdf of its own, so the prefix is bound only by the element around it. One case
// uses it alone as a root and still expects the parser to deliver a tree.
const std::string kDesc = "<rdf:Description rdf:about=\"\"/>";
// Built at start-up from kDesc, so it must stay below it: within one source file such objects are
// initialised in the order they are defined.
const std::string kRdf = "<rdf:RDF xmlns:rdf=\"" RDF_NS "\">" + kDesc + "</rdf:RDF>";
const std::string kWrapperOpen = "<x:xmpmeta xmlns:x=\"" X_NS "\">";
// Expected where the check builds a new wrapper around a bare RDF root, since MakeCorrectRootNode
// adds the x:xmptk attribute. Where an existing wrapper is only corrected in place, no toolkit
// attribute is added and the expected text starts with kWrapperOpen instead.
const std::string kRepairedWrapperOpen = "<x:xmpmeta xmlns:x=\"" X_NS "\" x:xmptk=\"3.1-701\">";

// Severity 1 is expected when the root is a bare RDF element that could simply be wrapped.
// Severity 2 is expected for a wrapper that is present but has a wrong name or attribute, and for
// a root that is neither a wrapper nor an RDF element.
Findings WrapperIssue(int severity) {
  return {Issue(severity, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta, {nullptr, nullptr})};
}
// Joins the lists in argument order. The order matters because the test compares the whole
// sequence of findings, so the parts must be passed in the order the check reports them.
Findings Concat(std::initializer_list<Findings> parts) {
  Findings all;
  for (const Findings& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
const Findings kWrongStructure = {
    Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongStructure, {nullptr, nullptr})};
// The first parameter is the declaration that is missing, the second the address it should have.
// The same pair is used with another message id when the declaration exists but its value is
// wrong.
const Findings kRdfNsMissing = {Issue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_NamespaceNotFound,
                                      {L"xmlns:rdf", W_RDF_NS, nullptr, nullptr})};
// The name is the spelling found in the packet before any renaming, for example RDF or rdf:RD, not
// the corrected rdf:RDF.
Findings UnexpectedNode(const wchar_t* name) {
  return {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedNode, {name, nullptr, nullptr})};
}

// --- Free helpers --------------------------------------------------------------------

TEST(SchemaStructureHelpers, NameSimilarityIsContiguousCaseSensitiveContainment) {
  // The two strings are not interchangeable: name must occur as one unbroken run inside reference.
  // "RDF" is found in "rdf:RDF" and gives true, while "rdf:RDF" against an empty reference gives
  // false. An empty name counts as similar to any reference, even an empty one, so a caller cannot
  // use this check to rule out empty names.
  struct Row {
    const wchar_t* name;
    const wchar_t* reference;
    bool similar;
  } rows[] = {
      {L"rdf:Descr", L"rdf:Description", true},     {L"Description", L"rdf:Description", true},
      {L"RDF", L"rdf:RDF", true},                    {L"rdf:RDF", L"rdf:RDF", true},
      {L"", L"rdf:RDF", true},                       {L"", L"", true},
      {L"rdf:Desription", L"rdf:Description", false},  // letter missing in the middle
      {L"rdf:Descriptionn", L"rdf:Description", false},  // letter added
      {L"rdf:rdf", L"rdf:RDF", false},               {L"X:xmpmeta", L"x:xmpmeta", false},
      {L"x:xmpmet\u0430", L"x:xmpmeta", false},      // Cyrillic a
      {L"xmlns", L"xmlns:x", true},                  {L"x", L"xmlns:x", true},
      {L"rdf:RDF", L"", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(pdfxmp_test::Narrow(r.name) + " in " + pdfxmp_test::Narrow(r.reference));
    EXPECT_EQ(CheckNameSimilarity(r.name, r.reference), r.similar);
  }
}

TEST(SchemaStructureHelpers, SkipCommentPassesCommentNodesAndElementsNamedComment) {
  // The element named comment between two real comments shows that the skip goes by node name as
  // well as by node type. The run in front of <a/> is therefore three nodes long.
  auto doc = ParseXml("<r><!--one--><comment>x</comment><!--two--><a/><!--three--></r>");
  ASSERT_NE(doc->GetRoot(), nullptr);
  CQueltXmlNode* node = doc->GetRoot()->m_pFirstChild;
  ASSERT_NE(node, nullptr);
  // The pointer is passed by reference and moved along the sibling chain, so the call changes node
  // itself. From the first comment it passes <comment> and the second comment and stops at <a/>.
  SkipComment(node);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_name, L"a");
  SkipComment(node);  // a non-comment stays
  EXPECT_EQ(node->m_name, L"a");
  // Steps by hand onto the last comment, which has no sibling behind it, so the next skip has to
  // run off the end of the chain and yield null.
  node = node->m_pNext;
  SkipComment(node);  // only comments up to the end
  EXPECT_EQ(node, nullptr);
  SkipComment(node);  // null stays null
  EXPECT_EQ(node, nullptr);
}

TEST(SchemaStructureHelpers, MakeCorrectRootNodeBuildsDetachedWrapper) {
  // The function returns a raw pointer to a node that belongs to no document, so the caller must
  // take ownership. Here the smart pointer frees it at the end of the test.
  std::unique_ptr<CQueltXmlNode> root(MakeCorrectRootNode());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_type, eElementNode);
  EXPECT_EQ(root->m_name, L"x:xmpmeta");
  // A line number of -1 marks a node that was built in code and not read from text. The wrapping
  // test further down relies on this value to tell the new wrapper from a parsed one.
  EXPECT_EQ(root->m_line, -1);
  EXPECT_EQ(root->m_pParent, nullptr);
  EXPECT_EQ(root->m_pNext, nullptr);
  EXPECT_EQ(root->m_pFirstChild, nullptr);
  std::vector<std::pair<std::wstring, std::wstring>> attrs;
  for (CQueltXmlAttribute* a = root->m_pFirstAttr; a; a = a->m_pNext) attrs.emplace_back(a->m_name, a->m_value);
  // Comparing the full list also fixes the order, namespace declaration first and toolkit second.
  // The repaired packets are compared as serialised text starting with kRepairedWrapperOpen, so a
  // swapped order would break those cases too.
  EXPECT_EQ(attrs, (std::vector<std::pair<std::wstring, std::wstring>>{{L"xmlns:x", L"adobe:ns:meta/"},
                                                                         {L"x:xmptk", L"3.1-701"}}));
}

TEST(SchemaStructureHelpers, TryToFixNodeChangesNothing) {
  SchemaHost host;
  // The element name is a contiguous part of rdf:Description, so it would pass the name similarity
  // test. The call must still return false and leave both the name argument and the tree as they
  // were.
  auto doc = ParseXml("<rdf:Descriptio a=\"1\"/>");
  std::wstring name = L"rdf:Description";
  const std::string before = Serialize(*doc);
  EXPECT_FALSE(XMPSchemas().TryToFixNode(doc->GetRoot(), name));
  EXPECT_EQ(name, L"rdf:Description");
  EXPECT_EQ(Serialize(*doc), before);
}

// --- High-level check on hand-made packets ---------------------------------------------

struct StructureCase {
  const char* label;
  std::string xml;
  // Handed to SchemaHost::Serve before the check runs. A repair is expected only when this is true
  // and the message id is not in refused; either one alone leaves the document unchanged.
  bool fixing;
  std::vector<const wchar_t*> refused;  // message ids the host answers false
  // The exact sequence, duplicates included. An empty list does not imply a usable packet: an
  // rdf:RDF holding only a comment gives no finding and yet a null result.
  Findings expected;
  // A null result does not exclude a repair. An empty <rdf:RDF/> gets its namespace declaration
  // added although there is no description to return.
  const wchar_t* firstName;  // name of the node returned; null: null result
  std::string repaired;      // expected document after the check; empty: unchanged
};

std::vector<StructureCase> StructureCases() {
  // An unrelated declaration that makes the position of a repair visible: the missing xmlns:rdf
  // must be appended after it, not put in front and not written over it.
  const std::string dcNs = "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
  // An RDF element with the right name but no xmlns:rdf. Whether that is a finding depends on the
  // wrapper around it, because a correct declaration there is in scope here as well.
  const std::string rdfNoNs = "<rdf:RDF " + dcNs + ">" + kDesc + "</rdf:RDF>";
  return {
      {"well-formed packet, comments skipped", kWrapperOpen + "<!--a--><rdf:RDF xmlns:rdf=\"" RDF_NS "\"><!--b-->" +
                                                   kDesc + "</rdf:RDF></x:xmpmeta>",
       true, {}, {}, L"rdf:Description", ""},
      {"wrapper with toolkit and other attributes",
       "<x:xmpmeta xmlns:x=\"" X_NS "\" x:xmptk=\"any\" other=\"1\">" + kRdf + "</x:xmpmeta>", true, {}, {},
       L"rdf:Description", ""},
      {"elements named comment are skipped like comments",
       kWrapperOpen + "<comment/><rdf:RDF xmlns:rdf=\"" RDF_NS "\"><comment>x</comment>" + kDesc +
           "</rdf:RDF></x:xmpmeta>",
       true, {}, {}, L"rdf:Description", ""},

      // A bare rdf:RDF root: a warning; wrapped only with fixing and consent.
      {"bare rdf:RDF, fixing and consent", kRdf, true, {}, WrapperIssue(1), L"rdf:Description",
       kRepairedWrapperOpen + kRdf + "</x:xmpmeta>"},
      {"bare rdf:RDF, fixing without consent", kRdf, true, {ids::PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta},
       WrapperIssue(1), L"rdf:Description", ""},
      {"bare rdf:RDF, consent without fixing", kRdf, false, {}, WrapperIssue(1), L"rdf:Description", ""},
      {"bare rdf:RDF between packet instructions keeps its place",
       "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" + kRdf + "<?xpacket end=\"w\"?>", true, {},
       WrapperIssue(1), L"rdf:Description",
       "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" + kRepairedWrapperOpen + kRdf +
           "</x:xmpmeta><?xpacket end=\"w\"?>"},
      {"bare root RDF: wrapped, renamed, namespace added", "<RDF>" + kDesc + "</RDF>", true, {},
       Concat({WrapperIssue(1), UnexpectedNode(L"RDF"), kRdfNsMissing}), L"rdf:Description",
       kRepairedWrapperOpen + "<rdf:RDF xmlns:rdf=\"" RDF_NS "\">" + kDesc + "</rdf:RDF></x:xmpmeta>"},

      // Wrapper names: only a contiguous part of "x:xmpmeta" counts as a misspelling.
      {"wrapper xmpmeta renamed", "<xmpmeta xmlns:x=\"" X_NS "\">" + kRdf + "</xmpmeta>", true, {},
       WrapperIssue(2), L"rdf:Description", kWrapperOpen + kRdf + "</x:xmpmeta>"},
      {"wrapper xmpmeta without fixing goes on", "<xmpmeta xmlns:x=\"" X_NS "\">" + kRdf + "</xmpmeta>", false, {},
       WrapperIssue(2), L"rdf:Description", ""},
      {"wrapper with a Cyrillic letter is unusable",
       "<x:xmpmet\xD0\xB0 xmlns:x=\"" X_NS "\">" + kRdf + "</x:xmpmet\xD0\xB0>", true, {}, WrapperIssue(2), nullptr,
       ""},
      {"wrapper X:xmpmeta is unusable", "<X:xmpmeta xmlns:X=\"" X_NS "\">" + kRdf + "</X:xmpmeta>", true, {},
       WrapperIssue(2), nullptr, ""},
      {"root rdf:Description is unusable", kDesc, true, {}, WrapperIssue(2), nullptr, ""},

      // Wrapper attributes.
      {"default namespace declaration taken for xmlns:x, renamed and its value repaired",
       "<x:xmpmeta xmlns=\"http://example.com/\">" + kRdf + "</x:xmpmeta>", true, {},
       Concat({WrapperIssue(2), WrapperIssue(2)}), L"rdf:Description", kWrapperOpen + kRdf + "</x:xmpmeta>"},
      {"misspelt toolkit attribute renamed", "<x:xmpmeta xmlns:x=\"" X_NS "\" xmptk=\"t\">" + kRdf + "</x:xmpmeta>",
       true, {}, WrapperIssue(2), L"rdf:Description",
       "<x:xmpmeta xmlns:x=\"" X_NS "\" x:xmptk=\"t\">" + kRdf + "</x:xmpmeta>"},
      {"wrong wrapper namespace without fixing", "<x:xmpmeta xmlns:x=\"http://wrong/\">" + kRdf + "</x:xmpmeta>",
       false, {}, WrapperIssue(2), L"rdf:Description", ""},
      {"wrapper without namespace declaration is not reported", "<x:xmpmeta>" + kRdf + "</x:xmpmeta>", true, {}, {},
       L"rdf:Description", ""},

      // Structure around the RDF element.
      // Comments and processing instructions are ignored wherever they stand.
      {"comment after rdf:RDF", kWrapperOpen + kRdf + "<!--trailing--></x:xmpmeta>", true, {}, {},
       L"rdf:Description", ""},
      {"comment after the wrapper", kWrapperOpen + kRdf + "</x:xmpmeta><!--trailing-->", true, {}, {},
       L"rdf:Description", ""},
      {"comment and instruction before rdf:RDF", kWrapperOpen + "<!--c--><?pi x?>" + kRdf + "</x:xmpmeta>", true, {},
       {}, L"rdf:Description", ""},
      {"comment and instruction before the first description",
       kWrapperOpen + "<rdf:RDF xmlns:rdf=\"" RDF_NS "\"><?pi x?><!--c-->" + kDesc + "</rdf:RDF></x:xmpmeta>", true,
       {}, {}, L"rdf:Description", ""},
      {"element before rdf:RDF", kWrapperOpen + kDesc + kRdf + "</x:xmpmeta>", true, {}, kWrongStructure, nullptr,
       ""},
      {"element after rdf:RDF", kWrapperOpen + kRdf + kDesc + "</x:xmpmeta>", true, {}, kWrongStructure, nullptr,
       ""},
      {"second rdf:RDF", kWrapperOpen + kRdf + kRdf + "</x:xmpmeta>", true, {}, kWrongStructure, nullptr, ""},
      {"xpacket instruction after rdf:RDF is accepted", kWrapperOpen + kRdf + "<?xpacket end=\"w\"?></x:xmpmeta>",
       true, {}, {}, L"rdf:Description", ""},
      {"other instruction after rdf:RDF", kWrapperOpen + kRdf + "<?other x?></x:xmpmeta>", true, {}, {},
       L"rdf:Description", ""},
      {"element behind an xpacket instruction after rdf:RDF",
       kWrapperOpen + kRdf + "<?xpacket end=\"w\"?>" + kDesc + "</x:xmpmeta>", true, {}, kWrongStructure, nullptr,
       ""},
      {"second rdf:RDF behind an xpacket instruction", kWrapperOpen + kRdf + "<?xpacket a?>" + kRdf + "</x:xmpmeta>",
       true, {}, kWrongStructure, nullptr, ""},
      {"element named xpacket after rdf:RDF", kWrapperOpen + kRdf + "<xpacket/></x:xmpmeta>", true, {},
       kWrongStructure, nullptr, ""},
      {"empty wrapper", "<x:xmpmeta xmlns:x=\"" X_NS "\"/>", true, {}, kWrongStructure, nullptr, ""},
      {"wrapper holding only a comment", kWrapperOpen + "<!--c--></x:xmpmeta>", true, {}, kWrongStructure, nullptr,
       ""},

      // The RDF element's name and namespace declaration.
      {"misspelt rdf:RD renamed", kWrapperOpen + "<rdf:RD xmlns:rdf=\"" RDF_NS "\">" + kDesc + "</rdf:RD></x:xmpmeta>",
       true, {}, UnexpectedNode(L"rdf:RD"), L"rdf:Description", kWrapperOpen + kRdf + "</x:xmpmeta>"},
      {"rdf:Bag in place of rdf:RDF", kWrapperOpen + "<rdf:Bag xmlns:rdf=\"" RDF_NS "\">" + kDesc +
                                          "</rdf:Bag></x:xmpmeta>",
       true, {}, UnexpectedNode(L"rdf:Bag"), nullptr, ""},
      {"missing xmlns:rdf appended", kWrapperOpen + rdfNoNs + "</x:xmpmeta>", true, {}, kRdfNsMissing,
       L"rdf:Description",
       kWrapperOpen + "<rdf:RDF " + dcNs + " xmlns:rdf=\"" RDF_NS "\">" + kDesc + "</rdf:RDF></x:xmpmeta>"},
      {"missing xmlns:rdf refused", kWrapperOpen + rdfNoNs + "</x:xmpmeta>", true,
       {ids::PDFA_LOG_MSG_Metadata_NamespaceNotFound}, kRdfNsMissing, L"rdf:Description", ""},
      {"wrong RDF namespace repaired",
       kWrapperOpen + "<rdf:RDF xmlns:rdf=\"http://wrong/\">" + kDesc + "</rdf:RDF></x:xmpmeta>", true, {},
       {Issue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_IncorrectNamespaceFixable,
              {L"xmlns:rdf", W_RDF_NS, nullptr, nullptr})},
       L"rdf:Description", kWrapperOpen + kRdf + "</x:xmpmeta>"},
      {"default namespace on rdf:RDF renamed, value not examined",
       kWrapperOpen + "<rdf:RDF xmlns=\"http://wrong/\">" + kDesc + "</rdf:RDF></x:xmpmeta>", true, {},
       {Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_UnexpectedAttribute,
              {L"xmlns", L"rdf:RDF", nullptr, nullptr})},
       L"rdf:Description", kWrapperOpen + "<rdf:RDF xmlns:rdf=\"http://wrong/\">" + kDesc + "</rdf:RDF></x:xmpmeta>"},
      {"rdf:RDF without children", kWrapperOpen + "<rdf:RDF xmlns:rdf=\"" RDF_NS "\"><!--c--></rdf:RDF></x:xmpmeta>",
       true, {}, {}, nullptr, ""},
      // A declaration on the wrapper is in scope on rdf:RDF.
      {"xmlns:rdf on x:xmpmeta", "<x:xmpmeta xmlns:x=\"" X_NS "\" xmlns:rdf=\"" RDF_NS "\">" + rdfNoNs + "</x:xmpmeta>",
       true, {}, {}, L"rdf:Description", ""},
      {"wrong xmlns:rdf on x:xmpmeta overridden on rdf:RDF",
       "<x:xmpmeta xmlns:x=\"" X_NS "\" xmlns:rdf=\"http://wrong/\"><rdf:RDF>" + kDesc + "</rdf:RDF></x:xmpmeta>", true,
       {},
       {Issue(2, ids::V_MetaXMPNamespaces, ids::PDFA_LOG_MSG_Metadata_IncorrectNamespaceFixable,
              {L"xmlns:rdf", W_RDF_NS, nullptr, nullptr})},
       L"rdf:Description",
       "<x:xmpmeta xmlns:x=\"" X_NS "\" xmlns:rdf=\"http://wrong/\"><rdf:RDF xmlns:rdf=\"" RDF_NS "\">" + kDesc +
           "</rdf:RDF></x:xmpmeta>"},
      {"rdf:RDF without attributes or children", kWrapperOpen + "<rdf:RDF/></x:xmpmeta>", true, {}, kRdfNsMissing,
       nullptr, kWrapperOpen + "<rdf:RDF xmlns:rdf=\"" RDF_NS "\"/></x:xmpmeta>"},

      // The host answers per message id: refused findings stay, the others are repaired.
      {"wrapper refused, namespace consented",
       "<xmpmeta xmlns:x=\"http://wrong/\">" + rdfNoNs + "</xmpmeta>", true,
       {ids::PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta}, Concat({WrapperIssue(2), WrapperIssue(2), kRdfNsMissing}),
       L"rdf:Description",
       "<xmpmeta xmlns:x=\"http://wrong/\"><rdf:RDF " + dcNs + " xmlns:rdf=\"" RDF_NS "\">" + kDesc +
           "</rdf:RDF></xmpmeta>"},
      {"wrapper consented, namespace refused", "<xmpmeta xmlns:x=\"http://wrong/\">" + rdfNoNs + "</xmpmeta>", true,
       {ids::PDFA_LOG_MSG_Metadata_NamespaceNotFound}, Concat({WrapperIssue(2), WrapperIssue(2), kRdfNsMissing}),
       L"rdf:Description", kWrapperOpen + rdfNoNs + "</x:xmpmeta>"},
  };
}

// Runs every row against a fresh host and a freshly parsed document, so refusals, findings and
// repairs cannot carry over from one row to the next. A failed ASSERT leaves the whole test
// function, so the rows behind it are then not run; a failed EXPECT lets the loop go on.
TEST(SchemaStructureCheck, HandMadePackets) {
  for (const StructureCase& c : StructureCases()) {
    SCOPED_TRACE(c.label);
    SchemaHost host;
    for (const wchar_t* id : c.refused) host.helper.Refuse(id);
    host.Serve(c.fixing);
    auto doc = ParseXml(c.xml);
    ASSERT_NE(doc->GetRoot(), nullptr) << c.xml;
    const std::string before = Serialize(*doc);

    CQueltXmlNode* first = XMPSchemas().CheckXMPHighLevel(doc.get());

    // Findings are expected even where a repair was made, so repairing a fault does not withdraw
    // its report.
    EXPECT_EQ(host.helper.findings, c.expected);
    if (c.firstName == nullptr) {
      EXPECT_EQ(first, nullptr);
    } else {
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(first->m_name, c.firstName);
      // The result is a node of this document, not of a copy.
      EXPECT_NE(first->GetDepth(doc->m_pDocNode), -1);
    }
    // The expected text goes through the same parser and serialiser as the result, so differences
    // in quoting or in the form of empty elements do not count. With no repaired text, the
    // snapshot from before the check is the expectation.
    const std::string expected = c.repaired.empty() ? before : Serialize(*ParseXml(c.repaired));
    // Guards the comparison below: if an expected packet gave no text at all, an equally empty
    // result would otherwise pass as a match.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Serialize(*doc), expected);
  }
}

TEST(SchemaStructureCheck, WrappedRootIsBuiltInCodeAndHoldsTheOldRoot) {
  SchemaHost host;
  host.Serve(true);
  auto doc = ParseXml(kRdf);
  // Kept from before the check so that the later comparisons work on node identity. They show that
  // the old root is moved under the wrapper with its children and not copied, so pointers into the
  // old tree stay usable.
  CQueltXmlNode* oldRoot = doc->GetRoot();
  CQueltXmlNode* first = XMPSchemas().CheckXMPHighLevel(doc.get());
  // The root has to be fetched again here, since wrapping puts a different node in that place.
  CQueltXmlNode* wrapper = doc->GetRoot();
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->m_name, L"x:xmpmeta");
  EXPECT_EQ(wrapper->m_line, -1);
  // The new node must be linked in both directions: the document node is its parent, and the old
  // root names it as parent in turn. A one-sided link would break walks up the tree.
  EXPECT_EQ(wrapper->m_pParent, doc->m_pDocNode);
  EXPECT_EQ(wrapper->m_pFirstChild, oldRoot);
  EXPECT_EQ(oldRoot->m_pParent, wrapper);
  EXPECT_EQ(first, oldRoot->m_pFirstChild);
  // A second run finds nothing more to say.
  host.helper.ClearFindings();
  // Now the root is a proper x:xmpmeta, so the warning about a bare RDF element no longer applies
  // and the same description node comes back. The findings were cleared first because those of the
  // first run would otherwise still be in the list.
  EXPECT_EQ(XMPSchemas().CheckXMPHighLevel(doc.get()), first);
  EXPECT_TRUE(host.helper.findings.empty());
}

TEST(SchemaStructureCheck, NodePastARootNamedCommentIsNeverWrapped) {
  // The walk skips a root element named "comment" and lands on the
  // instruction behind it, whose name looks like a bare RDF element: the
  // document's real root must not be detached or replaced for it.
  SchemaHost host;
  host.Serve(true);
  // The instruction's name "rdf" is a contiguous part of "rdf:RDF", so by name alone it would pass
  // for a misspelt RDF element. Fixing is on and nothing is refused, so only the kind and place of
  // the node keep the check from wrapping it.
  auto doc = ParseXml("<comment><keep/></comment><?rdf data?>");
  CQueltXmlNode* root = doc->GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(XMPSchemas().CheckXMPHighLevel(doc.get()), nullptr);
  EXPECT_EQ(doc->GetRoot(), root);
  EXPECT_EQ(root->m_pParent, doc->m_pDocNode);
  // The child must still be there as well, which shows that the root kept its content and not
  // merely its place in the document.
  EXPECT_EQ(root->m_pFirstChild->m_name, L"keep");
  // The instruction is ignored as every instruction is: nothing is left to
  // judge, and the caller reports the structure.
  EXPECT_TRUE(host.helper.findings.empty());
}

// Three inputs lead to the same quiet result: no document pointer, a document that was never
// filled, and one whose text failed to parse. A caller therefore has to treat null as "nothing
// usable" and cannot expect a finding to explain it.
TEST(SchemaStructureCheck, NoDocumentOrNoRootGivesNullSilently) {
  SchemaHost host;
  host.Serve(true);
  EXPECT_EQ(XMPSchemas().CheckXMPHighLevel(nullptr), nullptr);
  CQueltXmlDocument empty;
  EXPECT_EQ(XMPSchemas().CheckXMPHighLevel(&empty), nullptr);
  auto broken = ParseXml("<x:xmpmeta>");  // not well-formed: no root
  EXPECT_EQ(XMPSchemas().CheckXMPHighLevel(broken.get()), nullptr);
  EXPECT_TRUE(host.helper.findings.empty());
}

TEST(SchemaStructureCheck, FixingFlagIsTakenWhenTheRegistryIsPointedAtTheHelper) {
  SchemaHost host;
  host.Serve(false);
  host.helper.m_bFixing = true;  // too late: the registry copied false
  auto doc = ParseXml(kRdf);
  const std::string before = Serialize(*doc);
  // The returned node is of no interest here; the call is made for its effects. The host refuses
  // nothing, so the copied flag is the one thing that holds back the wrapping.
  XMPSchemas().CheckXMPHighLevel(doc.get());
  EXPECT_EQ(Serialize(*doc), before);
  // The warning is still reported: the flag governs repairs, not reports.
  EXPECT_EQ(host.helper.findings, WrapperIssue(1));
}

TEST(SchemaStructureCheck, WithoutServedHelperNothingIsReportedOrRepaired) {
  // No SchemaHost is created in this test. XMPSchemas() gives access to state that outlives a
  // single call, so the parameters are reset before the check and do not come from a test that ran
  // earlier.
  pdfxmp_test::RegistryReleaser release;
  XMPSchemas().ResetCurrentParams();
  auto doc = ParseXml(kRdf);
  const std::string before = Serialize(*doc);
  // The search for the first description works without a helper, so a bare rdf:RDF root still
  // leads to its child.
  EXPECT_NE(XMPSchemas().CheckXMPHighLevel(doc.get()), nullptr);
  EXPECT_EQ(Serialize(*doc), before);  // consent without fixing mode repairs nothing
}

// --- High-level check on packets of real files -------------------------------------------

std::vector<std::string> SamplePacketIds() {
  std::vector<std::string> out;
  const std::filesystem::path dir = std::filesystem::path(PDFXMP_TEST_DATA_DIR) / "xmp";
  // With an error code, a folder that cannot be opened gives an empty loop and not an exception.
  // The calling test then fails on its check for an empty list, so missing samples do not pass
  // unnoticed.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".xmp") out.push_back(entry.path().stem().string());
  }
  // Directory iteration has no defined order; sorting makes the samples run in the same sequence
  // on every machine.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SchemaStructureCheck, RealPacketsPassWithoutFindings) {
  const std::vector<std::string> samples = SamplePacketIds();
  ASSERT_FALSE(samples.empty());
  for (const std::string& id : samples) {
    SCOPED_TRACE(id);
    SchemaHost host;
    // The stream must be in place before LoadMetaData, which is given the document's metadata
    // entry and has to leave a parsed tree in m_pMetadataDoc for the check to work on.
    host.doc.SetMetadataStream(pdfxmp_test::ReadXmpSample(id));
    ASSERT_TRUE(host.helper.LoadMetaData(host.doc.MetadataEntry()));
    ASSERT_NE(host.helper.m_pMetadataDoc, nullptr);
    host.helper.ClearFindings();  // wrapper findings of the packet text are not checked here
    // Fixing is switched on deliberately: a correct packet must come through unchanged even when
    // repairs are allowed.
    host.Serve(true);
    const std::string before = Serialize(*host.helper.m_pMetadataDoc);

    CQueltXmlNode* first = XMPSchemas().CheckXMPHighLevel(host.helper.m_pMetadataDoc);

    EXPECT_TRUE(host.helper.findings.empty()) << ::testing::PrintToString(host.helper.findings);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_name, L"rdf:Description");
    ASSERT_NE(first->m_pParent, nullptr);
    // Exact names are compared, not similar ones, so a sample with a misspelt element would fail
    // here even if the check had accepted it.
    EXPECT_EQ(first->m_pParent->m_name, L"rdf:RDF");
    // Complements the empty list of findings: it would catch a change made to the tree without any
    // report.
    EXPECT_EQ(Serialize(*host.helper.m_pMetadataDoc), before);
  }
}

}  // namespace
