/*
 * Builds the complete command table by handing one local table by reference to the registration
 * function of each family in turn, then returning it by value. A new family needs its declaration
 * in the header, its definition and a call here; without the call the program can still build, but
 * the family's commands are not added.
 */
#include "commands/registry.hpp"

namespace corvanta::commands {

CommandTable build_command_table() {
    // Each call starts a table of its own; nothing is kept between calls.
    CommandTable t;
    register_shell_commands(t);
    register_ledger_commands(t);
    register_settings_commands(t);
    register_vendor_commands(t);
    register_bill_commands(t);
    register_purchase_order_commands(t);
    register_customer_commands(t);
    register_service_commands(t);
    register_product_commands(t);
    register_invoice_commands(t);
    register_estimate_commands(t);
    register_state_tax_commands(t);
    register_local_tax_commands(t);
    register_bank_commands(t);
    register_simplefin_commands(t);
    register_report_commands(t);
    register_budget_commands(t);
    register_dashboard_commands(t);
    register_employee_commands(t);
    register_payroll_commands(t);
    register_receipt_commands(t);
    register_attachment_commands(t);
    register_tracking_commands(t);
    register_currency_commands(t);
    register_mileage_commands(t);
    register_time_tracking_commands(t);
    register_data_import_commands(t);
    register_sales_tax_commands(t);
    register_email_commands(t);
    register_auth_commands(t);
    register_encryption_commands(t);
    register_export_commands(t);
    register_backup_commands(t);
    register_audit_commands(t);
    register_collections_commands(t);
    return t;
}

}  // namespace corvanta::commands
