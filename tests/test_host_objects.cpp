/*
 * Tests a small PDF object model from single values up to whole documents: items are cloned and
 * compared, dictionaries and arrays store them, and an in-memory database numbers them as records
 * that reference each other. Document tests walk from the catalog or Info reference to a record,
 * then to its value, and read stream bytes back through the helpers below. Adding by pointer hands
 * the item over, while adding by reference stores a copy, so many checks compare addresses or
 * change the source afterwards. Stream rewrites follow a fixed sequence: set the data, update,
 * then mark the content kind.
 */
#include <gtest/gtest.h>

#include <ios>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdfxmp/host/pdf/MemoryPdfObjectDataBase.h"
#include "pdfxmp/host/pdf/PdfObjectDataBase.h"
#include "pdfxmp/host/pdf/PdfObjects.h"
#include "pdfxmp/util/QueltStringStream.h"

namespace {

// Reads a stream the way the metadata loader does: the in-memory content
// unless it is final data or not in memory, otherwise through ReadContent.
std::string ReadLikeLoader(CPdfStreamObj* stream) {
  // Content kind 1 sends even an in-memory stream through ReadContent, so after
  // setStreamContent(1) this helper no longer looks at the memory buffer.
  if (stream->isInMemory() && stream->getContentKind() != 1) {
    const CStreamContentData& data = stream->getStreamContentData();
    // The size is passed explicitly because stream bytes may contain NUL. Building the string from
    // the pointer alone would cut the content at the first one.
    return std::string(data.getStream(), data.getStreamSize());
  }
  quelt_basic_stringstream<char> out(std::ios_base::in | std::ios_base::out);
  // ReadContent signals failure with 0. The marker text makes a failed read show up as a mismatch,
  // where returning an empty string would look like a stream without content.
  if (stream->ReadContent(&out, nullptr) == 0) return "<ReadContent failed>";
  return out.str();
}

// Skips the isInMemory test of ReadLikeLoader and goes through ReadContent in every case, so a
// test can compare both routes for the same stream.
std::string ThroughReadContent(CPdfStreamObj* stream) {
  quelt_basic_stringstream<char> out(std::ios_base::in | std::ios_base::out);
  if (stream->ReadContent(&out, nullptr) == 0) return "<ReadContent failed>";
  return out.str();
}

std::vector<std::string> Keys(const CPdfDictionary& dict) {
  std::vector<std::string> keys;
  // The loop must stop at GetSize, because GetKeyAt returns null past the end and a std::string
  // cannot be built from null. Keys come out in index order, which the dictionary tests rely on to
  // check insertion order.
  for (size_t i = 0; i < dict.GetSize(); ++i) keys.emplace_back(dict.GetKeyAt(i));
  return keys;
}

const std::string kPacket = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='urn:example:meta'/>";

}  // namespace

// ------------------------------------------------------------------ items

TEST(HostObjectsItems, KindCodesCloneAndCast) {
  // Each row sits at the index equal to its kind code. The casts after the loop depend on this:
  // rows[9] must be the name and rows[5] the stream, so a new row belongs at the end.
  struct Row {
    std::shared_ptr<CPdfItem> item;
    uint32_t kind;
  } rows[] = {
      {std::make_shared<CPdfNullObject>(), 0},
      {std::make_shared<CPdfBooleanObject>(true), 1},
      {std::make_shared<CPdfIntegerObject>(-7), 2},
      {std::make_shared<CPdfDictionary>(), 3},
      {std::make_shared<CPdfArrayObject>(), 4},
      {std::make_shared<CPdfStreamObj>(nullptr, nullptr, "data"), 5},
      {std::make_shared<CPdfReferenceObject>(4, 0), 6},
      {std::make_shared<CPdfRealObject>(2.5), 7},
      {std::make_shared<CPdfStringObject>("abc"), 8},
      {std::make_shared<CPdfNamedObject>("Metadata"), 9},
  };
  std::set<uint32_t> kinds;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    EXPECT_EQ(row.item->GetKind(), row.kind);
    // The insert fails on a repeated value, so two rows sharing one kind code are caught as well
    // as a wrong code.
    EXPECT_TRUE(kinds.insert(row.kind).second);
    // Clone returns a new object that the caller owns, hence the unique_ptr.
    std::unique_ptr<CPdfItem> copy(row.item->Clone());
    EXPECT_NE(copy.get(), row.item.get());
    EXPECT_EQ(copy->GetKind(), row.kind);
    EXPECT_TRUE(copy->IsEqual(*row.item));
    // No encryption: both succeed and leave the value as it was.
    EXPECT_TRUE(copy->Encrypt(1, 0));
    EXPECT_TRUE(copy->Decrypt(1, 0));
    EXPECT_TRUE(copy->IsEqual(*row.item));
  }
  CPdfItem* name = rows[9].item.get();
  // The cast goes by kind: a name does not pass as a string although both carry text, and a null
  // pointer simply yields null. Callers can therefore cast the result of a lookup and test once
  // for null.
  EXPECT_NE(PdfItemCast<CPdfNamedObject>(name), nullptr);
  EXPECT_EQ(PdfItemCast<CPdfStringObject>(name), nullptr);
  EXPECT_EQ(PdfItemCast<CPdfStreamObj>(static_cast<CPdfItem*>(nullptr)), nullptr);
  CPdfStreamObj* stream = PdfItemCast<CPdfStreamObj>(rows[5].item.get());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetDecodedBytes(), "data");
}

