// Validation rules and constraints: the constraint language
// (IsMatchToConstraint), the rules (CheckByRules: status, count, object,
// constraint with its corrections) and the value check (VerifyValue), with
// a recording host that consents or refuses per message id.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPValueTypes.h"
#include "schema_test_support.h"

namespace {

namespace ids = pdfxmp::ids;
using pdfxmp_test::Findings;
using pdfxmp_test::Issue;
using pdfxmp_test::Narrow;

// --- Constraint language ---------------------------------------------------------------

TEST(SchemaRulesConstraint, FormsOfTheExpressionLanguage) {
  // Each row holds a constraint as it would stand in a rule, a value, and whether the value meets
  // it. The list form compares whole values and respects case, so "12" fails "^1|2$" and "abc"
  // fails "^Abc$". An empty alternative does not match an empty value, as the "^$" and "^a||b$"
  // rows show. In the range form a round bracket excludes its bound and a square one includes it;
  // "1/2" is read as 0.5, which lies in "[0,1]" but below "[1,5)". An unreadable bound opens the
  // range above but makes it unsatisfiable below.
  const struct {
    const wchar_t* constraint;
    const wchar_t* value;
    bool met;
  } rows[] = {
      // Alternatives.
      {L"^1|2$", L"2", true},
      {L"^1|2$", L"1", true},
      {L"^1|2$", L"12", false},
      {L"^1|2$", L"", false},
      {L"^A\\.B$", L"A.B", true},
      {L"^A\\.B$", L"AxB", false},
      {L"^A\\.B$", L"A\\.B", false},
      {L"^a\\\\.b$", L"a\\.b", true},  // the first backslash stays, the escape is read once
      {L"^\\.|x$", L".", true},
      {L"^a\\$", L"a\\", true},  // a backslash before no dot is itself
      {L"^|a|$", L"a", true},
      {L"^ab|a$", L"a", true},
      {L"^ab$", L"a", false},
      {L"^a||b$", L"", false},
      {L"^a||b$", L"b", true},
      {L"^$", L"", false},
      {L"^$", L"x", false},
      {L"^Abc$", L"abc", false},
      {L"^a|b", L"a", false},  // no closing "$": not a form
      // Numeric ranges.
      {L"[1,5)", L"1", true},
      {L"[1,5)", L"4.5", true},
      {L"[1,5)", L"5", false},
      {L"[1,5)", L"0.99", false},
      {L"[1,5]", L"5", true},
      {L"(1,5]", L"1", false},
      {L"(0,]", L"0.001", true},
      {L"(0,]", L"1000000", true},
      {L"(0,]", L"0", false},
      {L"(0,]", L"-1", false},
      {L"(,5]", L"3", false},
      {L"[0,1]", L"1/2", true},
      {L"[1,5)", L"1/2", false},
      {L"[-2.5,-1]", L"-2", true},
      {L"[1,x]", L"100", true},  // unreadable upper bound: open above
      {L"[a,5]", L"3", false},   // unreadable lower bound: never met
      {L"[1 5]", L"3", false},   // no comma
      {L"[]", L"0", false},
      // Base64.
      {L"base64", L"QUJD", true},
      {L"base64", L"QU JD\n", true},
      {L"base64", L"", true},
      {L"base64", L"QQ", false},
      {L"Base64", L"QUJD", false},
      // Operator forms: recognised, never compared.
      {L" == @ xmp:Foo", L"anything", true},
      {L">=@x", L"", true},
      {L"\t<\r\n@x", L"1", true},
      {L"!=@", L"1", true},
      {L"=~ @ xmp:Foo", L"anything", false},
      {L"@xmp:Foo", L"anything", false},
      {L"= @x", L"1", false},
      // Anything else matches nothing; an empty rule constrains nothing.
      {L"anything", L"anything", false},
      {L"^", L"^", false},
      {L"[", L"1", false},
      {L"", L"whatever", true},
  };
  // A registry of its own, serving no helper, is enough here: matching reports no findings, so the
  // rows depend on nothing but the two strings.
  CXMPSchemas reg;
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(std::wstring(row.constraint) + L" / " + row.value));
    std::wstring value = row.value;
    std::wstring constraint = row.constraint;
    bool changed = true;  // cleared on entry
    EXPECT_EQ(reg.IsMatchToConstraint(value, constraint, nullptr, changed), row.met);
    EXPECT_FALSE(changed);
    // Matching must not touch the value unless it sets the flag. This matters for "QU JD\n", which
    // is accepted as base64 with its white space and must stay exactly as written.
    EXPECT_EQ(value, row.value);
  }
}

// A false result together with a set flag tells the caller that the value failed as written but
// that the string now holds a usable replacement. "Q*Q==" loses the star and becomes "QQ==", while
// "***" has no valid character left and becomes empty. Compare "QQ" in the table above, which
// fails on its padding and leaves the flag clear because there is nothing to offer.
TEST(SchemaRulesConstraint, Base64AcceptedOnlyWithInvalidBytesSkippedIsMadeCanonical) {
  const struct {
    const wchar_t* value;
    const wchar_t* canonical;
  } rows[] = {
      {L"QUJD*", L"QUJD"},
      {L"Q*Q==", L"QQ=="},
      {L"QU\x00e9JD", L"QUJD"},  // a non-ASCII character is an invalid byte
      {L"***", L""},
  };
  CXMPSchemas reg;
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.value));
    std::wstring value = row.value;
    std::wstring constraint = L"base64";
    // Starts false, the opposite of the test above, so that a true value can only come from the
    // call.
    bool changed = false;
    EXPECT_FALSE(reg.IsMatchToConstraint(value, constraint, nullptr, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(value, row.canonical);
  }
}

