/*
 * Checks the two forms that ask which candidates to print, GET_JULATN by number and GET_JULATR by
 * ranking, and range_number, which reads a number from a field's text. Scripted keys fill the
 * forms, and the Range that comes back holds the two ends as typed, blanks included. Esc gives no
 * range. A refused entry keeps the form open until the keys run out, so run returns false and the
 * caller's range is never assigned. The number form looks its range up in the result table, which
 * must be made first; the ranking form takes no table.
 */
#include <gtest/gtest.h>

#include "report_tools.h"

using namespace reporttest;

namespace {

// Candidates 0001 to 0005 of centre A1234, then 0001 of centre B9999.
void results(OpenSet& set) {
    std::vector<Values> rows;
    for (int n = 1; n <= 5; ++n) rows.push_back({{"No_Pusat", "A1234"}, {"No_Calon", "000" + std::to_string(n)}});
    // Centre B9999 has only 0001. Asking it for 0003, which A1234 does have, shows that a number
    // is looked up together with its centre.
    rows.push_back({{"No_Pusat", "B9999"}, {"No_Calon", "0001"}});
    result_table(set, result_layout({"1103"}), rows);
}

std::vector<int> typed(const std::string& text) {
    return std::vector<int>(text.begin(), text.end());
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RangeForms : public ReportTest {
protected:
    // The result of run is not used: an empty range can mean that the form returned none or that
    // the keys ran out before it returned.
    std::optional<Range> number_range(const std::vector<int>& keys) {
        std::optional<Range> got;
        run(keys, [&] { got = GET_JULATN(set.results.get()); });
        return got;
    }
};

}  // namespace

// Reading stops at the first character that is not a digit, so "1 2 " gives 1 and not 12. Text
// without a leading number gives 0, the same as a typed 0.
TEST(RangeNumber, LeadingDigitsAfterLeadingBlanks) {
    const std::pair<const char*, long> cases[] = {
        {"0020", 20}, {"  12", 12}, {"12ab", 12}, {"ab12", 0}, {"    ", 0}, {"", 0}, {"1 2 ", 1},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(range_number(text), value) << text;
}

TEST_F(RangeForms, CandidateNumberFormLayout) {
    results(set);
    paint_pattern();
    const Screen before = screen();
    // No keys, so the form is caught waiting in its first field.
    EXPECT_FALSE(run({}, [this] { GET_JULATN(set.results.get()); }));
    const Screen& s = term.final_screen();
    const Attr form = make_attr(14, 1);  // "gr+/b"
    EXPECT_TRUE(shows(s, 8, 18, "Masukkan Nombor Calon yang ingin dicetak.", form));
    EXPECT_TRUE(shows(s, 9, 18, "Nombor Pusat : ", form));
    EXPECT_TRUE(shows(s, 10, 18, "Nombor Mula  : ", form));
    EXPECT_TRUE(shows(s, 11, 18, "Nombor Akhir : ", form));
    EXPECT_TRUE(shows(s, 9, 34, "     ", make_attr(15, 5)));  // the field being filled in
    // Only the field being filled in has the bright colour; the next one still has the form's.
    EXPECT_TRUE(shows(s, 10, 34, "    ", form));
    EXPECT_EQ(char_at(s, 7, 17), 0xda);
    EXPECT_EQ(char_at(s, 12, 60), 0xd9);
    // Row 13 is just below the frame, whose last corner is on row 12, so the form must leave it
    // alone.
    EXPECT_EQ(s.cells[13][17], before.cells[13][17]);
}

TEST_F(RangeForms, CandidateNumberFormChecksAndReturnsTheRange) {
    results(set);
    struct Case {
        const char* name;
        // The fields take 5, 4 and 4 characters, and filling the last one ends the form without
        // Enter. In the mended case Enter closes the alert, Down passes over the centre, which is
        // kept, and 0001 and 0003 replace the old numbers.
        std::vector<int> keys;
        std::vector<std::string> alerts;  // shown on the way
        std::optional<Range> range;
    };
    const Case cases[] = {
        {"centre in small letters", typed("a123400020004"), {}, Range{"0002", "0004"}},
        {"start equal to end", typed("B999900010001"), {}, Range{"0001", "0001"}},
        {"start above end, then mended",
         typed("A123400050003") + std::vector<int>{K_ENTER} + std::vector<int>{K_DOWN} +
             typed("0001") + typed("0003"),
         {"Nombor mula 0005 lebih besar daripada 0003"}, Range{"0001", "0003"}},
        {"start the table lacks", typed("A123400070009") + std::vector<int>{K_ENTER},
         {"Nombor mula A12340007 tidak dapat dicari !"}, std::nullopt},
        {"end the table lacks", typed("B999900010003") + std::vector<int>{K_ENTER},
         {"Nombor akhir 0003 tidak dapat dicari !"}, std::nullopt},
        {"a blank field cannot be left", {K_ENTER, K_ENTER, K_PGDN}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case whose keys run out leaves its form on the screen and its colour set, so both are
        // reset before the next.
        reset_screen();
        set_colour("W/N");
        const std::optional<Range> got = number_range(c.keys);
        ASSERT_EQ(got.has_value(), c.range.has_value());
        if (got) {
            EXPECT_EQ(got->start, c.range->start);
            EXPECT_EQ(got->end, c.range->end);
            // Checked only for a form that returned, as one cut short has had no chance to put the
            // colour back.
            EXPECT_EQ(get_colour(), "W/N");
        }
        for (const std::string& a : c.alerts) EXPECT_TRUE(was_shown(a)) << a;
    }
}

TEST_F(RangeForms, CandidateNumberFormKeepsWhatWasTypedAfterAFailedCheck) {
    results(set);
    // Neither 0020 nor 0010 is in the table, yet the alert is about their order: the two are
    // compared before the table is searched.
    const std::vector<int> keys = typed("A123400200010") + std::vector<int>{K_ENTER};
    EXPECT_FALSE(run(keys, [this] { GET_JULATN(set.results.get()); }));
    EXPECT_TRUE(was_shown("Nombor mula 0020 lebih besar daripada 0010"));
    const Screen& s = term.final_screen();
    EXPECT_EQ(text_at(s, 9, 34, 5), "A1234");
    EXPECT_EQ(text_at(s, 10, 34, 4), "0020");
    EXPECT_EQ(text_at(s, 11, 34, 4), "0010");
}

// Esc leaves either form at once, wherever it is pressed, with the screen
// and colour as they were and no range.
TEST_F(RangeForms, EscLeavesEitherForm) {
    results(set);
    const std::vector<int> esc = {K_ESC};
    struct Case {
        const char* name;
        bool by_number;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"number form, first field", true, esc},
        {"number form, after typing", true, typed("A12340002") + esc},
        {"number form, asked again after a failed check",
         true, typed("A123400070009") + std::vector<int>{K_ENTER} + esc},
        {"ranking form, first field", false, esc},
        {"ranking form, second field", false, typed("1   ") + esc},
        {"ranking form, asked again", false, typed("9   3   ") + std::vector<int>{K_ENTER} + esc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paint_pattern();
        set_colour("GR/B");
        const Screen before = screen();
        // Starts out holding a range, so that finding it empty proves the form returned and gave
        // none. Started empty, it would look the same if the form had never come back.
        std::optional<Range> got{Range{}};
        EXPECT_TRUE(run(c.keys, [&] { got = c.by_number ? GET_JULATN(set.results.get()) : GET_JULATR(); }));
        EXPECT_TRUE(term.script_empty());
        EXPECT_FALSE(got);
        EXPECT_TRUE(same_cells(screen(), before));
        EXPECT_EQ(get_colour(), "GR/B");
    }
}

TEST_F(RangeForms, EmptyResultTableOffersNoForm) {
    result_table(set, result_layout({"1103"}), {});
    std::optional<Range> got{Range{}};
    // Enter closes the message, and run returns true because no form is waiting for more keys.
    EXPECT_TRUE(run({K_ENTER}, [&] { got = GET_JULATN(set.results.get()); }));
    EXPECT_FALSE(got);
    EXPECT_TRUE(was_shown("Tiada calon"));
    EXPECT_FALSE(was_shown("Masukkan Nombor Calon"));
}

TEST_F(RangeForms, RankingForm) {
    struct Case {
        const char* name;
        // Each field is four wide, so "11  20  " fills both and ends the form. After 0 or letters
        // the added Enter does not get past the field, as both read as 0.
        std::vector<int> keys;
        std::optional<Range> range;
    };
    const Case cases[] = {
        {"from 11 to 20", typed("11  20  "), Range{"11  ", "20  "}},
        {"digits kept as typed", typed("00010030"), Range{"0001", "0030"}},
        {"0 cannot be left", typed("0   ") + std::vector<int>{K_ENTER}, std::nullopt},
        {"letters cannot be left", typed("ab  ") + std::vector<int>{K_ENTER}, std::nullopt},
        {"start above end is refused", typed("9   3   ") + std::vector<int>{K_ENTER}, std::nullopt},
        // Asked again: a key typed replaces the old value, Enter keeps it.
        {"start above end, then a new start", typed("20  10  ") + std::vector<int>{K_ENTER} +
                                                    typed("5") + std::vector<int>{K_ENTER, K_ENTER},
         Range{"5   ", "10  "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_screen();
        set_colour("W/N");
        std::optional<Range> got;
        run(c.keys, [&] { got = GET_JULATR(); });
        ASSERT_EQ(got.has_value(), c.range.has_value());
        if (got) {
            EXPECT_EQ(got->start, c.range->start);
            EXPECT_EQ(got->end, c.range->end);
            EXPECT_EQ(get_colour(), "W/N");
            EXPECT_EQ(text_at(screen(), 8, 18, 8), std::string(8, ' '));  // the form is gone
        }
    }
    // The refused case once more, this time to see the form that asks again: Enter closes the
    // alert and the keys run out in the form.
    reset_screen();
    EXPECT_FALSE(run(typed("9   3   ") + std::vector<int>{K_ENTER}, [] { GET_JULATR(); }));
    EXPECT_TRUE(was_shown("Nombor mula 9"));
    EXPECT_TRUE(was_shown("lebih besar daripada 3"));
    const Screen& s = term.final_screen();
    EXPECT_TRUE(shows(s, 8, 18, "Masukkan Julat Calon yang ingin dicetak.", make_attr(15, 1)));
    // The field starts at column 34, 16 places after column 18, and still holds the 9 that was
    // refused.
    EXPECT_EQ(text_at(s, 10, 18, 20), "Nombor Mula  :  9   ");
    EXPECT_EQ(text_at(s, 11, 18, 20), "Nombor Akhir :  3   ");
}
