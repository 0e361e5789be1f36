#pragma once
// Every domain's records that the user interface reads or sends; the
// TypeScript interfaces of ui/src/generated/ are made from this list, so a
// domain adds its list here.
#include "models/banking.hpp"
#include "models/budgets.hpp"
#include "models/collections.hpp"
#include "models/dashboard.hpp"
#include "models/data_import.hpp"
#include "models/email.hpp"
#include "models/ledger.hpp"
#include "models/mileage.hpp"
#include "models/party_reports.hpp"
#include "models/payroll.hpp"
#include "models/payroll_tax.hpp"
#include "models/protection.hpp"
#include "models/purchases.hpp"
#include "models/reports.hpp"
#include "models/sales.hpp"
#include "models/sales_tax.hpp"
#include "models/settings.hpp"
#include "models/simplefin.hpp"
#include "models/time_tracking.hpp"
#include "models/tracking.hpp"

namespace corvanta {

template <typename... Lists>
struct RecordLists {};

using AllRecordLists =
    RecordLists<LedgerRecords, SettingsRecords, PayrollTaxRecords, SalesRecords, BankingRecords, PurchaseRecords,
                ReportRecords, BudgetRecords, DashboardRecords, PayrollRecords, SalesDocumentRecords,
                PartyReportRecords, TrackingRecords, MileageRecords, TimeTrackingRecords, DataImportRecords,
                SalesTaxRecords, SimplefinRecords, EmailRecords, ProtectionRecords, CollectionsRecords>;

}  // namespace corvanta