TEST(SchemaRulesConstraint, SetRuleReferenceReadsClauseAndStandard) {
  CXMPSchemas::CValidationRules rules{{L"clause", L"6.7.3"}, {L"standard", L"ISO 19005-1"}};
  // Both strings start with stale text, so the checks show that they are overwritten and not
  // appended to or left alone.
  std::wstring clause = L"old";
  std::wstring standard = L"old";
  SetRuleReference(rules, clause, standard);
  EXPECT_EQ(clause, L"6.7.3");
  EXPECT_EQ(standard, L"ISO 19005-1");
  // An empty rule set has to blank both strings. If they were left alone, the clause and standard
  // of the previous property would show up in the finding for the next one.
  SetRuleReference(CXMPSchemas::CValidationRules{}, clause, standard);
  EXPECT_EQ(clause, L"");
  EXPECT_EQ(standard, L"");
}

// --- Rules and value checks through a recording host ---------------------------------------

const char kNamespaces[] =
    " xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"";

// The registry serves a recording helper; every test checks one value of a
// small packet built for it.
class SchemaRulesTest : public ::testing::Test {
 protected:
  // Serving the helper points the process-wide registry at it, so findings land in this fixture.
  // The property name is set by hand because the checks are called directly, without the walk over
  // a packet that has a current property; it reappears as "xmp:Test" in the expected findings.
  SchemaRulesTest() {
    m_host.Serve(true);
    Reg().m_currentProperty = L"xmp:Test";
    Reg().m_currentField.clear();
  }
  // The two names live in the process-wide registry and would leak into the next test, where a
  // leftover field name changes both the message and its arguments. The helper needs no step here:
  // the destruction of m_host, after this body, releases the registry.
  ~SchemaRulesTest() override {
    Reg().m_currentProperty.clear();
    Reg().m_currentField.clear();
  }

  static CXMPSchemas& Reg() { return XMPSchemas(); }
  pdfxmp_test::CRecordingHelperEx& Host() { return m_host.helper; }

  // Answers from now on: consent for everything, or a refusal of `message`.
  void Answer(bool consent, const wchar_t* message) {
    // Old refusals go first, so a consenting row that follows a refusing one really consents. With
    // consent the message argument is not used.
    Host().refused.clear();
    if (!consent) Host().Refuse(message);
  }
  // Fixing mode and a clean finding list for the next check.
  void Start(bool fixing) {
    // Serving again is what hands the fixing flag to the registry, which copies it at that moment;
    // it also empties the record of removed nodes. The current property and field are not reset
    // here, so a test that sets a field keeps it across calls.
    m_host.Serve(fixing);
    Host().ClearFindings();
  }

  // The root element of `xml`, kept alive by the fixture.
  CQueltXmlNode* Parse(const std::string& xml) {
    // The returned node belongs to its document, so the document has to outlive the check. The
    // vector stores unique_ptrs, and therefore its growth moves the pointers but not the
    // documents, and earlier nodes stay valid.
    m_docs.push_back(pdfxmp_test::ParseXml(xml));
    CQueltXmlNode* root = m_docs.back()->GetRoot();
    // A fatal ASSERT cannot be used in a function that returns a value. The test is marked as
    // failed but goes on, so the null root can still reach the caller.
    EXPECT_NE(root, nullptr) << xml;
    return root;
  }
  // An element xmp:P holding `text` (UTF-8).
  CQueltXmlNode* Element(const std::string& text) {
    // The text is pasted in without escaping, so it must already be valid XML content; a bare "<"
    // or "&" would break the parse.
    return Parse("<xmp:P" + std::string(kNamespaces) + ">" + text + "</xmp:P>");
  }
  // A description carrying xmp:P="`text`" in attribute notation.
  CQueltXmlNode* Description(const std::string& text, CQueltXmlAttribute*& attr) {
    CQueltXmlNode* desc = Parse("<rdf:Description" + std::string(kNamespaces) + " xmp:P=\"" + text + "\"/>");
    attr = nullptr;
    // The attribute is looked up by name because the start tag also carries the two namespace
    // declarations. A failed parse gives a null description, which the loop skips, leaving attr
    // null for the check below.
    for (CQueltXmlAttribute* a = desc ? desc->m_pFirstAttr : nullptr; a; a = a->m_pNext) {
      if (a->m_name == L"xmp:P") attr = a;
    }
    EXPECT_NE(attr, nullptr);
    return desc;
  }

