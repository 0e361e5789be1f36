// The class tree and the locations through their commands: the derived
// depth and full name, the list's order and filters, the checks of an
// update in their order, the refused deletes, and the audit rows.
#include "unit/tracking/tracking_test_support.hpp"

#include <gmock/gmock.h>

#include <map>
#include <random>
#include <set>

using namespace corvanta;
using ::testing::ElementsAre;

namespace {

// Builds class trees through the commands, then compares the replies with expected text, with the
// stored rows and with the audit rows. Depth, full name and parent name are derived from parent_id
// when listing, so most tests change names or parents and read the list again. Raw SQL is used
// where the commands offer no way in, such as a stored cycle. Literal ids in the expected texts
// rely on numbering from 1 in creation order.
class ClassTreeTest : public test::TrackingTest {};

// A top-level class has depth 0, and each ancestor adds one level and one " > " to the full name,
// so Retail under West under Operations has depth 2. Sorting by full name is what puts a parent
// before its children.
TEST_F(ClassTreeTest, ListsDepthFullNameAndParentInTreeOrder) {
    std::int64_t ops = new_class("Operations");
    std::int64_t west = new_class("West", ops);
    new_class("Retail", west);
    new_class("b");
    new_class("C");
    json::Value list = classes();
    // Byte order: upper case before lower case, a parent before its children.
    std::vector<std::string> full;
    for (const auto& c : list) full.push_back(c["full_name"].get<std::string>());
    EXPECT_THAT(full, ElementsAre("C", "Operations", "Operations > West", "Operations > West > Retail", "b"));
    // Index 1, since "C" sorts ahead of "Operations".
    const json::Value& top = list[1];
    EXPECT_EQ(top["depth"], 0);
    EXPECT_TRUE(top["parent_id"].is_null());
    EXPECT_TRUE(top["parent_name"].is_null());
    const json::Value& retail = list[3];
    EXPECT_EQ(retail["depth"], 2);
    // Only Retail matches the search, yet its path still names the ancestors that were filtered
    // out.
    EXPECT_EQ(retail["parent_name"], "West");
    // The reply's own text: keys in the record's order.
    EXPECT_EQ(call("get_classes", R"({"filter": {"search": "Retail"}})").text,
              R"([{"id":3,"name":"Retail","description":null,"parent_id":2,"parent_name":"West","is_active":true,)"
              R"("depth":2,"full_name":"Operations > West > Retail"}])");
}

// The search looks in the name and the description without regard to case, and the filters given
// together must all hold.
TEST_F(ClassTreeTest, FiltersBySearchStatusAndParent) {
    std::int64_t ops = new_class("Operations");
    new_class("Warehouse", ops);
    std::int64_t idle = new_class("Idle", ops, false);
    // Puts the search word in the description alone, so Idle can be found only through it.
    exec(fmt::format("UPDATE classes SET description = 'Old WARE stock' WHERE id = {}", idle));
    new_class("Sales");
    EXPECT_THAT(class_names(R"({"search": "ware"})"), ElementsAre("Idle", "Warehouse"));
    EXPECT_THAT(class_names(R"({"is_active": false})"), ElementsAre("Idle"));
    EXPECT_THAT(class_names(R"({"search": "ware", "is_active": true})"), ElementsAre("Warehouse"));
    // Only the direct children, each still placed in the whole tree.
    json::Value children = classes(fmt::format(R"({{"parent_id": {}}})", ops));
    // The parent filter does not hide inactive classes, so Idle is counted. It sorts ahead of
    // Warehouse, which is why the next line reads index 1.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[1]["full_name"], "Operations > Warehouse");
    // An empty search filters nothing, so all four classes come back.
    EXPECT_EQ(class_names(R"({"search": ""})").size(), 4u);
    // The search text's own wildcards stay wildcards.
    EXPECT_THAT(class_names(R"({"search": "W_re"})"), ElementsAre("Idle", "Warehouse"));
}

// Two classes may share a name even under the same parent, and an empty name is accepted. Callers
// must therefore tell classes apart by id, not by name or full name.
TEST_F(ClassTreeTest, NamesAreUncheckedAndShared) {
    std::int64_t ops = new_class("Operations");
    new_class("Same", ops);
    new_class("Same", ops);
    new_class("");
    EXPECT_THAT(class_names(), ElementsAre("", "Operations", "Same", "Same"));
}

// The classes form the chain A > B > C. The checks run in the order of the cases: id given, not
// its own parent, parent exists, parent not below the class.
TEST_F(ClassTreeTest, UpdateChecksInOrderAndRefusalsChangeNothing) {
    std::int64_t a = new_class("A");
    std::int64_t b = new_class("B", a);
    std::int64_t c = new_class("C", b);
    struct Case {
        std::string record;
        std::string error;
    };
    // The last two cases put A under its grandchild C and then under its child B, so the walk must
    // look further than one level up.
    const Case cases[] = {
        // A missing id is named first, even with a bad parent.
        {R"({"name": "A", "is_active": true, "parent_id": 99})", "Validation error: Class ID required"},
        {fmt::format(R"({{"id": {0}, "name": "A", "is_active": true, "parent_id": {0}}})", a),
         "Validation error: Class cannot be its own parent"},
        {fmt::format(R"({{"id": {}, "name": "A", "is_active": true, "parent_id": 99}})", a),
         "Validation error: Parent class 99 does not exist"},
        {fmt::format(R"({{"id": {}, "name": "A", "is_active": true, "parent_id": {}}})", a, c),
         "Validation error: Circular reference detected: cannot set parent to a descendant"},
        {fmt::format(R"({{"id": {}, "name": "A", "is_active": true, "parent_id": {}}})", a, b),
         "Validation error: Circular reference detected: cannot set parent to a descendant"},
    };
    // Both snapshots are taken once before the loop, so a row written by any of the refused
    // updates shows up afterwards.
    const auto audit_before = audit_rows();
    const auto tree_before = rows("SELECT id, name, parent_id, updated_at FROM classes");
    for (const auto& k : cases) {
        Reply r = call("update_class", "{\"class\": " + k.record + "}");
        EXPECT_FALSE(r.ok) << k.record;
        EXPECT_EQ(r.text, k.error) << k.record;
    }
    EXPECT_EQ(audit_rows(), audit_before);
    EXPECT_EQ(rows("SELECT id, name, parent_id, updated_at FROM classes"), tree_before);
    // A create checks its parent too, and the count of 3 shows that no row was left behind.
    EXPECT_EQ(make_class("X", 99).text, "Validation error: Parent class 99 does not exist");
    EXPECT_EQ(count("classes"), 3);

    // Moving a class takes its subtree along; no parent makes it top-level.
    std::int64_t d = new_class("D");
    // The list is now A, D, D > B, D > B > C, so index 3 is C, whose own row was never written.
    ASSERT_TRUE(move_class(b, "B", d).ok);
    EXPECT_THAT(classes()[3]["full_name"], "D > B > C");
    ASSERT_TRUE(move_class(b, "B", std::nullopt).ok);
    // Reads the column itself: it must hold NULL, not 0 or the old parent.
    EXPECT_EQ(value<std::int64_t>("SELECT parent_id IS NULL FROM classes WHERE id = ?1", b), 1);
}

// Updates and deletes of an id that does not exist succeed and are still audited. Their old value
// then shows as empty, while that of an insert shows as NULL.
TEST_F(ClassTreeTest, AuditRowsOfEachWriteAndOfAnUnknownId) {
    std::int64_t a = new_class("Ops");
    ASSERT_TRUE(move_class(a, "Operations", std::nullopt).ok);
    ASSERT_TRUE(move_class(77, "Ghost", std::nullopt).ok);
    call_ok("delete_class", fmt::format(R"({{"id": {}}})", a));
    call_ok("delete_class", R"({"id": 78})");
    EXPECT_THAT(audit_rows(),
                ElementsAre(R"(classes|1|INSERT|NULL|{"name":"Ops"})",
                            R"(classes|1|UPDATE|{"name":"Ops"}|{"name":"Operations"})",
                            R"(classes|77|UPDATE||{"name":"Ghost"})", R"(classes|1|DELETE|{"name":"Operations"}|NULL)",
                            R"(classes|78|DELETE||NULL)"));
    // The delete of class 1 really removed it, and a read, unlike an update or delete, refuses an
    // unknown id.
    EXPECT_EQ(call("get_class", R"({"id": 1})").text, "Not found: Class 1 not found");
}

// A class is deletable only without children and without uses. The child here is inactive and
// still blocks the delete.
TEST_F(ClassTreeTest, DeleteRefusedForChildrenAndForEachUse) {
    std::int64_t parent = new_class("Parent");
    new_class("Sleeping child", parent, false);
    EXPECT_EQ(call("delete_class", fmt::format(R"({{"id": {}}})", parent)).text,
              "Business rule violation: Cannot delete class with child classes. Delete or reassign children first.");

    using Tag = void (test::TrackingTest::*)(const std::string&, std::int64_t);
    // Pointers to the fixture's helpers let one loop put every kind of use through the same
    // checks, for classes and locations alike.
    const std::pair<const char*, Tag> uses[] = {
        {"invoice line", &test::TrackingTest::tag_invoice_line},
        {"bill line", &test::TrackingTest::tag_bill_line},
        {"journal line", &test::TrackingTest::tag_journal_line},
        {"time entry", &test::TrackingTest::tag_time_entry},
    };
    for (const auto& [what, tag] : uses) {
        // Each round has a class and a location of its own, so a refusal can only come from the
        // kind of use under test.
        std::int64_t used = new_class(std::string("Used by ") + what);
        std::int64_t loc = new_location(std::string("Used by ") + what);
        (this->*tag)("class_id", used);
        (this->*tag)("location_id", loc);
        // Taken after the creates and tags of this round, so only the two refused deletes lie
        // between the snapshots.
        const auto audit_before = audit_rows();
        EXPECT_EQ(call("delete_class", fmt::format(R"({{"id": {}}})", used)).text,
                  "Business rule violation: Cannot delete class that is used in transactions. Deactivate instead.")
            << what;
        EXPECT_EQ(call("delete_location", fmt::format(R"({{"id": {}}})", loc)).text,
                  "Business rule violation: Cannot delete location that is used in transactions. Deactivate instead.")
            << what;
        EXPECT_EQ(audit_rows(), audit_before) << what;
    }
    // Parent, its child and one class per kind of use make 6. Locations have only the four from
    // the loop.
    EXPECT_EQ(count("classes"), 6);
    EXPECT_EQ(count("locations"), 4);

    // A budget item is left to the foreign key.
    std::int64_t budgeted = new_class("Budgeted");
    std::int64_t place = new_location("Budgeted place");
    tag_budget_item("class_id", budgeted);
    tag_budget_item("location_id", place);
    // The failed constraint must come back as the same business message, not as a database error.
    EXPECT_EQ(call("delete_class", fmt::format(R"({{"id": {}}})", budgeted)).text,
              "Business rule violation: Cannot delete class that is used in transactions. Deactivate instead.");
    EXPECT_EQ(call("delete_location", fmt::format(R"({{"id": {}}})", place)).text,
              "Business rule violation: Cannot delete location that is used in transactions. Deactivate instead.");
    // Covers the whole test: a delete refused by the foreign key must leave no audit row either.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM audit_log WHERE action = 'DELETE'"), 0);
}

// Every walk up the tree has to stop when it meets a class again, or a damaged file would hang the
// list and the updates.
TEST_F(ClassTreeTest, StoredCycleNeitherHangsTheListNorAnUpdate) {
    std::int64_t a = new_class("A");
    std::int64_t b = new_class("B", a);
    std::int64_t c = new_class("C");
    // Written with SQL because update_class refuses to make a cycle.
    exec(fmt::format("UPDATE classes SET parent_id = {} WHERE id = {}", b, a));  // A <-> B
    json::Value list = classes();
    ASSERT_EQ(list.size(), 3u);
    // This row is class B: the walk goes to A, whose parent B was already seen, and stops there,
    // giving one ancestor and depth 1. Class A gives "B > A" in the same way.
    EXPECT_EQ(list[0]["full_name"], "A > B");
    EXPECT_EQ(list[0]["depth"], 1);
    EXPECT_EQ(list[1]["full_name"], "B > A");
    // An update whose walk up enters the damaged loop ends.
    exec(fmt::format("UPDATE classes SET parent_id = {} WHERE id = {}", a, c));
    std::int64_t d = new_class("D");
    // The walk goes from C to A to B and back to A without meeting D, so it must end and allow the
    // move.
    EXPECT_TRUE(move_class(d, "D", c).ok);
    // Here the walk from D passes C and reaches A, the class being moved, so the damage does not
    // hide a real cycle.
    EXPECT_EQ(move_class(a, "A", d).text,
              "Validation error: Circular reference detected: cannot set parent to a descendant");
}

// Random trees and re-parentings: after each step the listing equals what
// a plain SELECT of (id, name, parent_id) gives when walked by hand.
TEST_F(ClassTreeTest, RandomReparentingsMatchARecomputedTree) {
    // A fixed seed makes a failing run repeatable. The distributions used below may draw
    // differently in another standard library, though the generator itself does not.
    std::mt19937 rng(20260);
    std::vector<std::int64_t> ids;
    for (int step = 0; step < 160; ++step) {
        auto pick = [&]() { return ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(rng)]; };
        // Creates until there are four classes. After that 0 creates, 1 and 2 move a class under a
        // random one, and 3 makes it top-level.
        const int action = ids.size() < 4 ? 0 : std::uniform_int_distribution<int>(0, 3)(rng);
        // Only 20 names are possible, four letters by five digits, so equal names and mixed case
        // come up often and test the order.
        const std::string name = std::string(1, "abAB"[rng() % 4]) + std::to_string(rng() % 5);
        if (action == 0) {
            std::optional<std::int64_t> parent;
            // About two in three new classes get a parent.
            if (!ids.empty() && rng() % 3) parent = pick();
            ids.push_back(new_class(name, parent));
        } else {
            std::int64_t id = pick();
            std::optional<std::int64_t> parent;
            if (action != 3) parent = pick();
            Reply r = move_class(id, name, parent);
            // The random parent may be the class itself or one below it, so these two refusals are
            // expected. Any other error fails, and the tree is compared after a refusal as well.
            if (!r.ok) {
                EXPECT_TRUE(r.text ==
                                "Validation error: Circular reference detected: cannot set parent to a descendant" ||
                            r.text == "Validation error: Class cannot be its own parent")
                    << r.text;
            }
        }

        struct Row {
            std::string name;
            std::optional<std::int64_t> parent;
        };
        std::map<std::int64_t, Row> tree;
        // The rows arrive as text, so a missing parent is the word NULL and must be told apart
        // before the number is read.
        for (const auto& r : rows("SELECT id, name, parent_id FROM classes"))
            tree[std::stoll(r[0])] = {r[1], r[2] == "NULL" ? std::nullopt : std::optional(std::stoll(r[2]))};
        struct Expected {
            std::string full;
            int depth;
            std::int64_t id;
        };
        std::vector<Expected> expected;
        for (const auto& [id, row] : tree) {
            std::string full = row.name;
            int depth = 0;
            std::set<std::int64_t> seen{id};
            // Climbs from the parent to the root and puts each name in front, so the text ends up
            // root first.
            for (auto cur = row.parent; cur; cur = tree.at(*cur).parent) {
                // seen starts with the class itself. A repeat means that an update let a cycle
                // through, and the ASSERT ends the test where the loop would otherwise run
                // forever.
                ASSERT_TRUE(seen.insert(*cur).second) << "class " << id << " is its own ancestor";
                full = fmt::format("{} > {}", tree.at(*cur).name, full);
                ++depth;
            }
            // The map is walked by ascending id, so the stable sort below leaves classes with
            // equal full names in id order.
            expected.push_back({full, depth, id});
        }
        // Full name in byte order; equal full names by name (equal too), then id.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Expected& x, const Expected& y) { return x.full < y.full; });
        json::Value list = classes();
        ASSERT_EQ(list.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(list[i]["full_name"], expected[i].full) << "step " << step;
            EXPECT_EQ(list[i]["depth"], expected[i].depth) << "step " << step;
            // Looked up by the id that the list gives, so each row's parent name is checked
            // against that row's own parent.
            auto parent = tree.at(list[i]["id"].get<std::int64_t>()).parent;
            EXPECT_EQ(list[i]["parent_name"], parent ? json::Value(tree.at(*parent).name) : json::Value(nullptr));
        }
    }
}