TEST(HostObjectsItems, IsEqualComparesKindAndValue) {
  auto dict = [](std::initializer_list<std::pair<const char*, int>> entries) {
    auto d = std::make_shared<CPdfDictionary>();
    // The temporary integer goes in by reference, so the dictionary keeps its own copy and nothing
    // dangles when the temporary dies at the end of the statement.
    for (const auto& e : entries) d->AddDictionaryItem(e.first, CPdfIntegerObject(e.second));
    return d;
  };
  auto array = [](std::initializer_list<int> values) {
    auto a = std::make_shared<CPdfArrayObject>();
    for (int v : values) a->AddItem(CPdfIntegerObject(v));
    return a;
  };
  auto stream = [](const char* bytes) { return std::make_shared<CPdfStreamObj>(nullptr, nullptr, bytes); };
  struct Row {
    const char* label;
    std::shared_ptr<CPdfItem> a, b;
    bool equal;
  } rows[] = {
      {"integer vs real", std::make_shared<CPdfIntegerObject>(1), std::make_shared<CPdfRealObject>(1.0), false},
      {"string vs name", std::make_shared<CPdfStringObject>("a"), std::make_shared<CPdfNamedObject>("a"), false},
      {"string bytes differ", std::make_shared<CPdfStringObject>(std::string("a\0b", 3)),
       std::make_shared<CPdfStringObject>(std::string("a\0c", 3)), false},
      {"references differ in generation", std::make_shared<CPdfReferenceObject>(1, 0),
       std::make_shared<CPdfReferenceObject>(1, 1), false},
      {"dictionaries in other order", dict({{"A", 1}, {"B", 2}}), dict({{"B", 2}, {"A", 1}}), true},
      {"dictionaries differ in a value", dict({{"A", 1}, {"B", 2}}), dict({{"A", 1}, {"B", 3}}), false},
      {"dictionary has one more key", dict({{"A", 1}}), dict({{"A", 1}, {"B", 2}}), false},
      {"arrays in other order", array({1, 2}), array({2, 1}), false},
      {"arrays equal", array({1, 2}), array({1, 2}), true},
      {"streams differ in bytes", stream("abc"), stream("abd"), false},
  };
  // Both directions are compared because a one-sided check can miss a difference. Walking just the
  // keys of {A:1} finds them all in {A:1, B:2}, and the extra B would go unnoticed. The string row
  // with an embedded NUL likewise fails if comparison stops at the NUL, since both sides then read
  // as "a".
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.a->IsEqual(*row.b), row.equal);
    EXPECT_EQ(row.b->IsEqual(*row.a), row.equal);
  }
}

TEST(HostObjectsItems, StringIsWritableInPlace) {
  CPdfDictionary info;
  info.AddDictionaryItem("Title", CPdfStringObject("old"));
  auto* title = PdfItemCast<CPdfStringObject>(info.GetDictionaryItem("Title"));
  ASSERT_NE(title, nullptr);
  // GetDictionaryItem returns the stored item itself, so setting the value here is visible to the
  // next lookup without adding the item again. The explicit length of 4 keeps the NUL, which is
  // the third byte, from ending the string early.
  title->SetValue(std::string("\xFE\xFF\x00n", 4));
  EXPECT_EQ(PdfItemCast<CPdfStringObject>(info.GetDictionaryItem("Title"))->GetValue(), std::string("\xFE\xFF\x00n", 4));
}

TEST(HostObjectsItems, ArrayOwnsAndCopiesElements) {
  CPdfArrayObject array;
  // An array refuses a null item, unlike a dictionary, where a null value removes the key. The
  // cast gives the null a pointer type so that the overload taking ownership is the one called.
  EXPECT_FALSE(array.AddItem(static_cast<CPdfItem*>(nullptr)));
  array.AddItem(new CPdfNamedObject("FlateDecode"));
  CPdfIntegerObject five(5);
  array.AddItem(five);
  // Changing the source after the add shows which overload was used: the array still holds 5, so
  // it stored a copy. The name added just before was passed with new and belongs to the array.
  five.SetValue(6);
  ASSERT_EQ(array.GetSize(), 2u);
  EXPECT_EQ(PdfItemCast<CPdfIntegerObject>(array.GetItem(1))->GetValue(), 5);
  EXPECT_EQ(array.GetItem(2), nullptr);
  std::unique_ptr<CPdfArrayObject> copy(array.Clone());
  // Removal shifts the size of this array from 2 to 1 while the clone made beforehand stays at 2.
  // An index past the end, such as 5, is reported as false and changes nothing.
  EXPECT_TRUE(array.RemoveItem(0));
  EXPECT_FALSE(array.RemoveItem(5));
  EXPECT_EQ(array.GetSize(), 1u);
  EXPECT_EQ(copy->GetSize(), 2u);
}