  // Runs the complete value check, type first and rules after it. The rules come in by value and
  // the type, array kind and choice are local copies, so one call cannot influence the next; only
  // the value is passed through by reference, letting a test see whether the correction reached
  // it.
  bool Verify(std::wstring& value, const wchar_t* baseType, CXMPSchemas::CValidationRules rules, CQueltXmlNode* node,
              CQueltXmlAttribute* attr = nullptr, CXMPSchemas::EArrayType array = CXMPSchemas::eSimple) {
    std::wstring type = baseType;
    CXMPSchemas::EChoiceType choice = CXMPSchemas::eNoChoice;
    return Reg().VerifyValue(value, type, array, choice, rules, node, attr);
  }
  // Goes straight to the rules and skips the type check, so any text can serve as a value and each
  // finding comes from a rule.
  bool ByRules(std::wstring& value, CXMPSchemas::CValidationRules rules, CQueltXmlNode* node,
               CQueltXmlAttribute* attr = nullptr, CXMPSchemas::EArrayType array = CXMPSchemas::eSimple) {
    return Reg().CheckByRules(value, array, rules, node, attr);
  }

  // Members are destroyed in reverse order: the parsed documents go first, then the host, which
  // releases the registry and its removed nodes. Those nodes were unlinked from their documents
  // when they were taken out, so they are not deleted twice.
  pdfxmp_test::SchemaHost m_host;
  std::vector<std::unique_ptr<CQueltXmlDocument>> m_docs;
};

// One run of a correction under a fixing mode and an answer.
struct ConsentRow {
  bool fixing;
  bool consent;
  bool result;  // and whether the canonical value was written back
};

// A correction found by the type check needs both fixing mode and consent, so only the first row
// succeeds. The default of a failed constraint follows another policy and is tested with its own
// tables further down.
const ConsentRow kFixOnlyWithConsent[] = {
    {true, true, true},
    {true, false, false},
    {false, true, false},
    {false, false, false},
};

// These two entries restrict nothing. They only travel into the findings as the last two
// arguments, which are empty strings in the tests that pass no reference.
const CXMPSchemas::CValidationRules kReference{{L"clause", L"6.7.3"}, {L"standard", L"ISO 19005-1"}};

TEST_F(SchemaRulesTest, BooleanCaseVariantIsAnErrorCorrectedInFixingModeWithConsent) {
  for (const ConsentRow& row : kFixOnlyWithConsent) {
    SCOPED_TRACE(::testing::Message() << "fixing " << row.fixing << ", consent " << row.consent);
    Start(row.fixing);
    Answer(row.consent, ids::PDFA_LOG_MSG_Metadata_IncorrectValue);
    // The element is built anew for each row, since the first row rewrites it to "True" and the
    // others need the faulty text again.
    CQueltXmlNode* prop = Element("true");
    std::wstring value = L"true";
    EXPECT_EQ(Verify(value, L"Boolean", kReference, prop), row.result);
    EXPECT_EQ(Host().findings, (Findings{Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                                                {L"true", L"xmp:Test", L"6.7.3", L"ISO 19005-1"})}));
    // The element and the caller's string must agree: both get the canonical form or neither does.
    const wchar_t* expected = row.result ? L"True" : L"true";
    EXPECT_EQ(prop->GetNodeContent(), expected);
    EXPECT_EQ(value, expected);
  }
}

// A current field changes the finding in three ways: the message becomes the field variant, the
// rule group becomes the value check instead of the structure, and the field name is put before
// the property name. The digit "0" is corrected to "False", just as a case variant is corrected to
// its canonical spelling.
TEST_F(SchemaRulesTest, DigitBooleanInAFieldIsReportedAsFieldValue) {
  Start(true);
  Reg().m_currentField = L"stDim:unit";
  CQueltXmlNode* prop = Element("0");
  // The item's text node itself may carry the value.
  CQueltXmlNode* text = prop->m_pFirstChild;
  std::wstring value = L"0";
  EXPECT_TRUE(Verify(value, L"Boolean", {}, text));
  EXPECT_EQ(Host().findings,
            (Findings{Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectFieldValue,
                            {L"0", L"stDim:unit", L"xmp:Test", L"", L""})}));
  // The check was given the text node, but the result is read through its parent element, which
  // shows that the text was changed in place.
  EXPECT_EQ(prop->GetNodeContent(), L"False");
}

// A canonical value needs no rewriting, so the check goes on to the rules. The first call has none
// and leaves no finding. The second fails on the constraint, and its finding belongs to the value
// check group, whereas a type error of a property is reported under the structure group.
TEST_F(SchemaRulesTest, CanonicalBooleanPassesToTheRules) {
  Start(true);
  CQueltXmlNode* prop = Element("True");
  std::wstring value = L"True";
  EXPECT_TRUE(Verify(value, L"Boolean", {}, prop));
  CXMPSchemas::CValidationRules rules = kReference;
  rules[L"constraint"] = L"^False$";
  EXPECT_FALSE(Verify(value, L"Boolean", rules, prop));
  EXPECT_EQ(Host().findings, (Findings{Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                                              {L"True", L"xmp:Test", L"6.7.3", L"ISO 19005-1"})}));
}

