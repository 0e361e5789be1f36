// Files attached to documents. These commands answer a failure with its
// message alone: a database failure arrives without the kind's prefix.
#include "commands/registry.hpp"
#include "db/connection.hpp"
#include "services/attachment_service.hpp"

namespace corvanta::commands {

namespace {

// Registers five attachment commands, each a thin step from the call's arguments to the
// attachments service. Every handler passes the service's result through the template here, which
// hands a success back untouched and rebuilds a failure as an "other" error holding only the old
// message. A command added without that wrapper would answer its failures with their original
// kind.
template <typename T>
Result<T> plain(Result<T> r) {
    // The result was taken by value, so its message can be moved out. Only the text survives; the
    // error's kind is dropped.
    if (!r) return fail(AppError::other(std::move(r.error().message)));
    return r;
}

}  // namespace

void register_attachment_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");
    // Shared by download, description update and delete; the list and the upload name a document
    // by entity type and id instead.
    const auto attachment = arg<std::int64_t>("attachmentId");

    t.add(command(
        "get_attachments", Mode::Async,
        [](Database& d, std::string type, std::int64_t entity) {
            return plain(attachments::list_attachments(d, type, entity));
        },
        db, arg<std::string>("entityType"), arg<std::int64_t>("entityId")));
    t.add(command(
        "upload_attachment", Mode::Async,
        [](AppDataDir& dir, Database& d, std::string type, std::int64_t entity, std::string name,
           std::vector<std::uint8_t> data, std::optional<std::string> description) {
            // The folder comes from the AppDataDir state that setup_app registers, not from the
            // caller.
            return plain(attachments::upload_attachment(d, dir.path, type, entity, name, data, description));
        },
        state<AppDataDir>("appDataDir"), db, arg<std::string>("entityType"), arg<std::int64_t>("entityId"),
        arg<std::string>("originalName"), arg<std::vector<std::uint8_t>>("fileData"),
        opt_arg<std::string>("description")));
    t.add(command(
        "download_attachment", Mode::Async,
        [](Database& d, std::int64_t i) { return plain(attachments::download_attachment(d, i)); }, db, attachment));
    t.add(command(
        "update_attachment_description", Mode::Async,
        [](Database& d, std::int64_t i, std::string description) {
            return plain(attachments::update_attachment_description(d, i, description));
        },
        db, attachment, arg<std::string>("description")));
    t.add(command(
        "delete_attachment", Mode::Async,
        [](Database& d, std::int64_t i) { return plain(attachments::delete_attachment(d, i)); }, db, attachment));
}

}  // namespace corvanta::commands