// ------------------------------------------------------------- dictionary

class HostObjectsDictionary : public ::testing::Test {
 protected:
  // Runs before each test of this fixture, so every test starts from the keys Type, Version, Lang
  // in that order. The key lists expected below are built on this order and must be updated
  // together with it.
  void SetUp() override {
    dict.AddDictionaryItem("Type", CPdfNamedObject("Catalog"));
    dict.AddDictionaryItem("Version", CPdfNamedObject("1.7"));
    dict.AddDictionaryItem("Lang", CPdfStringObject("en"));
  }
  CPdfDictionary dict;
};

TEST_F(HostObjectsDictionary, KeepsInsertionOrderAndReplacesInPlace) {
  EXPECT_EQ(Keys(dict), (std::vector<std::string>{"Type", "Version", "Lang"}));
  // One replacement goes through the copying overload and the next through the one taking a
  // pointer. Both must keep the key's position; removing and appending would move Version behind
  // Lang.
  EXPECT_TRUE(dict.AddDictionaryItem("Version", CPdfNamedObject("2.0")));
  EXPECT_TRUE(dict.AddDictionaryItem("Lang", new CPdfStringObject("de")));
  EXPECT_EQ(Keys(dict), (std::vector<std::string>{"Type", "Version", "Lang"}));
  EXPECT_EQ(PdfItemCast<CPdfNamedObject>(dict.GetDictionaryItem("Version"))->GetName(), "2.0");
  EXPECT_EQ(PdfItemCast<CPdfStringObject>(dict.GetDictionaryItem("Lang"))->GetValue(), "de");
  EXPECT_EQ(dict.GetKeyAt(3), nullptr);
  EXPECT_EQ(dict.GetItemAt(3), nullptr);
}

TEST_F(HostObjectsDictionary, CopyAddStoresAnIndependentCopy) {
  CPdfStringObject title("first");
  dict.AddDictionaryItem("Title", title);
  title.SetValue("second");
  CPdfItem* stored = dict.GetDictionaryItem("Title");
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, &title);
  EXPECT_EQ(PdfItemCast<CPdfStringObject>(stored)->GetValue(), "first");

  // Copying an entry of the dictionary into itself, and the dictionary into
  // itself, copies the value as it was before the change.
  dict.AddDictionaryItem("Title", *dict.GetDictionaryItem("Lang"));
  EXPECT_EQ(PdfItemCast<CPdfStringObject>(dict.GetDictionaryItem("Title"))->GetValue(), "en");
  dict.AddDictionaryItem("Self", dict);
  auto* self = PdfItemCast<CPdfDictionary>(dict.GetDictionaryItem("Self"));
  ASSERT_NE(self, nullptr);
  // The nested copy lists four keys and no Self, which shows that it was taken before the new
  // entry was inserted.
  EXPECT_EQ(Keys(*self), (std::vector<std::string>{"Type", "Version", "Lang", "Title"}));
}

TEST_F(HostObjectsDictionary, PointerAddTakesOverAndNullRemoves) {
  // The raw pointer stays usable after the add because the dictionary keeps this very object
  // instead of a copy. It remains valid as long as some key of the dictionary holds it.
  auto* lang = new CPdfStringObject("fr");
  EXPECT_TRUE(dict.AddDictionaryItem("Lang", lang));
  EXPECT_EQ(dict.GetDictionaryItem("Lang"), lang);
  // Storing the value that is already there must not delete it.
  EXPECT_TRUE(dict.AddDictionaryItem("Lang", lang));
  EXPECT_EQ(PdfItemCast<CPdfStringObject>(dict.GetDictionaryItem("Lang"))->GetValue(), "fr");

  // Handing over a value the dictionary holds under another key moves it.
  EXPECT_TRUE(dict.AddDictionaryItem("Language", lang));
  EXPECT_EQ(dict.GetDictionaryItem("Lang"), nullptr);
  EXPECT_EQ(dict.GetDictionaryItem("Language"), lang);
  // An item has one owner slot at a time. Before this call the keys are Type, Version, Language.
  // Storing the item under Type replaces the old value in place and drops Language, leaving Type,
  // Version. Moving it on to Lang removes Type, and adding Type again appends it, which gives
  // Version, Lang, Type.
  EXPECT_TRUE(dict.AddDictionaryItem("Type", lang));
  EXPECT_EQ(Keys(dict), (std::vector<std::string>{"Type", "Version"}));
  EXPECT_EQ(dict.GetDictionaryItem("Type"), lang);
  EXPECT_TRUE(dict.AddDictionaryItem("Lang", lang));
  dict.AddDictionaryItem("Type", CPdfNamedObject("Catalog"));
  EXPECT_EQ(Keys(dict), (std::vector<std::string>{"Version", "Lang", "Type"}));

  EXPECT_TRUE(dict.AddDictionaryItem("Version", static_cast<CPdfItem*>(nullptr)));
  EXPECT_EQ(dict.GetDictionaryItem("Version"), nullptr);
  EXPECT_EQ(Keys(dict), (std::vector<std::string>{"Lang", "Type"}));
  // Removing an absent key by storing null still returns true, while RemoveDictionaryItem returns
  // false when the key is not there. Use the latter when the caller needs to know whether
  // something was removed.
  EXPECT_TRUE(dict.AddDictionaryItem("Absent", static_cast<CPdfItem*>(nullptr)));
  EXPECT_EQ(dict.GetSize(), 2u);

  // A null key stores nothing; the item handed over is still freed.
  EXPECT_FALSE(dict.AddDictionaryItem(nullptr, new CPdfIntegerObject(1)));
  EXPECT_FALSE(dict.AddDictionaryItem(nullptr, CPdfIntegerObject(1)));
  EXPECT_EQ(dict.GetDictionaryItem(nullptr), nullptr);
  EXPECT_FALSE(dict.RemoveDictionaryItem(nullptr));
  EXPECT_TRUE(dict.RemoveDictionaryItem("Type"));
  EXPECT_FALSE(dict.RemoveDictionaryItem("Type"));
  EXPECT_EQ(Keys(dict), (std::vector<std::string>{"Lang"}));
}