// The "xmp.iid:" prefix is replaced by "uuid:" and the rest is kept, so "xmp.iid:0a1b" becomes
// "uuid:0a1b". This is severity 1, while the Boolean and Date corrections are severity 2. Without
// the correction the check still fails, even though the finding is only a warning.
TEST_F(SchemaRulesTest, UriInNonCanonicalFormIsAWarningCorrectedInTheAttribute) {
  for (const ConsentRow& row : kFixOnlyWithConsent) {
    SCOPED_TRACE(::testing::Message() << "fixing " << row.fixing << ", consent " << row.consent);
    Start(row.fixing);
    Answer(row.consent, ids::PDFA_LOG_MSG_Metadata_IncorrectValue);
    CQueltXmlAttribute* attr = nullptr;
    CQueltXmlNode* desc = Description("xmp.iid:0a1b", attr);
    std::wstring value = L"xmp.iid:0a1b";
    // The rules are not applied to a value that needed rewriting.
    CXMPSchemas::CValidationRules rules{{L"constraint", L"^never$"}};
    // The constraint "^never$" would add a second finding if the rules ran. The single finding
    // expected below shows that they do not, whether the rewrite is carried out or not.
    EXPECT_EQ(Verify(value, L"URI", rules, desc, attr), row.result);
    EXPECT_EQ(Host().findings, (Findings{Issue(1, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                                                {L"xmp.iid:0a1b", L"xmp:Test", L"", L""})}));
    const wchar_t* expected = row.result ? L"uuid:0a1b" : L"xmp.iid:0a1b";
    EXPECT_EQ(attr->m_value, expected);
    EXPECT_EQ(value, expected);
  }
}

// The time has no zone designator, and the correction completes it with "Z". Date and time digits
// stay as they are.
TEST_F(SchemaRulesTest, DateOutsideTheXmpFormsIsAnErrorRewrittenOnlyWithConsent) {
  for (const ConsentRow& row : kFixOnlyWithConsent) {
    SCOPED_TRACE(::testing::Message() << "fixing " << row.fixing << ", consent " << row.consent);
    Start(row.fixing);
    Answer(row.consent, ids::PDFA_LOG_MSG_Metadata_IncorrectValue);
    CQueltXmlNode* prop = Element("2011-05-03T10:20:30");
    std::wstring value = L"2011-05-03T10:20:30";
    EXPECT_EQ(Verify(value, L"Date", {}, prop), row.result);
    EXPECT_EQ(Host().findings, (Findings{Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                                                {L"2011-05-03T10:20:30", L"xmp:Test", L"", L""})}));
    EXPECT_EQ(prop->GetNodeContent(), row.result ? L"2011-05-03T10:20:30Z" : L"2011-05-03T10:20:30");
  }
}

// Covers the short date forms of year and year with month, a full date with fractional seconds and
// an offset, and coordinates written either with seconds or with decimal minutes. Nothing may be
// reported, although fixing mode is on.
TEST_F(SchemaRulesTest, XmpDatesAndGpsCoordinatesPassSilently) {
  Start(true);
  const struct {
    const wchar_t* type;
    const char* value;
  } rows[] = {{L"Date", "2011"},
              {L"Date", "2011-05"},
              {L"Date", "2011-05-03T10:20:30.25+01:00"},
              {L"GPSCoordinate", "51,30,26N"},
              {L"GPSCoordinate", "0,7.5W"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    CQueltXmlNode* prop = Element(row.value);
    std::wstring value = prop->GetNodeContent();
    EXPECT_TRUE(Verify(value, row.type, {}, prop));
  }
  EXPECT_EQ(Host().findings, Findings{});
}

// None of these has a canonical form to turn into: "yes" is no variant of a Boolean, "4.0" is not
// a whole number, "51,30N" has neither seconds nor a decimal fraction, and February has no 30th
// day. Everything that could prompt a correction is present, namely fixing mode, consent and a
// default, and the value must still stay as found.
TEST_F(SchemaRulesTest, WrongValueIsAnErrorWithoutCorrectionOrRules) {
  const struct {
    const wchar_t* type;
    const char* value;
  } rows[] = {{L"Boolean", "yes"}, {L"Integer", "4.0"}, {L"GPSCoordinate", "51,30N"}, {L"Date", "2011-02-30"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    Start(true);
    CQueltXmlNode* prop = Element(row.value);
    std::wstring value = prop->GetNodeContent();
    // A separate copy is needed because the check may write into value; the expected finding and
    // the comparisons below refer to the original text.
    const std::wstring asFound = value;
    CXMPSchemas::CValidationRules rules{{L"constraint", L"^never$"}, {L"default", L"0"}};
    EXPECT_FALSE(Verify(value, row.type, rules, prop));
    EXPECT_EQ(Host().findings, (Findings{Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                                                {asFound.c_str(), L"xmp:Test", L"", L""})}));
    EXPECT_EQ(prop->GetNodeContent(), asFound);
    EXPECT_EQ(value, asFound);
  }
}

TEST_F(SchemaRulesTest, ValueOfAnUndefinedTypeIsNotReportedAgain) {
  Start(true);
  CQueltXmlNode* prop = Element("x");
  std::wstring value = L"x";
  // The helper's structure is the one the registry points to, so the type counts as already known
  // to be undefined. The value still fails, but silently; "Dimensions" is not in the set and gets
  // the usual finding.
  Host().m_rdf.m_undefinedTypes.insert(L"Colorant");
  EXPECT_FALSE(Verify(value, L"Colorant", {}, prop));
  EXPECT_EQ(Host().findings, Findings{});
  EXPECT_FALSE(Verify(value, L"Dimensions", {}, prop));
  EXPECT_EQ(Host().findings, (Findings{Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                                              {L"x", L"xmp:Test", L"", L""})}));
}

