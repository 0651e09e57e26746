// Value-type grammar: strict reading (ParsePropertyType), lenient reading
// and repair (CheckSchemaValueType), container names.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPValueTypes.h"
#include "metadata_test_support.h"

namespace {

using pdfxmp_test::Narrow;

// --- Strict reader ---------------------------------------------------------------------

struct StrictRow {
  const wchar_t* text;
  bool result;
  // Compared on failing rows too, so it holds whatever the reader had stored by then; an empty
  // string means that no type name was stored.
  const wchar_t* base;
  CXMPSchemas::EArrayType array;
  CXMPSchemas::EChoiceType choice;
  bool langAlt;
};

// Each row lists the return value and the outputs the strict reader must leave. For "bag closed
// Choice of Text" the word "bag" sets eBag, "closed" sets eClosedChoice, "Choice" and "of" only
// link the parts, and "Text" becomes the base. "Lang Foo" fails with eSimple and no langAlt, so
// "Lang" alone stores nothing before the second word is known.
TEST(SchemaTypesStrict, ReadsEveryFormOfTheGrammar) {
  const StrictRow rows[] = {
      {L"Text", true, L"Text", CXMPSchemas::eSimple, CXMPSchemas::eNoChoice, false},
      {L"bag ProperName", true, L"ProperName", CXMPSchemas::eBag, CXMPSchemas::eNoChoice, false},
      {L"seq Date", true, L"Date", CXMPSchemas::eSeq, CXMPSchemas::eNoChoice, false},
      {L"alt Text", true, L"Text", CXMPSchemas::eAlt, CXMPSchemas::eNoChoice, false},
      {L"Lang Alt", true, L"Text", CXMPSchemas::eAlt, CXMPSchemas::eNoChoice, true},
      // Keywords are case-sensitive: "lang alt" is two type names.
      {L"lang alt", true, L"alt", CXMPSchemas::eSimple, CXMPSchemas::eNoChoice, false},
      {L"Lang Foo", false, L"", CXMPSchemas::eSimple, CXMPSchemas::eNoChoice, false},
      // A single token is always a type name.
      {L"bag", true, L"bag", CXMPSchemas::eSimple, CXMPSchemas::eNoChoice, false},
      {L"Lang", true, L"Lang", CXMPSchemas::eSimple, CXMPSchemas::eNoChoice, false},
      {L"closed Choice of Text", true, L"Text", CXMPSchemas::eSimple, CXMPSchemas::eClosedChoice, false},
      {L"open Choice", true, L"", CXMPSchemas::eSimple, CXMPSchemas::eOpenChoice, false},
      {L"closed", true, L"", CXMPSchemas::eSimple, CXMPSchemas::eClosedChoice, false},
      {L"Choice of Text", true, L"Text", CXMPSchemas::eSimple, CXMPSchemas::eOpenChoice, false},
      // The choice kind is written before the failure is noticed.
      {L"open Text", false, L"", CXMPSchemas::eSimple, CXMPSchemas::eOpenChoice, false},
      // "of" outside a choice is a type name, overwritten by the next one.
      {L"bag of Text", true, L"Text", CXMPSchemas::eBag, CXMPSchemas::eNoChoice, false},
      {L"of", true, L"of", CXMPSchemas::eSimple, CXMPSchemas::eNoChoice, false},
      {L"OPEN Choice of Text", true, L"Text", CXMPSchemas::eSimple, CXMPSchemas::eOpenChoice, false},
      {L"bag closed Choice of Text", true, L"Text", CXMPSchemas::eBag, CXMPSchemas::eClosedChoice, false},
      {L" \tseq\r\n  Date \n", true, L"Date", CXMPSchemas::eSeq, CXMPSchemas::eNoChoice, false},
      {L"", true, L"", CXMPSchemas::eSimple, CXMPSchemas::eNoChoice, false},
  };
  // One registry reads every row, so the results must not depend on texts read earlier.
  CXMPSchemas reg;
  for (const StrictRow& row : rows) {
    SCOPED_TRACE(Narrow(row.text));
    // The outputs are declared inside the loop because the reader only sets them. Kept across
    // rows, the eBag from "bag ProperName" would still stand when a later row without a container
    // expects eSimple.
    std::wstring base;
    CXMPSchemas::EArrayType array = CXMPSchemas::eSimple;
    CXMPSchemas::EChoiceType choice = CXMPSchemas::eNoChoice;
    bool langAlt = false;
    bool structure = false;
    // A non-fatal check, because the outputs are compared after a failure as well: "open Text"
    // returns false but must leave eOpenChoice behind.
    EXPECT_EQ(reg.ParsePropertyType(row.text, base, array, choice, langAlt, structure), row.result);
    EXPECT_EQ(base, row.base);
    EXPECT_EQ(array, row.array);
    EXPECT_EQ(choice, row.choice);
    EXPECT_EQ(langAlt, row.langAlt);
    // No value type is defined in this registry, so even a single bare name must leave the flag at
    // its starting value.
    EXPECT_FALSE(structure);
  }
}

// Every output starts with a value that is not its neutral one, so a hidden reset would show.
// Callers therefore have to initialise all five outputs before each call.
TEST(SchemaTypesStrict, OnlySetsOutputsAndNeverResetsThem) {
  CXMPSchemas reg;
  std::wstring base = L"Before";
  CXMPSchemas::EArrayType array = CXMPSchemas::eSeq;
  CXMPSchemas::EChoiceType choice = CXMPSchemas::eClosedChoice;
  bool langAlt = true;
  bool structure = true;
  EXPECT_TRUE(reg.ParsePropertyType(L"Integer", base, array, choice, langAlt, structure));
  EXPECT_EQ(base, L"Integer");
  EXPECT_EQ(array, CXMPSchemas::eSeq);
  EXPECT_EQ(choice, CXMPSchemas::eClosedChoice);
  EXPECT_TRUE(langAlt);
  // "Integer" has no definition here, yet the flag stays true: the reader raises it for a
  // structure but does not lower it for other types.
  EXPECT_TRUE(structure);
  // A choice already in force makes "of" a keyword: no type name is read.
  base = L"Before";
  // choice still holds eClosedChoice from the first call. With eNoChoice the same text gives the
  // type name "of", as the table above expects.
  EXPECT_TRUE(reg.ParsePropertyType(L"of", base, array, choice, langAlt, structure));
  EXPECT_EQ(base, L"Before");
  // On failure the outputs keep what the text set before it failed.
  array = CXMPSchemas::eSimple;
  // "bag" is stored at once, then "closed" needs "Choice" as the next word and meets "Text". The
  // type name is never reached, so base keeps its earlier value.
  EXPECT_FALSE(reg.ParsePropertyType(L"bag closed Text", base, array, choice, langAlt, structure));
  EXPECT_EQ(array, CXMPSchemas::eBag);
  EXPECT_EQ(base, L"Before");
}

// A registry whose predefined schemas define "Dimensions" with fields and
// whose packet defines "Colorant" and references "Thumb" without a
// definition.
class SchemaTypesStructure : public ::testing::Test {
 protected:
  // One node serves both definitions, since these tests depend only on whether the entry holds a
  // node or null.
  SchemaTypesStructure() : m_defNode(eElementNode, L"rdf:li", L"", -1) {
    m_reg.m_predefined.m_typeDefinitions[L"Dimensions"] = &m_defNode;
    m_packet.m_typeDefinitions[L"Colorant"] = &m_defNode;
    // The key is present with a null node, so looking for the key alone would take Thumb for a
    // structure.
    m_packet.m_typeDefinitions[L"Thumb"] = nullptr;
    m_reg.m_pRDF = &m_packet;
  }
  // Runs before the members are destroyed, so the registry no longer points to m_defNode or
  // m_packet, which belong to the fixture, when its own destructor runs.
  ~SchemaTypesStructure() override {
    m_reg.m_predefined.m_typeDefinitions.clear();
    m_reg.m_pRDF = nullptr;
  }

