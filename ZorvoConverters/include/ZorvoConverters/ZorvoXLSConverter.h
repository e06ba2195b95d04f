#pragma once
// XLSConverter: Excel 97 to 2003 workbooks (BIFF8 records in the
// "Workbook" stream of a compound document). Every worksheet becomes a
// page titled with the sheet's name holding one table (class
// "excelSpreadSheet"): a row each time the row number of the cells changes
// and a cell per cell record, in file order. Cells come from the shared
// strings, inline labels, numbers (written as the shortest decimal text
// that reads back as the same double), booleans, errors and the cached
// results of formulas. Chart and macro sheets, and charts embedded in a
// worksheet, are skipped. The summary properties are copied into the
// device's document information.
//
// Failures before any output leave the device without a document start:
// input that is no compound document, a workbook of an earlier Excel (a
// "Book" stream, or a first BOF record of another version) end with
// UnsupportedVersionException; an encrypted workbook (FILEPASS) with
// EncryptedDocumentException; a damaged storage, a missing workbook stream
// or a workbook cut before its sheets with CorruptedDocumentException. A
// single damaged record is skipped; a workbook cut inside its sheets keeps
// the cells before the cut. Nothing is sized from the counts the file
// states: strings and cells are kept or written as they arrive.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoBaseConverter.h>

#include <string>

namespace ZorvoConvertersNS {

// "xls", every switch but the summary step.
class ZORVOCONVERTERS_EXPORT XLSConverter : public BaseConverter {
public:
    explicit XLSConverter(const std::string& temporaryPath);
    ~XLSConverter() override;

protected:
    void vConvert(const ConvertParams& params) const override;
};

} // namespace ZorvoConvertersNS