TEST_F(HostObjectsDictionary, KeysCompareByteForByte) {
  // The key holds a two-byte UTF-8 letter, C3 AD. The lookup with C3 8D is its capital form and
  // must miss, as must the ASCII case variants. "Typ" and "Type " catch comparisons that stop at
  // the shorter key.
  dict.AddDictionaryItem("T\xC3\xADtulo", CPdfIntegerObject(1));
  dict.AddDictionaryItem("", CPdfIntegerObject(2));
  struct Row {
    const char* key;
    bool found;
  } rows[] = {
      {"Type", true}, {"type", false}, {"TYPE", false}, {"Type ", false}, {"Typ", false},
      {"T\xC3\xADtulo", true}, {"T\xC3\x8Dtulo", false}, {"", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(dict.GetDictionaryItem(row.key) != nullptr, row.found);
  }
}

TEST_F(HostObjectsDictionary, CloneIsDeep) {
  auto* nested = new CPdfDictionary;
  nested->AddDictionaryItem("LastModified", CPdfStringObject("D:2011"));
  dict.AddDictionaryItem("PieceInfo", nested);
  std::unique_ptr<CPdfDictionary> copy(dict.Clone());
  ASSERT_TRUE(copy->IsEqual(dict));
  auto* copiedNested = PdfItemCast<CPdfDictionary>(copy->GetDictionaryItem("PieceInfo"));
  ASSERT_NE(copiedNested, nullptr);
  EXPECT_NE(copiedNested, nested);
  // The date is changed in the copy's nested dictionary. If Clone shared nested items, the
  // original would read D:2012 too and the two dictionaries would still compare equal.
  PdfItemCast<CPdfStringObject>(copiedNested->GetDictionaryItem("LastModified"))->SetValue("D:2012");
  EXPECT_EQ(PdfItemCast<CPdfStringObject>(nested->GetDictionaryItem("LastModified"))->GetValue(), "D:2011");
  EXPECT_FALSE(copy->IsEqual(dict));
  CPdfDictionary assigned;
  assigned = *copy;
  EXPECT_TRUE(assigned.IsEqual(*copy));
}

// --------------------------------------------------------------- database

class HostObjectsDatabase : public ::testing::Test {
 protected:
  // Builds catalog, Info and metadata stream in `db`. Returns the stream's record.
  static CPdfIndirectObject* BuildDocument(CMemoryPdfObjectDataBase& db, EStreamReadPath path, bool filtered,
                                           const std::string& bytes) {
    // The database is a parameter because callers may build the document in one of their own
    // instead of the fixture member. Dictionaries and the stream are created with new and handed
    // over step by step, ending up owned by records of that database.
    CPdfIndirectObject* catalog = db.AddCatalog();
    auto* streamDict = new CPdfDictionary;
    streamDict->AddDictionaryItem("Type", CPdfNamedObject("Metadata"));
    streamDict->AddDictionaryItem("Subtype", CPdfNamedObject("XML"));
    if (filtered) {
      streamDict->AddDictionaryItem("Filter", CPdfNamedObject("FlateDecode"));
      // The value 17 is arbitrary and does not match the decoded bytes passed in. That lets the
      // test tell a Length that was kept from one that was computed from the content.
      streamDict->AddDictionaryItem("Length", CPdfIntegerObject(17));
    }
    CPdfIndirectObject* xmp = db.AddObject(db.MakeStream(streamDict, bytes, path));
    // The catalog receives a reference and not the stream, so the stream's record has to exist
    // first to have a number to refer to.
    PdfItemCast<CPdfDictionary>(catalog->GetDirectValue())->AddDictionaryItem("Metadata", db.GetReference(xmp));
    auto* info = new CPdfDictionary;
    info->AddDictionaryItem("Title", CPdfStringObject("A title"));
    db.AddInfo(info);
    return xmp;
  }

  // A chain of `links` references ending at a dictionary: the returned item
  // is the first reference; every object on the way holds the next one.
  CPdfReferenceObject MakeChain(unsigned int links) {
    CPdfIndirectObject* target = db.AddObject(new CPdfDictionary);
    // The loop starts at 1 because the returned reference is itself a link. With links = 1 it does
    // not run and the result points straight at the dictionary; with links = 3 two stored
    // references lie between the result and the dictionary.
    for (unsigned int i = 1; i < links; ++i) {
      target = db.AddObject(new CPdfReferenceObject(db.GetReference(target)));
    }
    return db.GetReference(target);
  }

  CMemoryPdfObjectDataBase db;
};

TEST_F(HostObjectsDatabase, DocumentReadsThroughBothStreamPaths) {
  struct Row {
    const char* label;
    EStreamReadPath path;
    bool filtered;
  } rows[] = {
      {"in memory", eStreamReadInMemory, false},
      {"through ReadContent", eStreamReadThroughContent, false},
      {"filtered, in memory", eStreamReadInMemory, true},
      {"filtered, through ReadContent", eStreamReadThroughContent, true},
  };
  // The appended NUL and the bytes EF BB BF must survive both read paths unchanged. The length of
  // 4 is needed because the literal begins with the NUL.
  const std::string bytes = kPacket + std::string("\0\xEF\xBB\xBF", 4);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A new database for each row hides the fixture member of the same name, so no row sees
    // objects left by the one before.
    CMemoryPdfObjectDataBase db;
    BuildDocument(db, row.path, row.filtered, bytes);

    CPdfIndirectObject* catalog = db.GetCatalog();
    ASSERT_NE(catalog, nullptr);
    auto* catalogDict = PdfItemCast<CPdfDictionary>(catalog->GetDirectValue());
    ASSERT_NE(catalogDict, nullptr);
    CPdfItem* entry = catalogDict->GetDictionaryItem("Metadata");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetKind(), static_cast<uint32_t>(ePdfItemReference));  // lookups do not resolve
    auto* stream = PdfItemCast<CPdfStreamObj>(db.Resolve(entry));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetDataBase(), &db);
    EXPECT_EQ(stream->GetStreamDictionary()->GetDictionaryItem("Filter") != nullptr, row.filtered);
    EXPECT_EQ(stream->isInMemory(), row.path == eStreamReadInMemory);
    EXPECT_EQ(ReadLikeLoader(stream), bytes);
    EXPECT_EQ(ThroughReadContent(stream), bytes);
    // A stream that is not in memory reports a content size of 0 although ReadContent delivers all
    // its bytes. Code reading the content data directly must ask isInMemory first.
    EXPECT_EQ(stream->getStreamContentData().getStreamSize(), row.path == eStreamReadInMemory ? bytes.size() : 0u);
    // A filtered stream keeps the length of its encoded form.
    auto* length = PdfItemCast<CPdfIntegerObject>(stream->GetStreamDictionary()->GetDictionaryItem("Length"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->GetValue(), row.filtered ? 17 : static_cast<int64_t>(bytes.size()));

    const CPdfReferenceObject* infoRef = db.GetInfoReference();
    ASSERT_NE(infoRef, nullptr);
    CPdfIndirectObject* info = db.GetObjectByReference(infoRef);
    ASSERT_NE(info, nullptr);
    auto* title = PdfItemCast<CPdfStringObject>(
        db.GetDirectObject(PdfItemCast<CPdfDictionary>(info->GetDirectValue())->GetDictionaryItem("Title")));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetValue(), "A title");
  }
}

