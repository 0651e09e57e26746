/*
 * Gives the PDF object kinds their value comparison and deep copying, and gives arrays and
 * dictionaries their storage handling. Comparison starts with a kind check, so a container can
 * compare its children without knowing their types. Clone runs the copy constructor, and the
 * containers' copying calls Clone on their children, so the two recurse down a tree to its leaves.
 * References are leaves here, so objects that refer to each other cannot make the recursion
 * endless. Null pointers are turned away when items are added, which is why the loops dereference
 * children unchecked.
 */
#include "pdfxmp/host/pdf/PdfObjects.h"

#include <algorithm>
#include <cstring>

namespace {

// Clones every element of `from` into `to` (which is emptied first).
void CloneItems(const std::vector<std::unique_ptr<CPdfItem>>& from, std::vector<std::unique_ptr<CPdfItem>>& to) {
  // The clones are gathered in a local vector and swapped in last, so an exception from Clone
  // leaves the target as it was. The old elements are deleted with the local vector on return.
  std::vector<std::unique_ptr<CPdfItem>> copy;
  copy.reserve(from.size());
  for (const auto& item : from) copy.emplace_back(item->Clone());
  to.swap(copy);
}

}  // namespace

// ---------------------------------------------------------------- CPdfItem

CPdfItem::~CPdfItem() = default;

bool CPdfItem::Encrypt(unsigned int, unsigned int) { return true; }

bool CPdfItem::Decrypt(unsigned int, unsigned int) { return true; }

// ------------------------------------------------------------ scalar kinds

bool CPdfNullObject::IsEqual(const CPdfItem& other) const { return other.GetKind() == kKind; }

CPdfNullObject* CPdfNullObject::Clone() const { return new CPdfNullObject(*this); }

bool CPdfBooleanObject::IsEqual(const CPdfItem& other) const {
  const auto* o = PdfItemCast<CPdfBooleanObject>(&other);
  return o != nullptr && o->m_value == m_value;
}

CPdfBooleanObject* CPdfBooleanObject::Clone() const { return new CPdfBooleanObject(*this); }

bool CPdfIntegerObject::IsEqual(const CPdfItem& other) const {
  const auto* o = PdfItemCast<CPdfIntegerObject>(&other);
  // Kinds must match before values count: integer 1 and real 1.0 are unequal, because the cast
  // gives null.
  return o != nullptr && o->m_value == m_value;
}

CPdfIntegerObject* CPdfIntegerObject::Clone() const { return new CPdfIntegerObject(*this); }

bool CPdfRealObject::IsEqual(const CPdfItem& other) const {
  const auto* o = PdfItemCast<CPdfRealObject>(&other);
  // This is the double's own ==, so 0.0 equals -0.0, and a NaN is unequal even to its own clone.
  return o != nullptr && o->m_value == m_value;
}

CPdfRealObject* CPdfRealObject::Clone() const { return new CPdfRealObject(*this); }

bool CPdfStringObject::IsEqual(const CPdfItem& other) const {
  const auto* o = PdfItemCast<CPdfStringObject>(&other);
  return o != nullptr && o->m_value == m_value;
}

CPdfStringObject* CPdfStringObject::Clone() const { return new CPdfStringObject(*this); }

CPdfNamedObject::CPdfNamedObject(const char* name) : CPdfItem(kKind), m_name(name != nullptr ? name : "") {}

bool CPdfNamedObject::IsEqual(const CPdfItem& other) const {
  const auto* o = PdfItemCast<CPdfNamedObject>(&other);
  return o != nullptr && o->m_name == m_name;
}

CPdfNamedObject* CPdfNamedObject::Clone() const { return new CPdfNamedObject(*this); }

// Written out because the base class deletes its assignment, which would delete a defaulted one
// here too. The kind is the same on both sides and needs no copying.
CPdfReferenceObject& CPdfReferenceObject::operator=(const CPdfReferenceObject& other) {
  m_objectNumber = other.m_objectNumber;
  m_generation = other.m_generation;
  return *this;
}

bool CPdfReferenceObject::IsEqual(const CPdfItem& other) const {
  const auto* o = PdfItemCast<CPdfReferenceObject>(&other);
  return o != nullptr && o->m_objectNumber == m_objectNumber && o->m_generation == m_generation;
}

CPdfReferenceObject* CPdfReferenceObject::Clone() const { return new CPdfReferenceObject(*this); }

// --------------------------------------------------------- CPdfArrayObject

CPdfArrayObject::CPdfArrayObject(const CPdfArrayObject& other) : CPdfItem(kKind) { CloneItems(other.m_items, m_items); }

CPdfArrayObject& CPdfArrayObject::operator=(const CPdfArrayObject& other) {
  if (this != &other) CloneItems(other.m_items, m_items);
  return *this;
}

bool CPdfArrayObject::IsEqual(const CPdfItem& other) const {
  const auto* o = PdfItemCast<CPdfArrayObject>(&other);
  if (o == nullptr || o->m_items.size() != m_items.size()) return false;
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (!m_items[i]->IsEqual(*o->m_items[i])) return false;
  }
  return true;
}