  // Starts from neutral outputs on each call; a structure flag left over from an earlier text
  // would otherwise stay true. The text itself must be readable, or the check inside reports a
  // failure.
  bool IsStructure(const std::wstring& text) {
    std::wstring base;
    CXMPSchemas::EArrayType array = CXMPSchemas::eSimple;
    CXMPSchemas::EChoiceType choice = CXMPSchemas::eNoChoice;
    bool langAlt = false;
    bool structure = false;
    EXPECT_TRUE(m_reg.ParsePropertyType(text, base, array, choice, langAlt, structure));
    return structure;
  }

  // Members are destroyed in reverse order, so the node and the packet outlive the registry that
  // refers to them. Keep m_reg last.
  CQueltXmlNode m_defNode;
  CXMPSchemas::CRDFStructure m_packet;
  CXMPSchemas m_reg;
};

TEST_F(SchemaTypesStructure, BareNameDefinedWithNodeIsAStructure) {
  EXPECT_TRUE(IsStructure(L"Colorant"));    // the packet's own value type
  EXPECT_TRUE(IsStructure(L"Dimensions"));  // a predefined value type
  EXPECT_FALSE(IsStructure(L"Thumb"));      // referenced, not defined
  EXPECT_FALSE(IsStructure(L"Text"));
  EXPECT_FALSE(IsStructure(L""));
}

// The flag depends on the text as written, not on the type name read from it. Leading blanks are
// skipped when the name is read, yet " Colorant" is not a structure while "Colorant" is.
TEST_F(SchemaTypesStructure, TextWithKeywordsOrBlanksIsNotABareName) {
  EXPECT_FALSE(IsStructure(L"bag Colorant"));
  EXPECT_FALSE(IsStructure(L"seq Dimensions"));
  EXPECT_FALSE(IsStructure(L" Colorant"));
}

TEST_F(SchemaTypesStructure, WithoutPacketOnlyThePredefinedSchemasCount) {
  // A null packet is a valid state: the lookup goes on with the predefined schemas, although
  // m_packet itself still holds Colorant.
  m_reg.m_pRDF = nullptr;
  EXPECT_FALSE(IsStructure(L"Colorant"));
  EXPECT_TRUE(IsStructure(L"Dimensions"));
}

// --- Lenient reader --------------------------------------------------------------------

struct LenientRow {
  const wchar_t* text;
  // Given for every row; it equals text where no repair is expected.
  const wchar_t* after;
  const wchar_t* base;
  bool changed;
};

// Differs from the strict reader in its default: "open" and the empty text give the base "Text",
// where the strict reader leaves it empty. In "closed Text" the second word is replaced by
// "Choice", so the repaired text names no type and the base again falls back to "Text".
TEST(SchemaTypesLenient, RepairsKeywordFormsAndFindsTheBaseType) {
  const LenientRow rows[] = {
      {L"Bag ProperName", L"bag ProperName", L"ProperName", true},
      {L"SEQ Date", L"seq Date", L"Date", true},
      {L"Alt Text", L"alt Text", L"Text", true},
      {L"Lang Text", L"Lang Alt", L"Text", true},
      {L"Lang Foo", L"Lang Alt", L"Text", true},
      {L"Choice of Text", L"open Choice of Text", L"Text", true},
      {L"closed Text", L"closed Choice", L"Text", true},
      {L"CLOSED choice of Text", L"CLOSED Choice of Text", L"Text", true},
      {L"bag Choice of Text", L"bag open Choice of Text", L"Text", true},
      // A repaired text is rebuilt with single spaces.
      {L"  Bag \t ProperName\n", L"bag ProperName", L"ProperName", true},
      {L"open", L"open", L"Text", false},
      {L"MyType", L"MyType", L"MyType", false},
      {L"", L"", L"Text", false},
      {L"lang alt", L"lang alt", L"alt", false},
      {L"bag", L"bag", L"bag", false},
      {L"OPEN Choice of Text", L"OPEN Choice of Text", L"Text", false},
      {L"closed Choice of Text", L"closed Choice of Text", L"Text", false},
      {L"Lang Alt", L"Lang Alt", L"Text", false},
      // Without a repair the text keeps its separators.
      {L"  bag \t ProperName", L"  bag \t ProperName", L"ProperName", false},
  };
  for (const LenientRow& row : rows) {
    SCOPED_TRACE(Narrow(row.text));
    std::wstring text = row.text;
    std::wstring base;
    bool changed = false;
    // True for every row, even the odd ones, because none has more than four tokens; only the
    // token limit tested below makes the call fail.
    EXPECT_TRUE(CheckSchemaValueType(text, base, changed));
    EXPECT_EQ(text, row.after);
    EXPECT_EQ(base, row.base);
    EXPECT_EQ(changed, row.changed);
  }
}

TEST(SchemaTypesLenient, TokenLimit) {
  // Six tokens are read, seven are refused without touching anything.
  std::wstring six = L"Bag a b c d e";
  std::wstring base;
  bool changed = false;
  // "Bag" plus five names make six tokens. Each plain name replaces the one before, so "e" remains
  // as the base, and lowering "Bag" sets the flag.
  EXPECT_TRUE(CheckSchemaValueType(six, base, changed));
  EXPECT_EQ(six, L"bag a b c d e");
  EXPECT_EQ(base, L"e");
  EXPECT_TRUE(changed);

  std::wstring seven = L"Bag a b c d e f";
  // A marker value, so that a refusal that had already cleared or filled the base would show.
  base = L"untouched";
  changed = false;
  EXPECT_FALSE(CheckSchemaValueType(seven, base, changed));
  EXPECT_EQ(seven, L"Bag a b c d e f");
  EXPECT_EQ(base, L"untouched");
  EXPECT_FALSE(changed);
  // Stops the build if the limit changes, since both texts would then need a new number of tokens.
  static_assert(kMaxValueTypeTokens == 6, "the rows above are written for six tokens");
}

// One flag can thus be passed through several checks and tell at the end whether any of them made
// a repair.
TEST(SchemaTypesLenient, NeverClearsChanged) {
  std::wstring text = L"Text";
  std::wstring base;
  bool changed = true;
  EXPECT_TRUE(CheckSchemaValueType(text, base, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(text, L"Text");
}

// Ties the two readers together: whatever the lenient one repairs, the strict one must accept. The
// bases may differ: "closed Text" becomes "closed Choice", whose strict base is empty while the
// lenient one is "Text".
TEST(SchemaTypesLenient, RepairedTextsReadStrictly) {
  struct Row {
    const wchar_t* text;
    CXMPSchemas::EArrayType array;
    CXMPSchemas::EChoiceType choice;
    const wchar_t* base;
  };
  const Row rows[] = {
      {L"Bag ProperName", CXMPSchemas::eBag, CXMPSchemas::eNoChoice, L"ProperName"},
      {L"Lang Foo", CXMPSchemas::eAlt, CXMPSchemas::eNoChoice, L"Text"},
      {L"SEQ Choice of Date", CXMPSchemas::eSeq, CXMPSchemas::eOpenChoice, L"Date"},
      {L"closed Text", CXMPSchemas::eSimple, CXMPSchemas::eClosedChoice, L""},
  };
  CXMPSchemas reg;
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.text));
    std::wstring text = row.text;
    std::wstring lenientBase;
    bool changed = false;
    // Fatal, because the strict half below works on the text this call has rewritten.
    ASSERT_TRUE(CheckSchemaValueType(text, lenientBase, changed));
    EXPECT_TRUE(changed);
    std::wstring base;
    CXMPSchemas::EArrayType array = CXMPSchemas::eSimple;
    CXMPSchemas::EChoiceType choice = CXMPSchemas::eNoChoice;
    bool langAlt = false;
    bool structure = false;
    EXPECT_TRUE(reg.ParsePropertyType(text, base, array, choice, langAlt, structure));
    EXPECT_EQ(array, row.array);
    EXPECT_EQ(choice, row.choice);
    EXPECT_EQ(base, row.base);
  }
}