TEST_F(HostObjectsDatabase, BrokenReferencesResolveToNull) {
  CPdfIndirectObject* existing = db.AddObject(new CPdfDictionary);
  // NewObject creates a numbered record with no value yet. Looking it up by reference finds the
  // record, but resolving gives null, so a null from Resolve does not prove that the record is
  // missing.
  CPdfIndirectObject* empty = db.NewObject();
  struct Row {
    const char* label;
    CPdfReferenceObject ref;
    bool recordExists;
  } rows[] = {
      {"missing number", CPdfReferenceObject(999, 0), false},
      {"object 0", CPdfReferenceObject(0, 0), false},
      {"wrong generation", CPdfReferenceObject(existing->GetObjectNumber(), 1), false},
      {"record without value", db.GetReference(empty), true},
      {"reference of a null record", db.GetReference(nullptr), false},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(db.GetObjectByReference(&row.ref) != nullptr, row.recordExists);
    EXPECT_EQ(db.Resolve(&row.ref), nullptr);
    EXPECT_EQ(db.GetDirectObject(&row.ref), nullptr);
    // The same through a reference stored in a dictionary.
    CPdfDictionary holder;
    holder.AddDictionaryItem("Info", row.ref);
    EXPECT_EQ(db.GetDirectObject(holder.GetDictionaryItem("Info")), nullptr);
  }
  EXPECT_EQ(db.Resolve(nullptr), nullptr);
  EXPECT_EQ(db.GetDirectObject(nullptr), nullptr);
  EXPECT_EQ(db.GetObjectByReference(nullptr), nullptr);
  EXPECT_EQ(db.GetObjectByNumber(0), nullptr);

  // A trailer Info entry naming a missing object.
  const CPdfReferenceObject missing(42, 0);
  db.SetInfoReference(&missing);
  // The Info reference is stored without checking its target, so it can be non-null while its
  // object does not exist. Callers have to test both the reference and the lookup.
  ASSERT_NE(db.GetInfoReference(), nullptr);
  EXPECT_EQ(db.GetObjectByReference(db.GetInfoReference()), nullptr);
  db.SetInfoReference(nullptr);
  EXPECT_EQ(db.GetInfoReference(), nullptr);
}

