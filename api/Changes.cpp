// The change list of Fix, Sync and SetProperty: the document's Info entries
// and packet properties read before and after, and compared.
#include "pdfxmp/api/Changes_internal.h"

#include <map>
#include <utility>

#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataDates_internal.h"
#include "pdfxmp/api/ApiHelper_internal.h"

namespace pdfxmp {
namespace detail {

namespace {

// Records an Info dictionary and an XMP packet as flat lists of entries, then compares two such
// records and lists what was added, changed or removed. TakeSnapshot runs before and after an
// edit, and CompareSnapshots matches the two by namespace URI and local name, so a different
// prefix alone is no change. Each added or changed entry may get a reason, found by looking for
// its new value on the other side in the earlier snapshot, or by comparing it with the later
// xmp:MetadataDate. Both snapshots therefore have to be passed in the right order.
const wchar_t kRdfNs[] = L"http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const wchar_t kDcNs[] = L"http://purl.org/dc/elements/1.1/";
const wchar_t kPdfNs[] = L"http://ns.adobe.com/pdf/1.3/";
const wchar_t kXmpNs[] = L"http://ns.adobe.com/xap/1.0/";

// The Info entries whose value the reconciliation keeps equal to a packet
// property.
struct InfoPair {
  const char* info;
  const wchar_t* uri;
  const wchar_t* local;
  bool date;  // compared as the instants they name
  bool list;  // Info may hold the items joined by ", "
};

// Both directions use this table: XmpReason looks up a row by namespace and local name, InfoReason
// by Info key. A property without a row gets no "wins" reason.
const InfoPair kPairs[] = {
    {"Title", kDcNs, L"title", false, false},
    {"Author", kDcNs, L"creator", false, true},
    {"Subject", kDcNs, L"description", false, false},
    {"Keywords", kPdfNs, L"Keywords", false, false},
    {"Creator", kXmpNs, L"CreatorTool", false, false},
    {"Producer", kPdfNs, L"Producer", false, false},
    {"CreationDate", kXmpNs, L"CreateDate", true, false},
    {"ModDate", kXmpNs, L"ModifyDate", true, false},
};

const wchar_t kMetadataDate[] = L"MetadataDate";
const wchar_t kModifyDate[] = L"ModifyDate";
const char kOfThisEdit[] = "date of this edit";

// Splits at the first colon: "dc:title" gives "dc" and "title". Without a colon the prefix is
// empty and the whole name is local.
void SplitName(const std::wstring& name, std::wstring& prefix, std::wstring& local) {
  const size_t colon = name.find(L':');
  prefix = colon == std::wstring::npos ? std::wstring() : name.substr(0, colon);
  local = colon == std::wstring::npos ? name : name.substr(colon + 1);
}

// True when `node`'s name is `local` in the RDF namespace, whatever prefix.
bool IsRdf(const CQueltXmlNode* node, const wchar_t* local) {
  if (!node || node->m_type != eElementNode) return false;
  std::wstring prefix, name;
  SplitName(node->m_name, prefix, name);
  const std::wstring* uri = NamespaceInScope(node, prefix);
  return name == local && uri && *uri == kRdfNs;
}

// Looks at the root and its direct children only, which covers a bare rdf:RDF and one inside a
// single wrapper such as x:xmpmeta. A null root gives null.
const CQueltXmlNode* FindRdf(const CQueltXmlNode* root) {
  if (IsRdf(root, L"RDF")) return root;
  for (const CQueltXmlNode* c = root ? root->m_pFirstChild : nullptr; c; c = c->m_pNext) {
    if (IsRdf(c, L"RDF")) return c;
  }
  return nullptr;
}

// Adds a value under its namespace and local name; a second occurrence
// joins the first on a new line.
class XmpCollector {
 public:
  explicit XmpCollector(std::vector<MetadataSnapshot::Entry>& out) : m_out(out) {}

  void Add(const CQueltXmlNode* scope, const std::wstring& qualified, const std::string& value) {
    std::wstring prefix, local;
    SplitName(qualified, prefix, local);
    const std::wstring* uri = NamespaceInScope(scope, prefix);
    // A name no declaration binds still counts, by its prefix.
    const std::wstring ns = uri ? *uri : L"?" + prefix;
    auto it = m_index.find({ns, local});
    if (it != m_index.end()) {
      m_out[it->second].value += "\n" + value;
      return;
    }
    // The index holds positions, not pointers, because m_out reallocates as it grows. The position
    // is taken before the push_back, so it is that of the new entry.
    m_index.emplace(std::make_pair(ns, local), m_out.size());
    m_out.push_back({ns, local, Utf8(qualified), value});
  }