// --- Container names -------------------------------------------------------------------

TEST(SchemaTypesContainers, NamesAndKindsMapBothWays) {
  const struct {
    CXMPSchemas::EArrayType kind;
    const wchar_t* name;
  } table[] = {{CXMPSchemas::eBag, L"rdf:Bag"}, {CXMPSchemas::eSeq, L"rdf:Seq"}, {CXMPSchemas::eAlt, L"rdf:Alt"}};
  for (const auto& row : table) {
    SCOPED_TRACE(Narrow(row.name));
    EXPECT_EQ(GetArrayName(row.kind), row.name);
    EXPECT_EQ(GetArrayType(row.name), row.kind);
  }
  // Anything that is not a container shares this one name, and GetArrayType falls back to eSimple
  // for every string it does not know.
  EXPECT_EQ(GetArrayName(CXMPSchemas::eSimple), L"simple");
  // Values outside the enumerators must reach the same fallback; using the kind as an unchecked
  // table index would read out of bounds here.
  EXPECT_EQ(GetArrayName(static_cast<CXMPSchemas::EArrayType>(7)), L"simple");
  EXPECT_EQ(GetArrayName(static_cast<CXMPSchemas::EArrayType>(-1)), L"simple");
  // The comparison is exact: a different case, a trailing blank or a missing prefix is enough to
  // miss the container.
  for (const wchar_t* other : {L"rdf:seq", L"simple", L"", L"rdf:Bag ", L"Bag", L"rdf:li"}) {
    SCOPED_TRACE(Narrow(other));
    EXPECT_EQ(GetArrayType(other), CXMPSchemas::eSimple);
  }
}

}  // namespace