TEST_F(HostObjectsDatabase, ReferenceCyclesResolveToNull) {
  // An object whose value is a reference to itself.
  CPdfIndirectObject* self = db.NewObject();
  self->SetDirectValue(new CPdfReferenceObject(db.GetReference(self)));
  // Two and three objects referring round in a loop.
  CPdfIndirectObject* a = db.NewObject();
  CPdfIndirectObject* b = db.AddObject(new CPdfReferenceObject(db.GetReference(a)));
  // A loop can only be closed afterwards: the record of `a` is created empty to obtain its number,
  // `b` refers to it, and then `a` gets its value. The second loop is built the same way and runs
  // x to z to y and back to x.
  a->SetDirectValue(new CPdfReferenceObject(db.GetReference(b)));
  CPdfIndirectObject* x = db.NewObject();
  CPdfIndirectObject* y = db.AddObject(new CPdfReferenceObject(db.GetReference(x)));
  CPdfIndirectObject* z = db.AddObject(new CPdfReferenceObject(db.GetReference(y)));
  x->SetDirectValue(new CPdfReferenceObject(db.GetReference(z)));

  for (CPdfIndirectObject* start : {self, a, b, x, y, z}) {
    SCOPED_TRACE(start->GetObjectNumber());
    CPdfReferenceObject ref = db.GetReference(start);
    EXPECT_EQ(db.Resolve(&ref), nullptr);
    EXPECT_EQ(db.GetDirectObject(&ref), nullptr);
    // Starts from the value stored in the record, one step further round the loop than the
    // reference used above.
    EXPECT_EQ(db.GetDirectObject(start->GetDirectValue()), nullptr);
  }
}

TEST_F(HostObjectsDatabase, ReferenceChainBoundedByLimit) {
  // The limit is inclusive: a chain of exactly kMaxPdfReferenceChain references still reaches its
  // dictionary, and one more gives null. A chain that is too long thus looks the same to the
  // caller as a cycle or a missing object.
  CPdfReferenceObject atLimit = MakeChain(kMaxPdfReferenceChain);
  CPdfReferenceObject pastLimit = MakeChain(kMaxPdfReferenceChain + 1);
  CPdfItem* resolved = db.Resolve(&atLimit);
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(resolved->GetKind(), static_cast<uint32_t>(ePdfItemDictionary));
  EXPECT_EQ(db.GetDirectObject(&atLimit), resolved);
  EXPECT_EQ(db.Resolve(&pastLimit), nullptr);
  EXPECT_EQ(db.GetDirectObject(&pastLimit), nullptr);
}

TEST_F(HostObjectsDatabase, DirectItemsResolveToThemselves) {
  CPdfStringObject text("x");
  CPdfNullObject null;
  EXPECT_EQ(db.Resolve(&text), &text);
  EXPECT_EQ(db.GetDirectObject(&text), &text);
  // A PDF null object resolves to itself and not to a null pointer. Callers that treat both as
  // absent must check the kind as well.
  EXPECT_EQ(db.GetDirectObject(&null), &null);
}

TEST_F(HostObjectsDatabase, NewObjectRegisteredAsInfo) {
  db.AddCatalog();
  EXPECT_EQ(db.GetInfoReference(), nullptr);
  CPdfIndirectObject* record = db.NewObject();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetDirectValue(), nullptr);
  EXPECT_NE(record->GetObjectNumber(), db.GetCatalog()->GetObjectNumber());
  EXPECT_EQ(db.GetObjectByNumber(record->GetObjectNumber(), 0), record);
  record->SetDirectValue(new CPdfDictionary);
  // SetInfo takes the record but what is kept is a reference, so reading Info back goes through
  // GetInfoReference and a lookup. The record needs to belong to this database for that lookup to
  // find it.
  ASSERT_TRUE(db.SetInfo(record));
  ASSERT_NE(db.GetInfoReference(), nullptr);
  EXPECT_EQ(db.GetObjectByReference(db.GetInfoReference()), record);

  // Records of another database are refused and change nothing.
  CMemoryPdfObjectDataBase other;
  // The empty record comes first so that `foreign` is not the first object of its database, just
  // as `record` is not the first in `db`. Ownership has to be decided by the record itself, since
  // object numbers can coincide between databases.
  other.AddObject(nullptr);
  CPdfIndirectObject* foreign = other.AddObject(new CPdfDictionary);
  EXPECT_FALSE(db.SetInfo(foreign));
  EXPECT_FALSE(db.SetCatalog(foreign));
  EXPECT_EQ(db.GetObjectByReference(db.GetInfoReference()), record);
  EXPECT_NE(db.GetCatalog(), foreign);

  EXPECT_TRUE(db.SetInfo(nullptr));
  EXPECT_EQ(db.GetInfoReference(), nullptr);
  EXPECT_TRUE(db.SetCatalog(nullptr));
  EXPECT_EQ(db.GetCatalog(), nullptr);
  EXPECT_EQ(db.GetCatalogDictionary(), nullptr);
}

