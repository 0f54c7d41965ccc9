// db_get_view and record slices: the bytes db_get gives, in every
// position a loop meets.
#include <gtest/gtest.h>

#include "support/dbf_tools.h"
#include "platform/store/table.h"

namespace {

class FieldView : public dbftest::InTempDir {};

TEST_F(FieldView, SameBytesAsDbGetEverywhere) {
    const std::vector<FieldDef> fields{{"NAMA", 'C', 20}, {"UMUR", 'N', 3}, {"KOD", 'C', 1}};
    std::string err;
    ASSERT_TRUE(db_create_filled("T.DBF", fields, {{"ALI", "17", "A"}, {"", "", ""}}, &err)) << err;
    ASSERT_TRUE(db_use("T.DBF", "T", &err)) << err;
    // The field views, and the same fields cut from the whole record.
    auto same_everywhere = [] {
        for (int pos = 0; pos <= 4; ++pos) {
            EXPECT_EQ(db_get_view(pos), db_get(pos)) << pos;
            EXPECT_EQ(FieldSlice(pos).of(db_record_view()), db_get(pos)) << pos;
        }
        EXPECT_EQ(db_record_view().size(), 25u);  // deletion flag and the fields
    };
    for (db_go_top(); !db_eof(); db_skip()) same_everywhere();
    same_everywhere();  // at the end: blanks
    EXPECT_EQ(db_get_view(1), std::string(20, ' '));
    EXPECT_EQ(db_get_view(5), "");  // no such field

    db_go_top();
    const std::string_view name = db_get_view(1);
    ASSERT_TRUE(db_put(1, std::string_view("ABU BAKAR")));
    EXPECT_EQ(name.substr(0, 9), "ABU BAKAR");  // a view shows the change
    EXPECT_EQ(db_get_view(2), " 17");
    // A view of the table's own record put back into it.
    ASSERT_TRUE(db_put(1, db_get_view(1)));
    EXPECT_EQ(db_get(1), "ABU BAKAR           ");
    ASSERT_TRUE(db_put(3, db_get_view(1)));
    EXPECT_EQ(db_get(3), "A");
    ASSERT_TRUE(db_put(1, db_get_view(2)));
    EXPECT_EQ(db_get(1), " 17                 ");

    db_go_to(2);
    db_delete();
    EXPECT_EQ(db_record_view().substr(0, 1), "*");

    db_close("T");
    EXPECT_EQ(db_get_view(1), "");  // no table
    EXPECT_EQ(db_record_view(), "");
}

}  // namespace
