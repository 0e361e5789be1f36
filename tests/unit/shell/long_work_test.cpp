// What closing the window says while long work runs, and which calls are
// such work.
#include "shell/long_work.hpp"

#include <gtest/gtest.h>

namespace corvanta::test::long_work {
namespace {

// Follows the two lookups in the order the window needs them: a command gives a kind, and the kind
// gives the words. Commands of one kind share their wording, as both exports and both backups do.
TEST(LongWork, EachKindIsAskedInItsOwnWordsAndOnlyTheImportStops) {
    struct Case {
        const char* command;
        const char* kind;
        const char* question;
        const char* close;
        const char* waiting;
    };
    for (const Case& c : {
             Case{"execute_import", "import", "An import is running: stop it and close?", "Stop and Close",
                  "Stopping the import after the rows being written; Corvanta then closes."},
             Case{"save_json_export", "export", "An export is running: close Corvanta when it is done?",
                  "Close When Done", "Corvanta closes when the export is done."},
             Case{"save_csv_export", "export", "An export is running: close Corvanta when it is done?",
                  "Close When Done", "Corvanta closes when the export is done."},
             Case{"create_database_backup", "backup", "A backup is running: close Corvanta when it is done?",
                  "Close When Done", "Corvanta closes when the backup is done."},
             Case{"create_verified_backup", "backup", "A backup is running: close Corvanta when it is done?",
                  "Close When Done", "Corvanta closes when the backup is done."},
             Case{"restore_database_backup", "restore", "A restore is running: close Corvanta when it is done?",
                  "Close When Done", "Corvanta closes when the restore is done."},
         }) {
        // Names the row in a failure. The ASSERTs below end the whole test, so rows after a
        // failing one are not checked.
        SCOPED_TRACE(c.command);
        // The expected kind is wrapped as a string_view so that the text is compared, not the
        // address of a literal.
        ASSERT_EQ(shell::long_work_of(c.command), std::optional<std::string_view>(c.kind));
        auto q = shell::close_question(c.kind);
        ASSERT_TRUE(q);
        EXPECT_EQ(q->question, c.question);
        EXPECT_EQ(q->close, c.close);
        EXPECT_EQ(q->waiting, c.waiting);
    }
    // Quick calls close the window without a word.
    for (const char* quick : {"get_customers", "list_backups", "parse_import_file", "save_invoice_pdf", ""}) {
        // Each name is tried both as a command and as a kind, and neither lookup may answer.
        // Saving one invoice PDF counts as quick although it writes a file, and the empty string
        // is no kind either.
        EXPECT_FALSE(shell::long_work_of(quick)) << quick;
        EXPECT_FALSE(shell::close_question(quick)) << quick;
    }
    // The kind is put into the sentence as it stands; an empty one gives "its work" in place of
    // "the export".
    EXPECT_EQ(shell::ended_before_done_text("export"), "Corvanta was ended before the export was done");
    EXPECT_EQ(shell::ended_before_done_text(""), "Corvanta was ended before its work was done");
}

}  // namespace
}  // namespace corvanta::test::long_work
