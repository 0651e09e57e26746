// Reading and writing the document information dictionary.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pdfxmp/host/pdf/UnicodeHelper.h"
#include "metadata_test_support.h"

namespace {

using pdfxmp_test::CRecordingHelper;
using pdfxmp_test::TestDocument;

// Builds the Info value under test; may add objects to the database.
using ValueMaker = std::function<CPdfItem*(CMemoryPdfObjectDataBase&)>;

// Adds the target to the database as an indirect object and returns a new reference to it, so
// calls can nest: Reference(db, Reference(db, string)) builds a chain of two hops. The result is
// itself a direct value, ready to be placed under a key.
CPdfItem* Reference(CMemoryPdfObjectDataBase& db, CPdfItem* target) {
  return new CPdfReferenceObject(db.GetReference(db.AddObject(target)));
}

// Puts each row's value under Title in a fresh document and reads it twice, with and without the
// flag pointer. Only strings count as found, whether direct or reached through one or more
// references; each other kind, a dangling reference and a loop give false.
TEST(MetadataDocInfo, ReadEveryKindOfValue) {
  struct Row {
    const char* label;
    // Takes the database because reference and stream rows must create objects in the same
    // document that is read later. It runs once per row, after that document exists.
    ValueMaker make;
    bool found;
    // Expected text, empty for the rows that are not found. The bytes FE FF 00 54 04 10 read as T
    // and U+0410; they need an explicit length of 6 because of the zero byte. Three spaces come
    // back empty yet found, while " a " keeps its padding and a tab stays a tab.
    const wchar_t* value;
    // True when the string starts with the two-byte mark FE FF, even if nothing follows it. A lone
    // FE is one PDFDocEncoding character, U+00FE, so it gives false.
    bool unicode;
  } rows[] = {
      {"PDFDocEncoding string", [](auto&) { return new CPdfStringObject("A title"); }, true, L"A title", false},
      {"UTF-16 string", [](auto&) { return new CPdfStringObject(std::string("\xFE\xFF\x00T\x04\x10", 6)); }, true,
       L"T\u0410", true},
      {"UTF-16 mark only", [](auto&) { return new CPdfStringObject(std::string("\xFE\xFF")); }, true, L"", true},
      {"single FE byte", [](auto&) { return new CPdfStringObject(std::string("\xFE")); }, true, L"\u00FE", false},
      {"three spaces", [](auto&) { return new CPdfStringObject("   "); }, true, L"", false},
      {"UTF-16 spaces", [](auto&) { return new CPdfStringObject(std::string("\xFE\xFF\x00 \x00 ", 6)); }, true, L"",
       true},
      {"padded text", [](auto&) { return new CPdfStringObject(" a "); }, true, L" a ", false},
      {"tab", [](auto&) { return new CPdfStringObject("\t"); }, true, L"\t", false},
      {"empty string", [](auto&) { return new CPdfStringObject(""); }, true, L"", false},
      {"reference to string", [](auto& db) { return Reference(db, new CPdfStringObject("Shared")); }, true,
       L"Shared", false},
      {"reference to reference to string",
       [](auto& db) { return Reference(db, Reference(db, new CPdfStringObject("Deep"))); }, true, L"Deep", false},
      {"null", [](auto&) { return new CPdfNullObject(); }, false, L"", false},
      {"boolean", [](auto&) { return new CPdfBooleanObject(true); }, false, L"", false},
      {"integer", [](auto&) { return new CPdfIntegerObject(42); }, false, L"", false},
      {"real", [](auto&) { return new CPdfRealObject(1.5); }, false, L"", false},
      {"name", [](auto&) { return new CPdfNamedObject("Foo"); }, false, L"", false},
      {"array of string",
       [](auto&) {
         auto* a = new CPdfArrayObject;
         a->AddItem(CPdfStringObject("x"));
         return a;
       },
       false, L"", false},
      {"dictionary", [](auto&) { return new CPdfDictionary; }, false, L"", false},
      {"stream", [](auto& db) { return db.MakeStream(nullptr, "text"); }, false, L"", false},
      {"reference to stream", [](auto& db) { return Reference(db, db.MakeStream(nullptr, "text")); }, false, L"",
       false},
      {"reference to name", [](auto& db) { return Reference(db, new CPdfNamedObject("Foo")); }, false, L"", false},
      {"broken reference", [](auto&) { return new CPdfReferenceObject(999, 0); }, false, L"", false},
      {"reference to itself",
       [](auto& db) {
         // The record is added without a value first, because its own reference can only be made
         // once the record exists. The lookup has to give up on this cycle and report not found
         // instead of following it for ever.
         CPdfIndirectObject* rec = db.AddObject(nullptr);
         rec->SetDirectValue(new CPdfReferenceObject(db.GetReference(rec)));
         return new CPdfReferenceObject(db.GetReference(rec));
       },
       false, L"", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    TestDocument doc;
    doc.Info()->AddDictionaryItem("Title", r.make(doc.db));
    CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
    // The stale text and the inverted flag make an output that was never written show up as a
    // failure. Rows that are not found therefore also prove that the text is cleared.
    std::wstring value = L"stale";
    bool unicode = !r.unicode;
    EXPECT_EQ(helper.GetDocInfoField("Title", value, &unicode), r.found);
    EXPECT_EQ(value, r.value);
    // The flag is compared only after a successful read; what it holds after a failed one is not
    // pinned down here.
    if (r.found) {
      EXPECT_EQ(unicode, r.unicode);
    }
    // Without the flag pointer the answer is the same.
    value = L"stale";
    EXPECT_EQ(helper.GetDocInfoField("Title", value, nullptr), r.found);
    EXPECT_EQ(value, r.value);
    // A value of the wrong kind is an ordinary negative answer for this getter and raises no
    // issue.
    EXPECT_TRUE(helper.findings.empty());
  }
}

TEST(MetadataDocInfo, ReadWithoutDictionaryOrKey) {
  TestDocument doc;
  CRecordingHelper noInfo(&doc.db, nullptr, ePDFA1b);
  std::wstring value = L"stale";
  EXPECT_FALSE(noInfo.GetDocInfoField("Title", value, nullptr));
  EXPECT_EQ(value, L"");

  // The first helper was built while the document had no Info dictionary. The lookups by key below
  // use a new helper, built after Title exists.
  doc.SetInfoString("Title", "T");
  CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
  value = L"stale";
  // A null key is accepted: it finds nothing and still clears the output.
  EXPECT_FALSE(helper.GetDocInfoField(nullptr, value, nullptr));
  EXPECT_EQ(value, L"");
  EXPECT_FALSE(helper.GetDocInfoField("Author", value, nullptr));
  EXPECT_FALSE(helper.GetDocInfoField("title", value, nullptr));  // keys are case-sensitive
  EXPECT_TRUE(helper.GetDocInfoField("Title", value, nullptr));
  EXPECT_EQ(value, L"T");
}

// Only an Info entry that resolves to a plain dictionary is accepted. A stream is refused although
// it has a dictionary of its own, and so is a record that holds no value.
TEST(MetadataDocInfo, InfoDictionaryLookup) {
  struct Row {
    const char* label;
    std::function<void(TestDocument&)> setup;
    bool found;
  } rows[] = {
      {"no Info entry", [](TestDocument&) {}, false},
      {"Info dictionary", [](TestDocument& d) { d.Info(); }, true},
      {"Info names a missing object",
       [](TestDocument& d) {
         CPdfReferenceObject broken(999, 0);
         d.db.SetInfoReference(&broken);
       },
       false},
      {"Info is an integer",
       [](TestDocument& d) { d.db.SetInfo(d.db.AddObject(new CPdfIntegerObject(3))); }, false},
      {"Info is a stream",
       [](TestDocument& d) { d.db.SetInfo(d.db.AddObject(d.db.MakeStream(nullptr, "x"))); }, false},
      {"Info record without value", [](TestDocument& d) { d.db.SetInfo(d.db.AddObject(nullptr)); }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    TestDocument doc;
    r.setup(doc);
    CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
    EXPECT_EQ(helper.GetDocInfoDict() != nullptr, r.found);
    // The member and the getter must agree in the failing rows too, where both are null.
    EXPECT_EQ(helper.m_pDocInfo, helper.GetDocInfoDict());
  }
  // Without a database a read fails and a write does nothing; in particular the write must not
  // make a dictionary that belongs to no document.
  CRecordingHelper noDatabase(nullptr, nullptr, ePDFA1b);
  EXPECT_EQ(noDatabase.GetDocInfoDict(), nullptr);
  std::wstring value;
  EXPECT_FALSE(noDatabase.GetDocInfoField("Title", value, nullptr));
  noDatabase.SetDocInfoField("Title", L"x", false);  // nothing to write into
  EXPECT_EQ(noDatabase.m_pDocInfo, nullptr);
}

// Checks the stored bytes, then reads them back. With ansi false, text that fits stays in single
// bytes and other text becomes big-endian UTF-16 behind FE FF, so U+0410 U+0411 is stored as FE FF
// 04 10 04 11. With ansi true each character takes one byte, so U+00E9 is stored as E9.
TEST(MetadataDocInfo, WriteRoundTripsThroughBothEncodings) {
  struct Row {
    const wchar_t* text;
    bool ansi;
    std::string bytes;
  } rows[] = {
      {L"Plain", false, "Plain"},
      {L"Plain", true, "Plain"},
      {L"D:20110503102030+02'00'", true, "D:20110503102030+02'00'"},
      {L"caf\u00E9", true, "caf\xE9"},
      {L"\u0410\u0411", false, std::string("\xFE\xFF\x04\x10\x04\x11", 6)},
      {L"\u0410", true, "?"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(pdfxmp_test::Narrow(r.text) + (r.ansi ? " ansi" : " text string"));
    TestDocument doc;
    doc.Info();
    CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
    helper.SetDocInfoField("Title", r.text, r.ansi);
    const auto* s = PdfItemCast<CPdfStringObject>(doc.Info()->GetDictionaryItem("Title"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetValue(), r.bytes);
    // U+0410 has no single-byte form and is stored as a question mark. That loss cannot be undone,
    // so this row has no round trip to check.
    if (r.bytes != "?") {
      std::wstring back;
      EXPECT_TRUE(helper.GetDocInfoField("Title", back, nullptr));
      EXPECT_EQ(back, r.text);
    }
  }
}

TEST(MetadataDocInfo, WriteCreatesAndRegistersDictionary) {
  TestDocument doc;
  ASSERT_EQ(doc.db.GetInfoReference(), nullptr);
  CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
  ASSERT_EQ(helper.m_pDocInfo, nullptr);
  // The first write has to create the dictionary and also register it with the database. The
  // lookup below would otherwise not lead to the same object that the member points to.
  helper.SetDocInfoField("Author", L"Me", false);
  ASSERT_NE(helper.m_pDocInfo, nullptr);
  EXPECT_EQ(helper.GetDocInfoDict(), helper.m_pDocInfo);
  const auto* s = PdfItemCast<CPdfStringObject>(helper.m_pDocInfo->GetDictionaryItem("Author"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetValue(), "Me");
  EXPECT_EQ(helper.m_pDocInfo->GetSize(), 1u);

  // A second write reuses the dictionary.
  CPdfDictionary* info = helper.m_pDocInfo;
  helper.SetDocInfoField("Title", L"T", false);
  EXPECT_EQ(helper.m_pDocInfo, info);
  EXPECT_EQ(info->GetSize(), 2u);

  // An empty value still makes the dictionary, and stores nothing.
  TestDocument other;
  CRecordingHelper remover(&other.db, nullptr, ePDFA1b);
  remover.SetDocInfoField("Title", L"", false);
  ASSERT_NE(remover.GetDocInfoDict(), nullptr);
  EXPECT_EQ(remover.GetDocInfoDict()->GetSize(), 0u);
}

// Title and Subject refer to one string object. Writing Title follows the reference and changes
// that object, so Subject reads as the new text as well.
TEST(MetadataDocInfo, WriteThroughReferenceChangesSharedString) {
  TestDocument doc;
  CPdfIndirectObject* shared = doc.db.AddObject(new CPdfStringObject("Old"));
  doc.Info()->AddDictionaryItem("Title", doc.db.GetReference(shared));
  doc.Info()->AddDictionaryItem("Subject", doc.db.GetReference(shared));
  CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
  helper.SetDocInfoField("Title", L"New", false);
  EXPECT_EQ(PdfItemCast<CPdfStringObject>(shared->GetDirectValue())->GetValue(), "New");
  // The entry must still be a reference; a write that swapped in a direct string would break the
  // sharing.
  EXPECT_EQ(doc.Info()->GetDictionaryItem("Title")->GetKind(), static_cast<uint32_t>(ePdfItemReference));
  std::wstring subject;
  EXPECT_TRUE(helper.GetDocInfoField("Subject", subject, nullptr));
  EXPECT_EQ(subject, L"New");
}

// A text write replaces neither a value of another kind nor the target of a reference to one.
// Removal does not look at the kind, so the same entry disappears when the text is empty.
TEST(MetadataDocInfo, WriteLeavesOtherKindsAlone) {
  struct Row {
    const char* label;
    ValueMaker make;
  } rows[] = {
      {"name", [](auto&) { return new CPdfNamedObject("Foo"); }},
      {"integer", [](auto&) { return new CPdfIntegerObject(7); }},
      {"dictionary", [](auto&) { return new CPdfDictionary; }},
      {"array", [](auto&) { return new CPdfArrayObject; }},
      {"reference to name", [](auto& db) { return Reference(db, new CPdfNamedObject("Foo")); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    TestDocument doc;
    doc.Info()->AddDictionaryItem("Title", r.make(doc.db));
    // The copy is taken before the write, since comparing the entry with itself would hide a
    // change made in place.
    std::unique_ptr<CPdfItem> before(doc.Info()->GetDictionaryItem("Title")->Clone());
    CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
    helper.SetDocInfoField("Title", L"Text", false);
    ASSERT_NE(doc.Info()->GetDictionaryItem("Title"), nullptr);
    EXPECT_TRUE(doc.Info()->GetDictionaryItem("Title")->IsEqual(*before));
    // An empty value removes the key whatever it holds.
    helper.SetDocInfoField("Title", L"", false);
    EXPECT_EQ(doc.Info()->GetDictionaryItem("Title"), nullptr);
  }
}

// Object 999 does not exist, so there is no target to write through. In contrast to a reference
// that resolves, the entry itself is replaced by a direct string.
TEST(MetadataDocInfo, WriteReplacesBrokenReference) {
  TestDocument doc;
  doc.Info()->AddDictionaryItem("Title", CPdfReferenceObject(999, 0));
  CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
  helper.SetDocInfoField("Title", L"Fixed", false);
  const auto* s = PdfItemCast<CPdfStringObject>(doc.Info()->GetDictionaryItem("Title"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetValue(), "Fixed");
}

TEST(MetadataDocInfo, EmptyWriteRemovesKeyAndKeepsOthers) {
  TestDocument doc;
  doc.SetInfoString("Title", "T");
  doc.SetInfoString("Author", "A");
  CRecordingHelper helper(&doc.db, nullptr, ePDFA1b);
  helper.SetDocInfoField("Title", L"", false);
  EXPECT_EQ(doc.Info()->GetDictionaryItem("Title"), nullptr);
  EXPECT_NE(doc.Info()->GetDictionaryItem("Author"), nullptr);
  // Removing a key that is not there changes nothing, so Author remains the only entry.
  helper.SetDocInfoField("Missing", L"", true);
  EXPECT_EQ(doc.Info()->GetSize(), 1u);
  // A null key is ignored even when there is text to store.
  helper.SetDocInfoField(nullptr, L"x", false);
  EXPECT_EQ(doc.Info()->GetSize(), 1u);
}

}  // namespace
