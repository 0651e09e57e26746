// Fuzz target: the date conversions and the instant comparison on
// arbitrary text, taken both as a PDF date and as an XMP date. A PDF date
// that converts to an XMP date converts back to one that gives the same
// XMP date; an XMP date whose instant is known converts to a PDF date, and
// both instants agree when the conversion was exact.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdfxmp/Shared/Common/Metadata/MetadataDates.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataDates_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::string trimmed = text;
  TrancateString(trimmed);
  std::string twice = trimmed;
  TrancateString(twice);
  if (twice != trimmed) std::abort();

  // As a PDF date.
  _SYSTEMTIME st{};
  const bool calendar = FormatASNtoST(text, st);
  const std::string meta = FormatASNtoMetaDate(text);
  if (meta.empty() == calendar) std::abort();
  if (!meta.empty()) {
    long long seconds = 0;
    if (!XmpDateToInstant(meta, seconds)) std::abort();
    bool exact = false;
    const std::string pdf = FormatMetaDateToASN(meta, exact);
    if (!exact || FormatASNtoMetaDate(pdf) != meta) std::abort();
    long long back = 0;
    if (!PdfDateToInstant(pdf, back) || back != seconds) std::abort();
  }
  long long pdfSeconds = 0;
  PdfDateToInstant(text, pdfSeconds);

  // As an XMP date.
  bool exact = false;
  const std::string pdf = FormatMetaDateToASN(text, exact);
  long long xmpSeconds = 0;
  if (XmpDateToInstant(text, xmpSeconds) && exact) {
    long long pdfInstant = 0;
    if (!PdfDateToInstant(pdf, pdfInstant) || pdfInstant != xmpSeconds) std::abort();
  }
  return 0;
}