// Consent and fixing mode are not enough if the text has no place to go. In the first call the
// element holds a child element instead of text, in the second there is no node at all. Each
// problem is still reported, and the caller's string keeps "true" so that it does not claim a
// change the packet lacks.
TEST_F(SchemaRulesTest, CorrectionThatCannotBeWrittenFails) {
  Start(true);
  CQueltXmlNode* prop = Parse("<xmp:P" + std::string(kNamespaces) + "><xmp:Q>true</xmp:Q></xmp:P>");
  std::wstring value = L"true";
  EXPECT_FALSE(Verify(value, L"Boolean", {}, prop));
  EXPECT_FALSE(Verify(value, L"Boolean", {}, nullptr));
  EXPECT_EQ(Host().findings.size(), 2u);
  EXPECT_EQ(value, L"true");
  EXPECT_EQ(prop->m_pFirstChild->GetNodeContent(), L"true");
}

// The list of a closed choice names the values the schema defines; a value
// of the right type outside it is a warning and is never rewritten, even
// with a default and consent in fixing mode. Without a closed choice the
// same list binds the value as before, and other constraint forms bind a
// closed choice too.
TEST_F(SchemaRulesTest, ClosedChoiceIsJudgedByItsTypeNotByItsList) {
  const struct {
    CXMPSchemas::EChoiceType choice;
    const wchar_t* constraint;
    const char* value;
    bool result;
    int severity;  // 0: no finding
    const wchar_t* kept;
  } rows[] = {
      {CXMPSchemas::eClosedChoice, L"^1|2$", "13", true, 1, L"13"},
      {CXMPSchemas::eClosedChoice, L"^1|2$", "2", true, 0, L"2"},
      {CXMPSchemas::eOpenChoice, L"^1|2$", "13", true, 2, L"0"},
      {CXMPSchemas::eNoChoice, L"^1|2$", "13", true, 2, L"0"},
      {CXMPSchemas::eClosedChoice, L"[0,5]", "13", true, 2, L"0"},
  };
  // For "13" against "^1|2$", only the closed choice gives a warning and keeps the value. The open
  // choice and no choice give an error and take the default. The last row shows that the exemption
  // covers the list form alone: a range still binds a closed choice.
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "choice " << row.choice << ", value " << row.value);
    Start(true);
    CQueltXmlNode* prop = Element(row.value);
    std::wstring value = prop->GetNodeContent();
    std::wstring type = L"Integer";
    CXMPSchemas::EArrayType array = CXMPSchemas::eSimple;
    CXMPSchemas::EChoiceType choice = row.choice;
    CXMPSchemas::CValidationRules rules = kReference;
    rules[L"constraint"] = row.constraint;
    // The default "0" is itself outside "^1|2$", yet the rows with that list expect it to be
    // written and the check to succeed. A default is therefore taken as it stands and not matched
    // against the constraint.
    rules[L"default"] = L"0";
    EXPECT_EQ(Reg().VerifyValue(value, type, array, choice, rules, prop, nullptr), row.result);
    const Findings expected =
        row.severity == 0 ? Findings{}
                          : Findings{Issue(row.severity, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                                           {L"13", L"xmp:Test", L"6.7.3", L"ISO 19005-1"})};
    EXPECT_EQ(Host().findings, expected);
    EXPECT_EQ(prop->GetNodeContent(), row.kept);
    EXPECT_EQ(value, row.kept);
  }
}

TEST(SchemaRulesNoHelper, ReportsCountAsConsentAndObjectRulePasses) {
  CXMPSchemas reg;  // serves no helper, has no packet structure
  // The flag is set directly because no helper is served from which it could be copied.
  reg.m_bFix = true;
  auto doc = pdfxmp_test::ParseXml("<xmp:P>1</xmp:P>");
  CQueltXmlNode* prop = doc->GetRoot();
  std::wstring value = L"1";
  std::wstring type = L"Boolean";
  CXMPSchemas::EArrayType array = CXMPSchemas::eSimple;
  CXMPSchemas::EChoiceType choice = CXMPSchemas::eNoChoice;
  CXMPSchemas::CValidationRules none;
  // With no helper to ask, the report counts as consent; together with the fixing flag this is
  // enough to turn "1" into "True".
  EXPECT_TRUE(reg.VerifyValue(value, type, array, choice, none, prop, nullptr));
  EXPECT_EQ(prop->GetNodeContent(), L"True");

  CXMPSchemas::CValidationRules rules{
      {L"object", L"^Page$"}, {L"status", L"prohibited"}, {L"subst", L"xmp:New"}};
  value = L"True";
  // The prohibited status fails (consent), the object rule passes.
  EXPECT_FALSE(reg.CheckByRules(value, array, rules, prop, nullptr));
  // With the status gone only the object rule is left to decide, since a replacement name alone
  // prohibits nothing. There is no helper to supply an object name, so "^Page$" has nothing to
  // compare and passes.
  rules.erase(L"status");
  EXPECT_TRUE(reg.CheckByRules(value, array, rules, prop, nullptr));
}

// --- CheckByRules ----------------------------------------------------------------------------

TEST_F(SchemaRulesTest, EmptyRulesPass) {
  Start(true);
  std::wstring value = L"anything";
  EXPECT_TRUE(ByRules(value, {}, Element("anything")));
  EXPECT_EQ(Host().findings, Findings{});
}