TEST_F(HostObjectsDatabase, CatalogThatIsNotADictionary) {
  CPdfIndirectObject* odd = db.AddObject(new CPdfArrayObject);
  // SetCatalog checks which database the record belongs to but not the type of its value.
  // GetCatalogDictionary is the place where a value of another kind turns into null.
  ASSERT_TRUE(db.SetCatalog(odd));
  EXPECT_EQ(db.GetCatalog(), odd);
  EXPECT_EQ(db.GetCatalogDictionary(), nullptr);
}

TEST_F(HostObjectsDatabase, RecordValueReplacement) {
  CPdfIndirectObject* record = db.AddObject(new CPdfIntegerObject(1));
  CPdfItem* value = record->GetDirectValue();
  record->SetDirectValue(value);  // the same value: kept, not freed
  EXPECT_EQ(PdfItemCast<CPdfIntegerObject>(record->GetDirectValue())->GetValue(), 1);
  // The record owns its value, so `value` must not be used from here on.
  record->SetDirectValue(new CPdfStringObject("two"));
  EXPECT_EQ(PdfItemCast<CPdfStringObject>(record->GetDirectValue())->GetValue(), "two");
  record->SetDirectValue(nullptr);
  EXPECT_EQ(record->GetDirectValue(), nullptr);
}

// ----------------------------------------------------------------- stream

TEST(HostObjectsStream, RewriteLeavesExactlyTheBytesUnfiltered) {
  struct Start {
    const char* label;
    bool filterArray;
    bool decodeParms;
    EStreamReadPath path;
  } starts[] = {
      {"flate with parameters, in memory", false, true, eStreamReadInMemory},
      {"filter array, through ReadContent", true, false, eStreamReadThroughContent},
      {"filter array with parameters", true, true, eStreamReadInMemory},
  };
  const std::string newBytes[] = {kPacket, std::string("\0\x01\xFF\r\n", 5), ""};
  for (const Start& start : starts) {
    for (const std::string& bytes : newBytes) {
      SCOPED_TRACE(std::string(start.label) + ", new size " + std::to_string(bytes.size()));
      CMemoryPdfObjectDataBase db;
      auto* dict = new CPdfDictionary;
      dict->AddDictionaryItem("Type", CPdfNamedObject("Metadata"));
      if (start.filterArray) {
        auto* filters = new CPdfArrayObject;
        filters->AddItem(CPdfNamedObject("ASCIIHexDecode"));
        filters->AddItem(CPdfNamedObject("FlateDecode"));
        dict->AddDictionaryItem("Filter", filters);
      } else {
        dict->AddDictionaryItem("Filter", CPdfNamedObject("FlateDecode"));
      }
      if (start.decodeParms) dict->AddDictionaryItem("DecodeParms", new CPdfDictionary);
      // The old Length of 3 matches none of the new contents, so a Length that is not rewritten
      // fails the check below.
      dict->AddDictionaryItem("Length", CPdfIntegerObject(3));
      dict->AddDictionaryItem("Subtype", CPdfNamedObject("XML"));
      CPdfIndirectObject* record = db.AddObject(db.MakeStream(dict, "old decoded content", start.path));
      auto* stream = PdfItemCast<CPdfStreamObj>(record->GetDirectValue());
      ASSERT_NE(stream, nullptr);

      // The order matters: data set on a stream takes effect with updateStream, so the update has
      // to follow setStreamData. Setting the content kind to 1 afterwards makes ReadLikeLoader use
      // ReadContent.
      stream->resetStream();
      stream->setStreamData(bytes);
      stream->updateStream();
      EXPECT_TRUE(stream->setStreamContent(1));
      stream->setStreamImportInfo(true, stream->getImageAtributes());

      const CPdfDictionary* after = stream->GetStreamDictionary();
      // Filter and DecodeParms are gone, since they would describe an encoding the new bytes do
      // not have. Length keeps its old place between Type and Subtype because its value is
      // replaced in place.
      EXPECT_EQ(Keys(*after), (std::vector<std::string>{"Type", "Length", "Subtype"}));
      auto* length = PdfItemCast<CPdfIntegerObject>(after->GetDictionaryItem("Length"));
      ASSERT_NE(length, nullptr);
      EXPECT_EQ(length->GetValue(), static_cast<int64_t>(bytes.size()));
      EXPECT_EQ(stream->getContentKind(), 1);
      EXPECT_TRUE(stream->isInMemory());
      EXPECT_TRUE(stream->isStreamImported());
      EXPECT_EQ(ReadLikeLoader(stream), bytes);
      EXPECT_EQ(ThroughReadContent(stream), bytes);
      // With content kind 1 both helpers above read through ReadContent, so the memory buffer
      // needs this separate check.
      const CStreamContentData& data = stream->getStreamContentData();
      EXPECT_EQ(std::string(data.getStream(), data.getStreamSize()), bytes);
    }
  }
}

