// Products and their stock movements.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/inventory/stock_service.hpp"
#include "services/sales/product_service.hpp"

namespace corvanta::commands {

// Adds the product and stock commands to the caller's table. Products are handled by sales and
// stock movements by inventory; adjust_stock is the one command that calls both.
void register_product_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");

    t.add(command(
        "get_products", Mode::Async, [](Database& d, ProductFilter f) { return sales::list_products(d, f); }, db,
        arg<ProductFilter>("filter")));
    t.add(command(
        "get_product", Mode::Async, [](Database& d, std::int64_t id) { return sales::load_product(d, id); }, db,
        arg<std::int64_t>("id")));
    t.add(command(
        "create_product", Mode::Async, [](Database& d, Product p) { return sales::create_product(d, p); }, db,
        arg<Product>("product")));
    // No separate id is passed, so the record to change has to be identified by the product
    // itself.
    t.add(command(
        "update_product", Mode::Async, [](Database& d, Product p) { return sales::update_product(d, p); }, db,
        arg<Product>("product")));
    t.add(command(
        "delete_product", Mode::Async, [](Database& d, std::int64_t id) { return sales::delete_product(d, id); }, db,
        arg<std::int64_t>("id")));
    t.add(command(
        "adjust_stock", Mode::Async,
        [](Database& d, std::int64_t product_id, double change, std::string type,
           std::optional<std::string> notes) -> Result<Product> {
            // The adjustment has to succeed before the product is loaded, so the reply is read
            // after the change. If the load then fails, the caller gets an error although the
            // adjustment has already been reported as done, and nothing here takes it back.
            TRY(inventory::adjust_stock(d, product_id, change, type, notes));
            return sales::load_product(d, product_id);
        },
        db, arg<std::int64_t>("productId"), arg<double>("quantityChange"), arg<std::string>("adjustmentType"),
        opt_arg<std::string>("notes")));
    // The key is "productId", as in adjust_stock, and not the "id" of the product commands.
    t.add(command(
        "get_stock_history", Mode::Async,
        [](Database& d, std::int64_t product_id) { return inventory::stock_history(d, product_id); }, db,
        arg<std::int64_t>("productId")));
}

}  // namespace corvanta::commands