TEST_F(SchemaRulesTest, ProhibitedPropertyRecordsItsReplacementAndFailsOnConsent) {
  // The expected result is the opposite of the consent, whatever the fixing mode: agreeing that
  // the property must be replaced makes the check fail, and refusing lets it pass.
  const ConsentRow rows[] = {{true, true, false}, {true, false, true}, {false, true, false}, {false, false, true}};
  for (const ConsentRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << "fixing " << row.fixing << ", consent " << row.consent);
    Start(row.fixing);
    // Without this, the entry left by the first row would satisfy the comparison below in later
    // rows even if nothing were recorded.
    Host().m_rdf.m_replacementProperties.clear();
    Answer(row.consent, ids::PDFA_LOG_MSG_Metadata_ProhibitedPropertyMustBeReplaceWith);
    std::wstring value = L"old value";
    CXMPSchemas::CValidationRules rules{{L"status", L"deprecated"}, {L"subst", L"xmp:New"}};
    EXPECT_EQ(ByRules(value, rules, Element("old value")), row.result);
    EXPECT_EQ(Host().findings, (Findings{Issue(2, ids::V_MetaXMPValueCheck,
                                                ids::PDFA_LOG_MSG_Metadata_ProhibitedPropertyMustBeReplaceWith,
                                                {L"xmp:Test", L"xmp:New", nullptr, nullptr})}));
    // The old value is stored under the name of the new property. This is expected in the refused
    // rows as well, so an entry here does not mean that the user agreed.
    EXPECT_EQ(Host().m_rdf.m_replacementProperties,
              (std::map<std::wstring, std::wstring>{{L"xmp:New", L"old value"}}));
  }
}

// The value "a" breaks the constraint "^x$", so any run that reaches the constraint leaves a
// finding. None appears for the array item in fixing mode, which shows that the check stops at the
// status. The rules name no replacement property, so the status itself reports nothing either.
TEST_F(SchemaRulesTest, ProhibitedArrayItemInFixingModeStopsBeforeTheOtherRules) {
  CXMPSchemas::CValidationRules rules{{L"status", L"prohibited"}, {L"constraint", L"^x$"}};
  Start(true);
  CQueltXmlNode* bag = Parse("<rdf:Bag" + std::string(kNamespaces) + "><rdf:li>a</rdf:li></rdf:Bag>");
  std::wstring value = L"a";
  EXPECT_FALSE(ByRules(value, rules, bag->m_pFirstChild, nullptr, CXMPSchemas::eBag));
  EXPECT_EQ(Host().findings, Findings{});

  // Without fixing the constraint is still checked; a simple value too.
  Start(false);
  EXPECT_FALSE(ByRules(value, rules, bag->m_pFirstChild, nullptr, CXMPSchemas::eBag));
  Start(true);
  // Fixing mode is on again but the value is simple, so the early stop does not apply and the
  // constraint is reported.
  EXPECT_FALSE(ByRules(value, rules, Element("a")));
  EXPECT_EQ(Host().findings, (Findings{Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                                              {L"a", L"xmp:Test", L"", L""})}));
}

TEST_F(SchemaRulesTest, CountRuleReportsOnceAndRemovesExcessItemsWithConsent) {
  // The limit is the number at the start of the text: " +1" and "1 item" both mean 1, while "abc"
  // and the empty text set no limit. Four items against a limit of 4 are accepted, against 3 they
  // are reported. Items are removed only with both fixing mode and consent, otherwise all four
  // stay.
  const struct {
    const wchar_t* count;
    bool fixing;
    bool consent;
    bool reported;
    size_t itemsLeft;
  } rows[] = {
      {L"2", true, true, true, 2},   {L"2", true, false, true, 4},  {L"2", false, true, true, 4},
      {L"4", true, true, false, 4},  // at the limit
      {L"3", true, true, true, 3},   // one past it
      {L" +1", true, true, true, 1}, {L"1 item", true, true, true, 1}, {L"abc", true, true, false, 4},
      {L"", true, true, false, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "count \"" << Narrow(row.count) << "\", fixing " << row.fixing
                                      << ", consent " << row.consent);
    Start(row.fixing);
    Answer(row.consent, ids::PDFA_LOG_MSG_Metadata_PropertyEntriesRestricted);
    // The comment between the items must neither count as an entry nor be removed with the excess.
    CQueltXmlNode* bag = Parse("<rdf:Bag" + std::string(kNamespaces) +
                               "><rdf:li>a</rdf:li><!-- note --><rdf:li>b</rdf:li><rdf:li>c</rdf:li>"
                               "<rdf:li>d</rdf:li></rdf:Bag>");
    // The items are collected before the rule runs, because removal unlinks them from the
    // container. The pointers stay readable afterwards, since the registry holds removed nodes
    // until its record is cleared.
    std::vector<CQueltXmlNode*> items;
    for (CQueltXmlNode* c = bag->m_pFirstChild; c; c = c->m_pNext) {
      if (c->m_name == L"rdf:li") items.push_back(c);
    }
    ASSERT_EQ(items.size(), 4u);
    std::wstring value = L"a";
    // The first item alone triggers the check of the whole container. The result is true even when
    // the limit is exceeded: the excess is a matter of the container, not a fault of this item's
    // value.
    EXPECT_TRUE(ByRules(value, {{L"count", row.count}}, items[0], nullptr, CXMPSchemas::eBag));
    Findings expected;
    if (row.reported) {
      expected.push_back(Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_PropertyEntriesRestricted,
                               {L"xmp:Test", row.count, nullptr, nullptr}));
    }
    EXPECT_EQ(Host().findings, expected);
    // The walk applies the rule to every item still there: the container is
    // still reported once.
    for (size_t i = 1; i < items.size(); ++i) {
      // A removed item is no longer part of the packet, so the simulated walk has to pass over it.
      // In the refused rows nothing was removed, and the remaining calls show that an oversized
      // container is not reported again for its other items.
      if (Reg().IsRemovedNode(items[i])) continue;
      std::wstring item = items[i]->GetNodeContent();
      ByRules(item, {{L"count", row.count}}, items[i], nullptr, CXMPSchemas::eBag);
    }
    EXPECT_EQ(Host().findings, expected);
    std::wstring left;
    size_t comments = 0;
    for (CQueltXmlNode* c = bag->m_pFirstChild; c; c = c->m_pNext) {
      if (c->m_type == eCommentNode) ++comments;
      if (c->m_name == L"rdf:li") left += c->GetNodeContent();
    }
    // The leading items survive and the surplus is cut from the end: with a limit of 2, "ab" is
    // left, and the items at index 2 and 3 are recorded as removed.
    EXPECT_EQ(left, std::wstring(L"abcd").substr(0, row.itemsLeft));
    EXPECT_EQ(comments, 1u);
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(Reg().IsRemovedNode(items[i]), i >= row.itemsLeft);
  }
}