class LocationTest : public test::TrackingTest {};

// Locations come in the order they were made, not by name: Zeta Store stays ahead of Alpha Office.
// "main" is found only in an address, again without regard to case.
TEST_F(LocationTest, ListInCreationOrderSearchingTheAddressToo) {
    new_location("Zeta Store", "1 Main St, Springfield");
    new_location("Alpha Office");
    new_location("Mid Warehouse", "", false);
    EXPECT_THAT(location_names(), ElementsAre("Zeta Store", "Alpha Office", "Mid Warehouse"));
    EXPECT_THAT(location_names(R"({"search": "main"})"), ElementsAre("Zeta Store"));
    // Mid Warehouse contains an "o" too, so it is the status filter that leaves it out.
    EXPECT_THAT(location_names(R"({"search": "o", "is_active": true})"), ElementsAre("Zeta Store", "Alpha Office"));
    EXPECT_THAT(location_names(R"({"is_active": false})"), ElementsAre("Mid Warehouse"));
    // A location made without an address reads back as null.
    EXPECT_EQ(call("get_locations", R"({"filter": {"search": "Alpha"}})").text,
              R"([{"id":2,"name":"Alpha Office","description":null,"address":null,"is_active":true}])");
}

// Only a missing id is refused. An id that matches no row succeeds and is audited with an empty
// old value, as with classes.
TEST_F(LocationTest, UpdateNeedsAnIdAndAuditsEvenAnUnknownOne) {
    std::int64_t id = new_location("HQ");
    EXPECT_EQ(call("update_location", R"({"location": {"name": "X", "is_active": true}})").text,
              "Validation error: Location ID required");
    call_ok("update_location", fmt::format(R"({{"location": {{"id": {}, "name": "Head Office", "description": "",)"
                                           R"( "is_active": false}}}})",
                                           id));
    call_ok("update_location", R"({"location": {"id": 42, "name": "Nowhere", "is_active": true}})");
    json::Value got = call_ok("get_location", fmt::format(R"({{"id": {}}})", id));
    EXPECT_EQ(got["name"], "Head Office");
    // An empty description is stored as given and not turned into null.
    EXPECT_EQ(got["description"], "");
    EXPECT_FALSE(got["is_active"].get<bool>());
    EXPECT_THAT(audit_rows(), ElementsAre(R"(locations|1|INSERT|NULL|{"name":"HQ"})",
                                          R"(locations|1|UPDATE|{"name":"HQ"}|{"name":"Head Office"})",
                                          R"(locations|42|UPDATE||{"name":"Nowhere"})"));
    // The update of 42 left an audit row but created no location.
    EXPECT_EQ(call("get_location", R"({"id": 42})").text, "Not found: Location 42 not found");
    // is_active has no default on a create: leaving it out is refused while the arguments are
    // read.
    EXPECT_EQ(call("create_location", R"({"location": {"name": "A"}})").text,
              "invalid args `location` for command `create_location`: missing field `is_active`");
}

}  // namespace