 private:
  std::vector<MetadataSnapshot::Entry>& m_out;
  std::map<std::pair<std::wstring, std::wstring>, size_t> m_index;
};

// Tells the attributes that are RDF or XML machinery, such as xmlns:dc, xml:lang and rdf:about,
// from those that are properties in attribute notation. A prefix that nothing binds counts as a
// property, which Add then files under its "?" key.
bool IsSyntaxAttribute(const CQueltXmlNode* desc, const CQueltXmlAttribute* a) {
  if (a->m_name.compare(0, 5, L"xmlns") == 0 || a->m_name.compare(0, 4, L"xml:") == 0) return true;
  std::wstring prefix, local;
  SplitName(a->m_name, prefix, local);
  if (prefix.empty()) return true;  // RDF property attributes are qualified
  const std::wstring* uri = NamespaceInScope(desc, prefix);
  return uri && *uri == kRdfNs;
}

void ReadDescriptions(const CQueltXmlNode* rdf, std::vector<MetadataSnapshot::Entry>& out) {
  // One collector serves all descriptions, so a property repeated in a second rdf:Description
  // joins the first entry instead of making a duplicate that Compare would never reach.
  XmpCollector collect(out);
  for (const CQueltXmlNode* desc = rdf->m_pFirstChild; desc; desc = desc->m_pNext) {
    if (!IsRdf(desc, L"Description")) continue;
    for (const CQueltXmlAttribute* a = desc->m_pFirstAttr; a; a = a->m_pNext) {
      if (!IsSyntaxAttribute(desc, a)) collect.Add(desc, a->m_name, Utf8(a->m_value));
    }
    for (const CQueltXmlNode* p = desc->m_pFirstChild; p; p = p->m_pNext) {
      if (p->m_type != eElementNode) continue;
      std::string value;
      if (!FlattenedValue(p, value)) value = "<nested too deeply to be shown>";
      // The scope is the property element itself, since it may declare its own prefix; for the
      // attributes above it is the description.
      collect.Add(p, p->m_name, value);
    }
  }
}

const MetadataSnapshot::Entry* FindXmp(const MetadataSnapshot& s, const std::wstring& uri, const std::wstring& local) {
  for (const MetadataSnapshot::Entry& e : s.xmp) {
    if (e.uri == uri && e.local == local) return &e;
  }
  return nullptr;
}

const MetadataSnapshot::Entry* FindInfo(const MetadataSnapshot& s, const std::wstring& key) {
  for (const MetadataSnapshot::Entry& e : s.info) {
    if (e.local == key) return &e;
  }
  return nullptr;
}

// Turns "Ann\nBob" into "Ann, Bob". Joining the packet's items avoids splitting the Info text,
// where a name like "Doe, Ann" would be ambiguous.
std::string JoinedItems(const std::string& lines) {
  std::string joined;
  for (char c : lines) {
    if (c == '\n') {
      joined += ", ";
    } else {
      joined += c;
    }
  }
  return joined;
}

// Whether the Info text and the packet text of `pair` say the same.
bool Equivalent(const InfoPair& pair, const std::string& info, const std::string& xmp) {
  if (info == xmp) return true;
  if (pair.list) return info == JoinedItems(xmp);
  if (!pair.date) return false;
  long long a = 0, b = 0;
  // Dates differ in notation, so D:20240102030405Z and 2024-01-02T03:04:05Z match as one instant.
  // If either cannot be read, they count as different.
  return PdfDateToInstant(info, a) && XmpDateToInstant(xmp, b) && a == b;
}

// `aIsPdf` selects the parser for `a` only; `b` is read as an XMP date, as both callers pass
// xmp:MetadataDate there. An unreadable date gives false.
bool SameInstant(const std::string& a, const std::string& b, bool aIsPdf) {
  long long x = 0, y = 0;
  const bool readA = aIsPdf ? PdfDateToInstant(a, x) : XmpDateToInstant(a, x);
  return readA && XmpDateToInstant(b, y) && x == y;
}

const InfoPair* PairOfXmp(const MetadataSnapshot::Entry& e) {
  for (const InfoPair& p : kPairs) {
    if (e.uri == p.uri && e.local == p.local) return &p;
  }
  return nullptr;
}

const InfoPair* PairOfInfo(const MetadataSnapshot::Entry& e) {
  for (const InfoPair& p : kPairs) {
    if (e.local == Wide(p.info)) return &p;
  }
  return nullptr;
}

// The new value of a packet property that was added or changed: from Info,
// or the time of the edit.
std::string XmpReason(const MetadataSnapshot& before, const MetadataSnapshot& after,
                      const MetadataSnapshot::Entry& now) {
  if (now.uri == kXmpNs && now.local == kMetadataDate) return kOfThisEdit;
  const InfoPair* pair = PairOfXmp(now);
  if (!pair) return std::string();
  // The Info value is taken from before the edit, because afterwards both sides may agree
  // whichever one was the source.
  const MetadataSnapshot::Entry* info = FindInfo(before, Wide(pair->info));
  if (info && Equivalent(*pair, info->value, now.value)) return std::string("Info ") + pair->info + " wins";
  const MetadataSnapshot::Entry* edit = FindXmp(after, kXmpNs, kMetadataDate);
  // Tested after the Info match, so a ModifyDate taken from Info is credited to Info even if it
  // equals the edit time. An empty reason means that neither source explains the value.
  if (now.local == kModifyDate && edit && SameInstant(now.value, edit->value, false)) return kOfThisEdit;
  return std::string();
}

// The same for an Info entry: from the packet, or the time of the edit.
std::string InfoReason(const MetadataSnapshot& before, const MetadataSnapshot& after,
                       const MetadataSnapshot::Entry& now) {
  const InfoPair* pair = PairOfInfo(now);
  if (!pair) return std::string();
  const MetadataSnapshot::Entry* xmp = FindXmp(before, pair->uri, pair->local);
  if (xmp && Equivalent(*pair, now.value, xmp->value)) {
    const MetadataSnapshot::Entry* shown = FindXmp(after, pair->uri, pair->local);
    // Prefers the name the property has after the edit, as its prefix may have changed; the old
    // name serves when the property is gone.
    return (shown ? shown->name : xmp->name) + " wins";
  }
  const MetadataSnapshot::Entry* edit = FindXmp(after, kXmpNs, kMetadataDate);
  // The std::wstring makes this compare characters; two plain wchar_t pointers would compare
  // addresses.
  if (pair->local == std::wstring(kModifyDate) && edit && SameInstant(now.value, edit->value, true)) return kOfThisEdit;
  return std::string();
}

using ReasonOf = std::string (*)(const MetadataSnapshot&, const MetadataSnapshot&, const MetadataSnapshot::Entry&);

// Lists removed and changed entries in the old order, then added ones in the new order. Values are
// compared as text, so a date rewritten in another notation is "changed" even when it names the
// same instant. Removed entries carry no reason.
void Compare(const std::vector<MetadataSnapshot::Entry>& was, const std::vector<MetadataSnapshot::Entry>& is,
             const MetadataSnapshot& before, const MetadataSnapshot& after, ReasonOf reason,
             std::vector<Change>& out) {
  auto same = [](const MetadataSnapshot::Entry& a, const MetadataSnapshot::Entry& b) {
    return a.uri == b.uri && a.local == b.local;
  };
  auto find = [&](const std::vector<MetadataSnapshot::Entry>& in, const MetadataSnapshot::Entry& e) {
    for (const MetadataSnapshot::Entry& x : in) {
      if (same(x, e)) return &x;
    }
    // The cast gives both returns of the lambda the same type, which its deduced return type
    // requires.
    return static_cast<const MetadataSnapshot::Entry*>(nullptr);
  };
  for (const MetadataSnapshot::Entry& old : was) {
    const MetadataSnapshot::Entry* now = find(is, old);
    if (!now) {
      out.push_back({"removed", old.name, old.value, std::string(), std::string()});
    } else if (now->value != old.value) {
      out.push_back({"changed", now->name, old.value, now->value, reason(before, after, *now)});
    }
  }
  for (const MetadataSnapshot::Entry& now : is) {
    if (!find(was, now)) out.push_back({"added", now.name, std::string(), now.value, reason(before, after, now)});
  }
}

}  // namespace

MetadataSnapshot TakeSnapshot(IPdfObjectDataBase& db) {
  MetadataSnapshot s;
  const Properties read = ReadProperties(db);
  // Info entries have an empty URI, so Compare matches them by key alone; the "Info " prefix is
  // only in the displayed name.
  for (const auto& [key, value] : read.info) s.info.push_back({std::wstring(), Wide(key), "Info " + key, value});
  CQueltXmlDocument doc;
  // Without a parsable packet the snapshot still holds the Info entries and has no packet ones, so
  // a packet created by the edit shows all its properties as "added".
  if (read.packet.empty() || !LoadXmlBytes(doc, read.packet.data(), read.packet.size(), 0)) return s;
  if (const CQueltXmlNode* rdf = FindRdf(doc.GetRoot())) ReadDescriptions(rdf, s.xmp);
  return s;
}

std::vector<Change> CompareSnapshots(const MetadataSnapshot& before, const MetadataSnapshot& after) {
  std::vector<Change> changes;
  // Packet changes come first in the list, then Info changes. Each call gets both whole snapshots
  // because its reason function looks at the opposite side.
  Compare(before.xmp, after.xmp, before, after, &XmpReason, changes);
  Compare(before.info, after.info, before, after, &InfoReason, changes);
  return changes;
}

}  // namespace detail
}  // namespace pdfxmp
