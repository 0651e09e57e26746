// Progress reporting of the PDF/A tools of a host. The metadata code only
// passes a pointer of this type along and never calls it.
#ifndef PDFXMP_HOST_PDFAPROGRESS_H
#define PDFXMP_HOST_PDFAPROGRESS_H

#include "pdfxmp/pdfxmp_export.h"

class PDFXMP_API IPDFAProgress {
 public:
  virtual ~IPDFAProgress() = 0;
};

inline IPDFAProgress::~IPDFAProgress() = default;

#endif