TEST(HostObjectsStream, NewMetadataStreamLinkedFromCatalog) {
  CMemoryPdfObjectDataBase db;
  CPdfDictionary* catalog = PdfItemCast<CPdfDictionary>(db.AddCatalog()->GetDirectValue());
  IPdfObjectDataBase& base = db;
  CPdfIndirectObject* record = base.NewObject();
  // The record has a number as soon as it is created, so the catalog can refer to it before the
  // stream exists. Until SetDirectValue is called below, that reference resolves to null.
  catalog->AddDictionaryItem("Metadata", base.GetReference(record));
  auto* dict = new CPdfDictionary;
  dict->AddDictionaryItem("Subtype", CPdfNamedObject("XML"));
  dict->AddDictionaryItem("Type", CPdfNamedObject("Metadata"));
  auto* stream = new CPdfStreamObj(dict, &base);
  // The record takes over the stream, which in turn was given `dict`. The local pointer is used
  // further on to fill the stream in place, so the record must not be given another value in
  // between.
  record->SetDirectValue(stream);
  stream->setStreamData(kPacket.data(), kPacket.size());
  stream->updateStream();
  stream->setStreamContent(1);
  stream->setStreamImportInfo(true, stream->getImageAtributes());

  auto* found = PdfItemCast<CPdfStreamObj>(base.Resolve(catalog->GetDictionaryItem("Metadata")));
  ASSERT_EQ(found, stream);
  // The dictionary had no Length before, so the update appends it as the last key.
  EXPECT_EQ(Keys(*found->GetStreamDictionary()), (std::vector<std::string>{"Subtype", "Type", "Length"}));
  EXPECT_EQ(ReadLikeLoader(found), kPacket);
}

TEST(HostObjectsStream, DataTakesEffectOnUpdate) {
  CPdfStreamObj stream(nullptr, nullptr, "before");
  stream.setStreamData("after");
  // setStreamData only holds the new bytes back; readers see the old content until updateStream is
  // called.
  EXPECT_EQ(ThroughReadContent(&stream), "before");
  stream.updateStream();
  EXPECT_EQ(ThroughReadContent(&stream), "after");
  // An update without new data keeps the content.
  stream.updateStream();
  EXPECT_EQ(ThroughReadContent(&stream), "after");
  // A null pointer counts as empty data whatever length is given, so the next update clears the
  // content. This differs from updating with no data set, which keeps it.
  stream.setStreamData(nullptr, 5);
  stream.updateStream();
  EXPECT_EQ(ThroughReadContent(&stream), "");
}

TEST(HostObjectsStream, ContentKindAcceptsOnlyKnownValues) {
  CPdfStreamObj stream(nullptr, nullptr);
  // A refused kind leaves the current one in place, here the initial 0.
  for (int bad : {-1, 2, 100}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(stream.setStreamContent(bad));
    EXPECT_EQ(stream.getContentKind(), 0);
  }
  EXPECT_TRUE(stream.setStreamContent(1));
  EXPECT_EQ(stream.getContentKind(), 1);
  EXPECT_TRUE(stream.setStreamContent(0));
  EXPECT_EQ(stream.getContentKind(), 0);
}

TEST(HostObjectsStream, ReadContentFailures) {
  CPdfStreamObj stream(nullptr, nullptr, "bytes");
  EXPECT_EQ(stream.ReadContent(nullptr, nullptr), 0);
  quelt_basic_stringstream<char> failed(std::ios_base::in | std::ios_base::out);
  // A sink that is already in a failed state makes ReadContent return 0, the same as a null sink.
  failed.setstate(std::ios_base::badbit);
  EXPECT_EQ(stream.ReadContent(&failed, nullptr), 0);
  // Empty content is a successful read of nothing.
  CPdfStreamObj empty(nullptr, nullptr);
  quelt_basic_stringstream<char> out(std::ios_base::in | std::ios_base::out);
  // The return value is what separates empty content from a failed read, as the output text is
  // empty in both cases.
  EXPECT_NE(empty.ReadContent(&out, nullptr), 0);
  EXPECT_EQ(out.str(), "");
}

TEST(HostObjectsStream, CloneCopiesContentAndKeepsDatabase) {
  CMemoryPdfObjectDataBase db;
  // MakeStream does not add the stream to the database, so the test owns it. Declaring it after
  // `db` means it is destroyed first and its database pointer stays valid throughout.
  std::unique_ptr<CPdfStreamObj> original(db.MakeStream(nullptr, "content", eStreamReadThroughContent));
  std::unique_ptr<CPdfStreamObj> copy(original->Clone());
  EXPECT_EQ(copy->GetDataBase(), &db);
  // The clone also takes over the read path: it too is readable through ReadContent only.
  EXPECT_FALSE(copy->isInMemory());
  EXPECT_TRUE(copy->IsEqual(*original));
  // Rewriting the copy must not reach the original, which shows that the two do not share their
  // bytes.
  copy->resetStream();
  copy->setStreamData("changed");
  copy->updateStream();
  EXPECT_EQ(ThroughReadContent(original.get()), "content");
  EXPECT_EQ(ThroughReadContent(copy.get()), "changed");
  EXPECT_FALSE(copy->IsEqual(*original));
}