TEST_F(SchemaRulesTest, CountRuleIgnoresSimpleValues) {
  Start(true);
  CQueltXmlNode* prop = Element("a");
  std::wstring value = L"a";
  // A limit of 0 would be exceeded by any container with an item, so passing without a finding
  // shows that the count is not applied to a simple value.
  EXPECT_TRUE(ByRules(value, {{L"count", L"0"}}, prop));
  EXPECT_EQ(Host().findings, Findings{});
}

TEST_F(SchemaRulesTest, ObjectRuleChecksTheHelpersObjectName) {
  // The rule uses the same list form as a constraint and is met when the helper's object name is
  // one of the alternatives. A mismatch is a warning that names the actual object, yet it makes
  // the check fail.
  const struct {
    const char* objectName;
    const wchar_t* rule;
    bool passes;
  } rows[] = {
      {"Catalog", L"^Page|Annot$", false},
      {"Catalog", L"^Page|Catalog$", true},
      {"", L"^Page$", true},  // no object name: nothing to check
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.objectName);
    Start(false);
    // The helper is shared by all rows, so the name is set each time, the empty one included.
    Host().m_objectName = row.objectName;
    std::wstring value = L"v";
    EXPECT_EQ(ByRules(value, {{L"object", row.rule}}, Element("v")), row.passes);
    Findings expected;
    if (!row.passes) {
      expected.push_back(Issue(1, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_PropertyUsedForWrongObject,
                               {L"Catalog", L"xmp:Test", L"Kelvora", L"pdfa"}));
    }
    EXPECT_EQ(Host().findings, expected);
  }
}

TEST_F(SchemaRulesTest, FailingConstraintTakesItsDefaultOnConsentInAnyMode) {
  // Here consent alone decides and the fixing mode has no effect, unlike the corrections of the
  // type check. The value 7 lies outside "[0,5]" and is replaced by 5, the upper bound that the
  // square bracket includes.
  const ConsentRow rows[] = {{true, true, true}, {false, true, true}, {true, false, false}, {false, false, false}};
  for (const ConsentRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << "fixing " << row.fixing << ", consent " << row.consent);
    Start(row.fixing);
    Answer(row.consent, ids::PDFA_LOG_MSG_Metadata_IncorrectValue);
    CQueltXmlNode* prop = Element("7");
    std::wstring value = L"7";
    CXMPSchemas::CValidationRules rules = kReference;
    rules[L"constraint"] = L"[0,5]";
    rules[L"default"] = L"5";
    EXPECT_EQ(ByRules(value, rules, prop), row.result);
    EXPECT_EQ(Host().findings, (Findings{Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                                                {L"7", L"xmp:Test", L"6.7.3", L"ISO 19005-1"})}));
    EXPECT_EQ(prop->GetNodeContent(), row.result ? L"5" : L"7");
    EXPECT_EQ(value, row.result ? L"5" : L"7");
  }
}

// Each of the three calls fails for another reason: no default to offer, no node to write to, and
// an element with no text to replace. Consent is given throughout, so the missing correction is
// what makes them fail, and each call leaves one finding.
TEST_F(SchemaRulesTest, FailingConstraintWithoutCorrectionFails) {
  Start(true);
  CQueltXmlNode* prop = Element("7");
  std::wstring value = L"7";
  CXMPSchemas::CValidationRules rules{{L"constraint", L"^1|2$"}};
  EXPECT_FALSE(ByRules(value, rules, prop));
  EXPECT_EQ(prop->GetNodeContent(), L"7");
  // Without a node there is nowhere to write the default.
  rules[L"default"] = L"1";
  EXPECT_FALSE(ByRules(value, rules, nullptr));
  // An element without text cannot take it either.
  CQueltXmlNode* empty = Parse("<xmp:P" + std::string(kNamespaces) + "/>");
  std::wstring emptyValue;
  EXPECT_FALSE(ByRules(emptyValue, rules, empty));
  // The default must not be forced in by creating a new text node; the element stays empty, and so
  // does the caller's string.
  EXPECT_EQ(empty->m_pFirstChild, nullptr);
  EXPECT_EQ(emptyValue, L"");
  EXPECT_EQ(Host().findings.size(), 3u);
}