CPdfArrayObject* CPdfArrayObject::Clone() const { return new CPdfArrayObject(*this); }

CPdfItem* CPdfArrayObject::GetItem(size_t index) const {
  return index < m_items.size() ? m_items[index].get() : nullptr;
}

void CPdfArrayObject::AddItem(const CPdfItem& item) { m_items.emplace_back(item.Clone()); }

bool CPdfArrayObject::AddItem(CPdfItem* item) {
  if (item == nullptr) return false;
  // No search is made for the pointer among the elements, so the caller must pass an item that has
  // no other owner.
  m_items.emplace_back(item);
  return true;
}

bool CPdfArrayObject::RemoveItem(size_t index) {
  if (index >= m_items.size()) return false;
  m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

// ---------------------------------------------------------- CPdfDictionary

CPdfDictionary::CPdfDictionary(const CPdfDictionary& other) : CPdfItem(kKind) { *this = other; }

CPdfDictionary& CPdfDictionary::operator=(const CPdfDictionary& other) {
  if (this == &other) return *this;
  std::vector<Entry> copy;
  copy.reserve(other.m_entries.size());
  for (const Entry& e : other.m_entries) copy.emplace_back(e.first, std::unique_ptr<CPdfItem>(e.second->Clone()));
  m_entries.swap(copy);
  return *this;
}

bool CPdfDictionary::IsEqual(const CPdfItem& other) const {
  const auto* o = PdfItemCast<CPdfDictionary>(&other);
  if (o == nullptr || o->m_entries.size() != m_entries.size()) return false;
  // Keys are unique, so equal sizes plus a match for each key here prove equality in both
  // directions, whatever the entry order.
  for (const Entry& e : m_entries) {
    const Entry* match = o->Find(e.first.c_str());
    if (match == nullptr || !e.second->IsEqual(*match->second)) return false;
  }
  return true;
}

CPdfDictionary* CPdfDictionary::Clone() const { return new CPdfDictionary(*this); }

CPdfDictionary::Entry* CPdfDictionary::Find(const char* key) {
  // The cast to const selects the other overload; without it this method would call itself.
  return const_cast<Entry*>(static_cast<const CPdfDictionary*>(this)->Find(key));
}

const CPdfDictionary::Entry* CPdfDictionary::Find(const char* key) const {
  if (key == nullptr) return nullptr;
  const std::string_view wanted(key);  // measured once, not per entry
  for (const Entry& e : m_entries) {
    if (e.first == wanted) return &e;
  }
  return nullptr;
}

CPdfItem* CPdfDictionary::GetDictionaryItem(const char* key) const {
  const Entry* e = Find(key);
  return e != nullptr ? e->second.get() : nullptr;
}

bool CPdfDictionary::AddDictionaryItem(const char* key, const CPdfItem& item) {
  if (key == nullptr) return false;
  // Clone first: `item` may live inside this dictionary.
  return AddDictionaryItem(key, item.Clone());
}

bool CPdfDictionary::AddDictionaryItem(const char* key, CPdfItem* item) {
  // Ownership is taken before any check, so the early returns below delete the item unless it is
  // released.
  std::unique_ptr<CPdfItem> owned(item);
  if (key == nullptr) return false;
  Entry* e = Find(key);
  if (owned == nullptr) {
    // Subtracting the start of the storage turns the entry pointer into an index for erase.
    if (e != nullptr) m_entries.erase(m_entries.begin() + (e - m_entries.data()));
    return true;
  }
  if (e != nullptr && e->second.get() == item) {
    owned.release();  // already stored under this key
    return true;
  }
  // An item this dictionary already holds under another key moves here.
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].second.get() == item) {
      // Released first, because `owned` already holds the item and erasing the entry would delete
      // it.
      m_entries[i].second.release();
      m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
      // Erasing shifts later entries, so the earlier pointer is stale. With keys A, B, C, moving
      // A's value to C erases index 0, and C is now found at index 1 instead of 2.
      e = Find(key);
      break;
    }
  }
  if (e == nullptr) {
    m_entries.emplace_back(key, std::move(owned));
  } else {
    e->second = std::move(owned);
  }
  return true;
}

bool CPdfDictionary::RemoveDictionaryItem(const char* key) {
  const Entry* e = Find(key);
  if (e == nullptr) return false;
  // Later entries move down by one, so a loop that removes by position should run from the end.
  m_entries.erase(m_entries.begin() + (e - m_entries.data()));
  return true;
}

// The text belongs to the entry, so the pointer must not be kept across adding or removing
// entries.
const char* CPdfDictionary::GetKeyAt(size_t index) const {
  return index < m_entries.size() ? m_entries[index].first.c_str() : nullptr;
}

CPdfItem* CPdfDictionary::GetItemAt(size_t index) const {
  return index < m_entries.size() ? m_entries[index].second.get() : nullptr;
}
