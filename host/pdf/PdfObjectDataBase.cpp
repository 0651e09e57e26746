#include "pdfxmp/host/pdf/PdfObjectDataBase.h"

CPdfIndirectObject::CPdfIndirectObject(unsigned int objectNumber, unsigned int generation)
    : m_objectNumber(objectNumber), m_generation(generation) {}

CPdfIndirectObject::~CPdfIndirectObject() = default;

void CPdfIndirectObject::SetDirectValue(CPdfItem* value) {
  if (value != m_pValue.get()) m_pValue.reset(value);
}

IPdfObjectDataBase::~IPdfObjectDataBase() = default;
