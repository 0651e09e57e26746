// What a change did to a document's metadata, found by comparing the
// document before and after it rather than by asking the code that changed
// it. Not installed.
#ifndef PDFXMP_API_CHANGES_INTERNAL_H
#define PDFXMP_API_CHANGES_INTERNAL_H

#include <string>
#include <vector>

#include "pdfxmp/api/Metadata.h"

namespace pdfxmp {
namespace detail {

// The Info entries and the packet's top-level properties of a document, as
// text.
struct MetadataSnapshot {
  struct Entry {
    std::wstring uri;    // namespace of a packet property; empty for Info
    std::wstring local;  // local name of a packet property; the key of an Info entry
    std::string name;    // as shown: "dc:title" (the packet's prefix) or "Info Title"
    std::string value;   // as GetProperty (packet) or ReadProperties (Info) gives it
  };
  std::vector<Entry> info;  // in dictionary order
  std::vector<Entry> xmp;   // in packet order; one entry per namespace and local name
};

// Reads `db` as it is now: every Info entry, and every property element and
// property attribute of every rdf:Description of the packet (a property
// found in several descriptions has their values on separate lines). A
// packet that does not parse contributes nothing.
MetadataSnapshot TakeSnapshot(IPdfObjectDataBase& db);

// What turned `before` into `after`: packet properties first (changed and
// removed in the order of `before`, then added in the order of `after`),
// then Info entries in the same way, each with the reason of Change.
std::vector<Change> CompareSnapshots(const MetadataSnapshot& before, const MetadataSnapshot& after);

}  // namespace detail
}  // namespace pdfxmp

#endif
