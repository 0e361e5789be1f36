#pragma once
// Invoices and bills from an import file: every row one line of a
// document, the rows gathered by the document's number (or its party and
// date), each document checked and saved whole through the invoice and bill
// services, posted, and paid when the file says so.
#include "db/connection.hpp"
#include "models/data_import.hpp"
#include "services/data_import/data_import_service.hpp"
#include "services/data_import/import_csv.hpp"

#include <span>

namespace corvanta::data_import {

enum class DocumentKind { invoice, bill };

// Counts per document into `result` (the file's total; imported and
// skipped of the documents in `range`) and describes each refused one
// under the line its first row starts on.
void import_documents(db::Database& db, DocumentKind kind, const CsvFile& file, std::span<const ColumnMapping> mappings,
                      const ImportRange& range, ImportResult& result);

}  // namespace corvanta::data_import