TEST_F(SchemaRulesTest, DefaultGoesIntoTheAttributeAndFieldFindingsNameTheField) {
  // Fixing mode is off on purpose: the default is still written, because a failed constraint asks
  // for consent only.
  Start(false);
  Reg().m_currentField = L"stEvt:action";
  CQueltXmlAttribute* attr = nullptr;
  CQueltXmlNode* desc = Description("bogus", attr);
  std::wstring value = L"bogus";
  CXMPSchemas::CValidationRules rules{{L"constraint", L"^created|saved$"}, {L"default", L"saved"}};
  EXPECT_TRUE(ByRules(value, rules, desc, attr));
  EXPECT_EQ(Host().findings,
            (Findings{Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectFieldValue,
                            {L"bogus", L"stEvt:action", L"xmp:Test", L"", L""})}));
  // When an attribute is passed, the correction goes into it and not into the content of the
  // description element that carries it.
  EXPECT_EQ(attr->m_value, L"saved");
}

TEST_F(SchemaRulesTest, Base64ValueIsReplacedByItsCanonicalEncodingOnConsent) {
  const ConsentRow rows[] = {{true, true, true}, {false, true, true}, {true, false, false}};
  for (const ConsentRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << "fixing " << row.fixing << ", consent " << row.consent);
    Start(row.fixing);
    Answer(row.consent, ids::PDFA_LOG_MSG_Metadata_IncorrectValue);
    CQueltXmlNode* prop = Element("QU*JD");
    std::wstring value = L"QU*JD";
    // The canonical encoding wins over the default.
    CXMPSchemas::CValidationRules rules{{L"constraint", L"base64"}, {L"default", L""}};
    // Skipping the star in "QU*JD" gives "QUJD", which replaces the value. If the default were
    // preferred, its empty text would wipe the value out.
    EXPECT_EQ(ByRules(value, rules, prop), row.result);
    EXPECT_EQ(Host().findings, (Findings{Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectValue,
                                                {L"QU*JD", L"xmp:Test", L"", L""})}));
    EXPECT_EQ(prop->GetNodeContent(), row.result ? L"QUJD" : L"QU*JD");
    EXPECT_EQ(value, row.result ? L"QUJD" : L"QU*JD");
  }
  // Valid base64 needs neither a report nor a rewrite, so the finding list has to stay empty.
  Start(true);
  std::wstring valid = L"QUJD";
  EXPECT_TRUE(ByRules(valid, {{L"constraint", L"base64"}}, Element("QUJD")));
  EXPECT_EQ(Host().findings, Findings{});
}

TEST_F(SchemaRulesTest, LongValuesAreShownCut) {
  // Up to 76 characters are shown in full. From 77 on, the first 76 are followed by three dots, so
  // a value of 77 characters appears as 79.
  const struct {
    size_t length;
    bool cut;
  } rows[] = {{76, false}, {77, true}, {100, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.length);
    Start(false);
    std::wstring value(row.length, L'x');
    // A different first character makes the start recognisable, so text cut from the wrong end
    // would not compare equal.
    value[0] = L'a';
    EXPECT_FALSE(ByRules(value, {{L"constraint", L"^y$"}}, nullptr));
    // A fatal check, because the next lines read the first finding and must not index an empty
    // list.
    ASSERT_EQ(Host().findings.size(), 1u);
    const std::wstring shown = row.cut ? value.substr(0, 76) + L"..." : value;
    EXPECT_EQ(Host().findings[0].args[0], shown);
  }
}

TEST_F(SchemaRulesTest, AllRulesMustPass) {
  Start(false);
  CXMPSchemas::CValidationRules rules{
      {L"status", L"prohibited"}, {L"subst", L"xmp:New"}, {L"constraint", L"^v$"}, {L"object", L"^Page$"}};
  Host().m_objectName = "Page";
  std::wstring value = L"v";
  // Status fails (consent), object and constraint pass.
  EXPECT_FALSE(ByRules(value, rules, Element("v")));
  // The refusal lets the status rule pass, and it stays in force for the third call as well. There
  // the false result can therefore only come from the object rule, which no longer finds "Page".
  Host().Refuse(ids::PDFA_LOG_MSG_Metadata_ProhibitedPropertyMustBeReplaceWith);
  EXPECT_TRUE(ByRules(value, rules, Element("v")));
  Host().m_objectName = "Annot";
  EXPECT_FALSE(ByRules(value, rules, Element("v")));
  // The list covers all three calls because Start is not called between them. The status is
  // reported each time, refused or not, and the object mismatch follows it in the last call; the
  // constraint "^v$" is met and adds nothing.
  EXPECT_EQ(Host().Messages(), (std::vector<std::wstring>{
                                   ids::PDFA_LOG_MSG_Metadata_ProhibitedPropertyMustBeReplaceWith,
                                   ids::PDFA_LOG_MSG_Metadata_ProhibitedPropertyMustBeReplaceWith,
                                   ids::PDFA_LOG_MSG_Metadata_ProhibitedPropertyMustBeReplaceWith,
                                   ids::PDFA_LOG_MSG_Metadata_PropertyUsedForWrongObject,
                               }));
}

}  // namespace
