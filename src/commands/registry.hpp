/*
 * Declares one registration function for each command family, the function that runs them all, and
 * the lock gate. The families share nothing but the CommandTable& they write to, so one can change
 * its handlers without the others being rebuilt. The table is built first by value, while the gate
 * is installed on a Dispatcher and so is a separate step that build_command_table does not
 * perform.
 */
#pragma once
#include "core/dispatch.hpp"

namespace corvanta::commands {

// Every command family registers its commands here.
void register_shell_commands(CommandTable& t);
void register_ledger_commands(CommandTable& t);
void register_settings_commands(CommandTable& t);
void register_vendor_commands(CommandTable& t);
void register_bill_commands(CommandTable& t);
// These commands are Sync, like those of sales tax, and so wait their turn.
void register_purchase_order_commands(CommandTable& t);
void register_customer_commands(CommandTable& t);
void register_service_commands(CommandTable& t);
void register_product_commands(CommandTable& t);
void register_invoice_commands(CommandTable& t);
void register_estimate_commands(CommandTable& t);
void register_state_tax_commands(CommandTable& t);
void register_local_tax_commands(CommandTable& t);
void register_bank_commands(CommandTable& t);
void register_simplefin_commands(CommandTable& t);
void register_report_commands(CommandTable& t);
void register_budget_commands(CommandTable& t);
void register_dashboard_commands(CommandTable& t);
void register_employee_commands(CommandTable& t);
void register_payroll_commands(CommandTable& t);
// Expects an AppDataDir state under "appDataDir" as well as the database.
void register_receipt_commands(CommandTable& t);
void register_attachment_commands(CommandTable& t);
void register_tracking_commands(CommandTable& t);
void register_currency_commands(CommandTable& t);
void register_mileage_commands(CommandTable& t);
void register_time_tracking_commands(CommandTable& t);
void register_data_import_commands(CommandTable& t);
// Registers Sync commands; the period keys are shared among the three that take a period.
void register_sales_tax_commands(CommandTable& t);
void register_email_commands(CommandTable& t);
void register_auth_commands(CommandTable& t);
void register_encryption_commands(CommandTable& t);
void register_export_commands(CommandTable& t);
void register_backup_commands(CommandTable& t);
void register_audit_commands(CommandTable& t);
void register_collections_commands(CommandTable& t);

// The whole table.
CommandTable build_command_table();

// Refuses every command but get_auth_status and unlock_app while the
// application password is set and has not been entered in this run.
void install_lock_gate(Dispatcher& d);

}  // namespace corvanta::commands
