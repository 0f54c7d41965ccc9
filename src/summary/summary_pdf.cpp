/*
 * Lays out exam-result summaries as a paginated A4 PDF and streams it to a file through cairo.
 * write_summary_pdf makes printable names, checks the font, opens the output and hands a Doc to
 * draw_all, which runs the tables, bar charts and headline figures in page order. The drawing
 * functions share Doc's downward cursor y and cairo's current font and colour, so each must set
 * its font again after a call that may break the page. Cairo sends the finished bytes to a
 * callback that records failures in a Sink, and these are judged once the surface is finished.
 */
#include "summary/summary_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <new>

#include "analysis/grade.h"
#include "platform/print/print.h"
#include "platform/term/term.h"
#include "platform/store/store.h"
#include "summary/name_text.h"

namespace {

// A4 in points, and the part of it that is written on.
constexpr double PAGE_W = 595.2756, PAGE_H = 841.8898;
// The footer is drawn below BOTTOM: its rule lies at PAGE_H - 40, about 802, while the body ends
// at about 782.
constexpr double LEFT = 50, RIGHT = PAGE_W - 50, TOP = 60, BOTTOM = PAGE_H - 60;
const char* const FONT = "DejaVu Sans";

// Tells which point of the text the x given to Doc::text is: its left end, its right end or its
// middle.
enum class Align { Left, Right, Centre };

// The pages being drawn, and where the next line goes.
class Doc {
public:
    // The context is borrowed: write_summary_pdf creates it, and destroys it after the Doc has
    // gone.
    explicit Doc(cairo_t* cr) : cr_(cr) {}
    cairo_t* cr() const { return cr_; }
    // In points from the top edge, growing downwards. text() and rule() leave it alone, so whoever
    // draws a line of the body must also move y past it.
    double y = TOP;

    // The choice stays in the cairo context until the next call. width(), fit() and text() all
    // measure with it, so the font has to be set before text is fitted.
    void font(double size, bool bold = false) {
        cairo_select_font_face(cr_, FONT, CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
    }
    // Measured by the advance, where the next character would start, so blanks at the ends count
    // as well as ink.
    double width(const std::string& s) {
        cairo_text_extents_t e;
        cairo_text_extents(cr_, s.c_str(), &e);
        return e.x_advance;
    }
    // The text cut, with an ellipsis, to fit the width in the current font.
    std::string fit(std::string s, double w) {
        if (width(s) <= w) return s;
        // The ellipsis is measured along with the text at each step. When not even the ellipsis
        // fits, the loop ends at the empty string and the ellipsis is returned by itself, wider
        // than w.
        while (!s.empty() && width(s + "\u2026") > w) {
            s.pop_back();
            while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
            if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
        }
        return s + "\u2026";
    }
    // The vertical position is the baseline, not the top of the letters. With x = 100 and a text
    // 30 wide, Left starts at 100, Right at 70 and Centre at 85. Grey runs from 0, black, to 1,
    // white.
    void text(double x, double baseline, const std::string& s, Align a = Align::Left, double grey = 0) {
        const double w = width(s);
        cairo_set_source_rgb(cr_, grey, grey, grey);
        cairo_move_to(cr_, a == Align::Left ? x : a == Align::Right ? x - w : x - w / 2, baseline);
        cairo_show_text(cr_, s.c_str());
    }
    void rule(double x0, double x1, double at, double line, double grey = 0) {
        cairo_set_source_rgb(cr_, grey, grey, grey);
        cairo_set_line_width(cr_, line);
        cairo_move_to(cr_, x0, at);
        cairo_line_to(cr_, x1, at);
        cairo_stroke(cr_);
    }
    // The footer goes first, while page_ still holds the number of the page being left. It also
    // leaves the small footer font selected, so callers must choose their own again.
    void page_break() {
        footer();
        cairo_show_page(cr_);
        ++page_;
        y = TOP;
    }
    // A new page unless this much room is left on the current one.
    bool need(double h) {
        // BOTTOM is about 781.9, so a 13-point row at y = 765 stays (778) and one at y = 770 moves
        // to a new page (783). The result tells draw_table to repeat its head row.
        if (y + h <= BOTTOM) return false;
        page_break();
        return true;
    }
    // The 40 points cover the most a heading takes, a 14-point gap and 22 for the title. The gap
    // is left out at the top of a page.
    void heading(const std::string& title) {
        need(40);
        if (y > TOP) y += 14;
        font(12.5, true);
        text(LEFT, y + 12, fit(title, RIGHT - LEFT));
        y += 22;
    }
    // Draws the last footer without showing the page; write_summary_pdf shows it. A page break
    // here as well would add an empty page at the end.
    void finish() { footer(); }

private:
    // Changes the font but not y, since it lies outside the body.
    void footer() {
        font(7.5);
        rule(LEFT, RIGHT, PAGE_H - 40, 0.4, 0.5);
        text(LEFT, PAGE_H - 30, "RAPORIX \u2014 Ringkasan Keputusan SPM", Align::Left, 0.3);
        text(RIGHT, PAGE_H - 30, "Halaman " + std::to_string(page_), Align::Right, 0.3);
    }
    cairo_t* cr_;
    // The title page counts as page 1.
    int page_ = 1;
};

// For codes, subject names and class names, which the figures hold in code page 437 while cairo
// takes UTF-8. Keys are compared unconverted; the conversion is for drawing.
std::string utf8(const std::string& cp437) { return cp437_to_utf8(cp437); }

// Figures of sets graded on different scales are not compared ("Beza").
bool comparable(const SetSummary& a, const SetSummary& b) { return a.figures.scheme == b.figures.scheme; }

const char* const SCALES_DIFFER =
    "Skala gred set-set ini berbeza (1A-9G dan A+-G): Beza tidak dikira antara set yang skalanya berlainan.";

// How the averages of these sets count the grades, for a chart's scale.
std::string average_scale(const std::vector<SetSummary>& sets) {
    // With mixed scales the text explains both. Otherwise the first set speaks for the rest, so
    // the list must not be empty, which write_summary_pdf sees to.
    if (!one_scheme(sets)) return "Gred purata (1A-9G: 1 = 1A \u2026 9 = 9G; A+-G: 0 = A+ \u2026 9 = G)";
    return sets.front().figures.scheme == GradeScheme::APLUS_G ? "Gred purata (0 = A+ \u2026 9 = G)"
                                                                : "Gred purata (1 = 1A \u2026 9 = 9G)";
}
// The tables pass "" when there is no earlier figure to compare with, and this turns it into a
// dash.
std::string or_dash(const std::string& s) { return s.empty() ? "\u2013" : s; }
std::string or_blank(const std::string& s) { return s.empty() ? "(kosong)" : s; }

// ------------------------------------------------------------------ tables

struct Column {
    std::string head;
    double width;  // 0: whatever the fixed columns leave
    // Figures are the common case, and right alignment keeps their digits in line.
    Align align = Align::Right;
};

// A table with a shaded head row, repeated on every page it runs onto.
void draw_table(Doc& d, const std::string& title, std::vector<Column> cols,
                const std::vector<std::vector<std::string>>& rows) {
    constexpr double ROW = 13, PAD = 3;
    double fixed = 0;
    // The widths are added up before any is filled in. With ranking and Beza, the set table's
    // fixed columns take 402 of the 495.3 points, leaving 93.3 for Sekolah. A table should have
    // one column of width 0, as each such column would get the whole remainder.
    for (const Column& c : cols) fixed += c.width;
    for (Column& c : cols)
        if (c.width == 0) c.width = RIGHT - LEFT - fixed;
    // Draws the title and head row at d.y and moves it below them. The shading is painted before
    // the words, because later painting covers earlier.
    auto head = [&](bool more) {
        d.heading(more ? title + " (sambungan)" : title);
        cairo_set_source_rgb(d.cr(), 0.82, 0.82, 0.82);
        cairo_rectangle(d.cr(), LEFT, d.y, RIGHT - LEFT, ROW + 2);
        cairo_fill(d.cr());
        d.font(7.5, true);
        double x = LEFT;
        for (const Column& c : cols) {
            const double at = c.align == Align::Left ? x + PAD : x + c.width - PAD;
            d.text(at, d.y + 10, d.fit(c.head, c.width - 2 * PAD), c.align);
            x += c.width;
        }
        d.y += ROW + 2;
        d.rule(LEFT, RIGHT, d.y, 0.8);
    };
    // Room for the heading, at most 36 points, and the 15-point head row, so that the two are not
    // parted. It also means that heading() finds its own 40 points and does not break again.
    d.need(60);
    head(false);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Asked before the row is drawn, so a row is never split between pages. After a break the
        // head comes first on the new page.
        if (d.need(ROW)) head(true);
        // Shades the second, fourth and further even rows. The count runs through the whole table
        // and does not restart on a new page.
        if (r % 2) {
            cairo_set_source_rgb(d.cr(), 0.94, 0.94, 0.94);
            cairo_rectangle(d.cr(), LEFT, d.y, RIGHT - LEFT, ROW);
            cairo_fill(d.cr());
        }
        // Set for each row, since a head row or a footer may have changed the font since the last
        // one.
        d.font(8);
        double x = LEFT;
        // A row with fewer cells than there are columns leaves the rest blank.
        for (std::size_t c = 0; c < cols.size() && c < rows[r].size(); ++c) {
            const Column& col = cols[c];
            const double at = col.align == Align::Left ? x + PAD : x + col.width - PAD;
            d.text(at, d.y + 9.5, d.fit(rows[r][c], col.width - 2 * PAD), col.align);
            x += col.width;
        }
        d.y += ROW;
    }
    d.rule(LEFT, RIGHT, d.y, 0.8);
}

// The item of the set before with the same key, for its "Beza".
template <class Item>
const Item* same_in(const std::vector<Item>& items, const std::string& key, std::string Item::*field) {
    // The field is given as a member pointer, so one template serves subjects by code and classes
    // by name. The first match wins; the pointer leads into items and holds only while that vector
    // is unchanged.
    const auto at = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.*field == key; });
    return at == items.end() ? nullptr : &*at;
}

// Beza compares a set with the one named before it, not with the row above. When ranking puts the
// third set on top, its Beza is still taken against the second.
void sets_table(Doc& d, const std::vector<SetSummary>& sets, bool ranking) {
    const bool beza = sets.size() > 1;
    std::vector<Column> cols;
    if (ranking) cols.push_back({"Kedudukan", 54});
    cols.insert(cols.end(), {{"Set", 90, Align::Left}, {"Sekolah", 0, Align::Left}, {"Daftar", 40},
                             {"Hadir", 40}, {"GPS", 36}});
    if (beza) cols.push_back({"Beza", 36});
    cols.push_back({"Lulus semua %", 70});
    if (beza) cols.push_back({"Beza", 36});

    std::vector<Ratio> gps;
    for (const SetSummary& s : sets) gps.push_back(s.figures.gps);
    // Ranks are indexed by set, as gps is. order holds set indexes too and stays in the order
    // given unless a ranking is asked for.
    const std::vector<int> ranks = gps_ranks(gps);
    std::vector<std::size_t> order(sets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (ranking) order = rank_order(ranks);

    std::vector<std::vector<std::string>> rows;
    for (std::size_t i : order) {
        const SetFigures& f = sets[i].figures;
        std::vector<std::string> row;
        if (ranking) row.push_back(std::to_string(ranks[i]));
        row.insert(row.end(), {sets[i].arg, sets[i].school, std::to_string(f.daftar),
                               std::to_string(f.hadir), ratio_text(f.gps)});
        // Null for the first set, which has none before it, and for a neighbour on another scale.
        // Both Beza cells then show a dash.
        const SetFigures* before = i > 0 && comparable(sets[i], sets[i - 1]) ? &sets[i - 1].figures : nullptr;
        if (beza) row.push_back(or_dash(before ? difference_text(f.gps, before->gps) : ""));
        row.push_back(ratio_text(f.lulus_semua));
        if (beza) row.push_back(or_dash(before ? difference_text(f.lulus_semua, before->lulus_semua) : ""));
        rows.push_back(std::move(row));
    }
    draw_table(d, ranking ? "Kedudukan set mengikut GPS" : "Ringkasan setiap set", cols, rows);
}

// Beza to the set before, a dash for each when its scale is another.
void subjects_table(Doc& d, const SetSummary& s, const SetSummary* before) {
    std::vector<Column> cols{{"Kod", 40, Align::Left}, {"Mata pelajaran", 0, Align::Left},
                             {"Ambil", 50}, {"GPMP", 50}};
    // The first set has no Beza column at all. A later set on a different scale keeps the column,
    // filled with dashes.
    if (before) cols.push_back({"Beza", 50});
    std::vector<std::vector<std::string>> rows;
    for (const SubjectFigure& m : s.figures.subjects) {
        std::vector<std::string> row{utf8(m.code), utf8(m.name), std::to_string(m.ambil()),
                                     ratio_text(m.gpmp)};
        if (before) {
            // Matched by code, so a subject may change its place or its name between sets. One
            // that the earlier set lacks gets a dash.
            const SubjectFigure* b = comparable(s, *before)
                                         ? same_in(before->figures.subjects, m.code, &SubjectFigure::code)
                                         : nullptr;
            row.push_back(or_dash(b ? difference_text(m.gpmp, b->gpmp) : ""));
        }
        rows.push_back(std::move(row));
    }
    draw_table(d, "GPMP setiap mata pelajaran: " + s.arg, cols, rows);
}

// Works as subjects_table does, with classes matched by name. A class without a name is matched by
// its empty name and printed as "(kosong)".
void classes_table(Doc& d, const SetSummary& s, const SetSummary* before) {
    std::vector<Column> cols{{"Kelas", 0, Align::Left}, {"Ambil", 60}, {"GPS", 60}};
    if (before) cols.push_back({"Beza", 60});
    std::vector<std::vector<std::string>> rows;
    for (const ClassFigure& k : s.figures.classes) {
        // Ambil here is the denominator of the class's GPS, the number its average is divided by.
        std::vector<std::string> row{or_blank(utf8(k.kelas)), std::to_string(k.gps.den), ratio_text(k.gps)};
        if (before) {
            const ClassFigure* b = comparable(s, *before)
                                       ? same_in(before->figures.classes, k.kelas, &ClassFigure::kelas)
                                       : nullptr;
            row.push_back(or_dash(b ? difference_text(k.gps, b->gps) : ""));
        }
        rows.push_back(std::move(row));
    }
    draw_table(d, "GPS setiap kelas: " + s.arg, cols, rows);
}

// ------------------------------------------------------------------ charts

// Fills that stay apart in grey-scale print: greys, black, and hatching
// on white, each with a black outline.
void fill_bar(Doc& d, double x, double y, double w, double h, std::size_t style) {
    cairo_t* cr = d.cr();
    // The background of each style: 0, 2 and 4 are plain dark grey, light grey and black; 1, 3 and
    // 5 are white, to be hatched with slanting, crossed and upright lines. Styles repeat after
    // six, so a seventh series looks like the first.
    static constexpr double GREYS[] = {0.35, 1, 0.75, 1, 0, 1};
    const std::size_t s = style % 6;
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source_rgb(cr, GREYS[s], GREYS[s], GREYS[s]);
    cairo_fill(cr);
    if (s == 1 || s == 3 || s == 5) {
        // The clip keeps the hatching inside the bar. Without the matching restore, everything
        // drawn afterwards would be clipped to this bar too.
        cairo_save(cr);
        cairo_rectangle(cr, x, y, w, h);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 0.6);
        // Slanting lines climb to the right by the bar's height, so they must start h to the left
        // of the bar; starting at 0 would leave its upper left corner bare.
        for (double t = -h; t < w + h; t += 3.2) {
            if (s == 5) {  // vertical lines
                cairo_move_to(cr, x + t, y);
                cairo_line_to(cr, x + t, y + h);
                continue;
            }
            cairo_move_to(cr, x + t, y + h);
            cairo_line_to(cr, x + t + h, y);
            if (s == 3) {
                cairo_move_to(cr, x + t, y);
                cairo_line_to(cr, x + t + h, y + h);
            }
        }
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    // Outlined last and outside the clip, so that neither the fill nor the clip eats into the
    // line.
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

// A zero denominator gives 0, which on the A+ scale is also the best average; grade_bars therefore
// tests for it before calling.
double to_double(Ratio r) { return r.den ? double(r.num) / double(r.den) : 0; }

// One group of bars: a label, and one value per series.
struct BarGroup {
    std::string label;
    // In the order of the chart's series: the position picks the fill style and must agree with
    // the legend.
    std::vector<Ratio> values;
};

// Horizontal bars on the grade scale 0 to 9, groups down the page, one
// bar per series in each group. Starts on the page in hand when the whole
// chart fits there, and runs on over pages as needed.
void grade_bars(Doc& d, const std::string& title, const std::string& scale,
                const std::vector<std::string>& series, const std::vector<BarGroup>& groups) {
    constexpr double LABEL_W = 150, BAR = 10, GAP = 7, AXIS = 26, SCALE_MAX = 9;
    // The bars run from x0 = 206 to x1 = 511.3, so an average of 4.5 ends halfway, at about 358.6.
    // The 34 points on the right leave room for the figure after a bar of full length.
    const double x0 = LEFT + LABEL_W + 6, x1 = RIGHT - 34;
    const auto x_of = [&](double v) { return x0 + (x1 - x0) * v / SCALE_MAX; };
    // Three series make a group 3 * 10 + 7 = 37 points high.
    const double group_h = double(std::max<std::size_t>(series.size(), 1)) * BAR + GAP;
    // An estimate, used to judge whether the chart fits: seven series count as 18 + 13 = 31
    // points. The legend itself moves y by the rows it really fills.
    const double legend_h = series.size() > 1 ? 18 + 13 * double(series.size() / 5) : 0;

    // The grid and scale under the bars of one page.
    auto axis = [&](double top, double bottom) {
        // Drawn before the bars, so that they cover the grid. The dashes are switched off after
        // each line because they would otherwise carry over to the outlines and rules drawn next.
        static constexpr double DASH[] = {2, 2};
        for (int v = 0; v <= SCALE_MAX; ++v) {
            cairo_set_source_rgb(d.cr(), 0.6, 0.6, 0.6);
            cairo_set_line_width(d.cr(), v == 0 ? 0.8 : 0.3);
            if (v) cairo_set_dash(d.cr(), DASH, 2, 0);
            cairo_move_to(d.cr(), x_of(v), top);
            cairo_line_to(d.cr(), x_of(v), bottom);
            cairo_stroke(d.cr());
            cairo_set_dash(d.cr(), nullptr, 0, 0);
            d.font(7);
            d.text(x_of(v), bottom + 9, std::to_string(v), Align::Centre);
        }
        d.text((x0 + x1) / 2, bottom + 19, scale + "; lebih kecil lebih baik", Align::Centre, 0.2);
    };
    auto legend = [&] {
        d.font(7.5);
        double x = LEFT;
        for (std::size_t s = 0; s < series.size(); ++s) {
            const std::string name = d.fit(series[s], 110);
            // Starts another legend row when the name would run past the right margin.
            if (x + 16 + d.width(name) > RIGHT) x = LEFT, d.y += 13;
            fill_bar(d, x, d.y, 12, 8, s);
            d.text(x + 16, d.y + 7.5, name);
            x += 16 + d.width(name) + 14;
        }
        d.y += 18;
    };
    const double whole = 40 + legend_h + group_h * double(groups.size()) + AXIS;
    // Moves to a new page only when something is already on this one. Twenty groups of one series
    // need 40 + 20 * 17 + 26 = 406 points.
    if (d.y > TOP && d.y + whole > BOTTOM) d.page_break();
    // The test for first == 0 lets the body run once with no groups, giving a title and an empty
    // scale; the break at the end then stops it.
    for (std::size_t first = 0; first < groups.size() || first == 0;) {
        if (first > 0) d.page_break();
        d.heading(first ? title + " (sambungan)" : title);
        if (series.size() > 1) legend();
        // Whole groups that fit above the scale's captions. On a fresh page with one series, 673.9
        // / 17 gives 39. At least one is taken even if it does not fit, or first would never
        // advance and the loop would not end.
        const std::size_t room = std::size_t(std::max(1.0, (BOTTOM - AXIS - d.y) / group_h));
        const std::size_t last = std::min(groups.size(), first + room);
        axis(d.y, d.y + group_h * double(last - first));
        for (std::size_t i = first; i < last; ++i) {
            const BarGroup& g = groups[i];
            d.font(7.5);
            d.text(LEFT + LABEL_W, d.y + (group_h - GAP) / 2 + 2.5, d.fit(g.label, LABEL_W), Align::Right);
            for (std::size_t s = 0; s < g.values.size(); ++s) {
                const double top = d.y + double(s) * BAR + 1;
                const Ratio v = g.values[s];
                d.font(6.5);
                // Words in place of a bar, since a bar of length 0 would read as an average of 0.
                // The next series keeps its own place, as top is worked out from s.
                if (v.den == 0) {
                    d.text(x0 + 3, top + 7, "tiada gred", Align::Left, 0.3);
                    continue;
                }
                const double end = x_of(to_double(v));
                fill_bar(d, x0, top, end - x0, BAR - 2, s);
                // On white, clear of the grid lines.
                const std::string value = ratio_text(v);
                cairo_set_source_rgb(d.cr(), 1, 1, 1);
                cairo_rectangle(d.cr(), end + 1.5, top, d.width(value) + 3, BAR - 2);
                cairo_fill(d.cr());
                d.text(end + 3, top + 7, value);
            }
            d.y += group_h;
        }
        d.y += AXIS;
        if (last == groups.size()) break;
        first = last;
    }
}

// Upright bars of counts with their labels under them, in a box.
void count_bars(Doc& d, double x, double y, double w, double h, const std::vector<std::string>& labels,
                const std::vector<long long>& counts, double label_size) {
    // At least 1, so that counts that are all zero do not divide by zero. The list itself must not
    // be empty, because its largest element is read.
    const long long most = std::max<long long>(1, *std::max_element(counts.begin(), counts.end()));
    // Leaves a line under the bars for the labels and one above the tallest for its count. In a
    // box 300 high with labels of size 8 the tallest bar is 288 - 12 = 276 points, and a count
    // half as large gets 138.
    const double base = y + h - label_size - 4, top = y + label_size + 4;
    const double slot = w / double(counts.size());
    cairo_set_source_rgb(d.cr(), 0, 0, 0);
    d.rule(x, x + w, base, 0.6);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double bh = (base - top) * double(counts[i]) / double(most);
        // The bar takes 70% of its slot with 15% free on each side, so bx + 0.35 slots is the
        // middle, where both texts are centred.
        const double bx = x + slot * double(i) + slot * 0.15;
        // A zero count gets no bar, whose outline would show as a line, but its 0 is still
        // printed.
        if (counts[i] > 0) fill_bar(d, bx, base - bh, slot * 0.7, bh, 0);
        d.font(label_size);
        d.text(bx + slot * 0.35, base - bh - 2, std::to_string(counts[i]), Align::Centre);
        d.text(bx + slot * 0.35, base + label_size + 1.5, labels[i], Align::Centre);
    }
}

// The grade distribution of every subject of a set: small charts, three
// across and four down a page.
void grade_distribution(Doc& d, const SetSummary& s) {
    constexpr int ACROSS = 3, DOWN = 4;
    constexpr double GAP = 12;
    const double w = (RIGHT - LEFT - GAP * (ACROSS - 1)) / ACROSS;
    const auto& subjects = s.figures.subjects;
    const GradeScheme scheme = s.figures.scheme;
    std::vector<std::string> labels;
    // In the same scheme as grade_counts below: count_bars takes one label for each count, by
    // position.
    for (std::string_view l : grade_labels(scheme)) labels.emplace_back(l);
    double top = 0, h = 0;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        // The place on the page, 0 to 11, filled row by row. Subject 16, counting from 0, is at 4:
        // second column, second row.
        const int at = int(i % (ACROSS * DOWN));
        if (at == 0) {
            // Unconditional, so the first charts start on a page of their own too.
            d.page_break();
            d.heading("Taburan gred setiap mata pelajaran: " + s.arg + (i ? " (sambungan)" : ""));
            top = d.y;
            h = (BOTTOM - top - GAP * (DOWN - 1)) / DOWN;
        }
        const double x = LEFT + (w + GAP) * (at % ACROSS), y = top + (h + GAP) * (at / ACROSS);
        const SubjectFigure& m = subjects[i];
        d.font(7.5, true);
        d.text(x, y + 8, d.fit(utf8(m.code) + " " + utf8(m.name), w));
        d.font(6.5);
        d.text(x, y + 17, "Ambil " + std::to_string(m.ambil()) + ", GPMP " + ratio_text(m.gpmp), Align::Left,
               0.25);
        count_bars(d, x, y + 20, w, h - 22, labels, grade_counts(m, scheme), 6.5);
    }
    // The charts are placed from top and do not move y. Setting it to BOTTOM marks the page as
    // full, so the next need() starts a new one.
    d.y = BOTTOM;
}

// Candidates who sat, by subjects passed, 12MP down to 0MP.
void passed_chart(Doc& d, const SetSummary& s) {
    // Covers the heading, at most 36, and the 340 points used below, so the chart stays on one
    // page.
    d.need(380);
    d.heading("Calon mengikut bilangan mata pelajaran lulus: " + s.arg);
    std::vector<std::string> labels;
    std::vector<long long> counts;
    // Counts down with a signed int, because the loop ends when n reaches -1. n is also the index
    // into passed, so all thirteen counts from 12 to 0 are read.
    for (int n = 12; n >= 0; --n) {
        labels.push_back(std::to_string(n) + "MP");
        counts.push_back(s.figures.passed[std::size_t(n)]);
    }
    d.font(8.5);
    d.text(LEFT, d.y + 8,
           std::string("Bilangan calon yang hadir mengikut bilangan mata pelajaran yang lulus (gred ") +
               (s.figures.scheme == GradeScheme::APLUS_G ? "A+ hingga E" : "1A hingga 8E") + ").");
    d.text(LEFT, d.y + 20,
           "Hadir: " + std::to_string(s.figures.hadir) + "   Tidak hadir: " + std::to_string(s.figures.absent));
    count_bars(d, LEFT, d.y + 30, RIGHT - LEFT, 300, labels, counts, 8);
    d.y += 340;
}

// The headline figures of each set: a count and its share of those
// present; what the set's scale has not, a dash.
void headline_table(Doc& d, const SetSummary& s) {
    const SetFigures& f = s.figures;
    const Headline& h = f.headline;
    const bool aplus = f.scheme == GradeScheme::APLUS_G;
    std::vector<std::vector<std::string>> rows;
    // The share is passed on as a fraction: 45 of 180 present is 4500 / 180, or 25%. With has
    // false both cells are dashes, which keeps "not on this scale" apart from a count of 0.
    auto add = [&](const std::string& what, long long count, bool has = true) {
        rows.push_back({what, has ? std::to_string(count) : "\u2013",
                        has ? ratio_text({100 * count, f.hadir}) : "\u2013"});
    };
    rows.push_back({"Calon hadir", std::to_string(f.hadir), ""});
    add(aplus ? "Semua mata pelajaran gred A (A+, A, A-)" : "Semua mata pelajaran gred A (1A, 2A)", h.semua_a);
    add("Semua mata pelajaran gred A+", h.semua_a_plus, aplus);
    add(aplus ? "Semua mata pelajaran sekurang-kurangnya C" : "Semua mata pelajaran sekurang-kurangnya 6C",
        h.min_c_semua);
    add("Lulus semua mata pelajaran", h.lulus_semua);
    add(aplus ? "Gagal (G) sekurang-kurangnya satu mata pelajaran"
              : "Gagal (9G) sekurang-kurangnya satu mata pelajaran",
        h.gagal_min_satu);
    add("Layak sijil (lulus Bahasa Melayu dan Sejarah)", h.layak_sijil, aplus);
    // By the formula in its label, a GPS of 3.6 gives 5.4 / 9 * 100 = 60. It has no count, so that
    // cell stays blank.
    rows.push_back({"GPS peratus: (9 \u2212 GPS) / 9 \u00d7 100", "", aplus ? ratio_text(gps_percent(f.gps)) : "\u2013"});
    draw_table(d, "Angka utama: " + s.arg + " (skala " + std::string(scheme_name(f.scheme)) + ")",
               {{"Perkara", 0, Align::Left}, {"Bilangan", 70}, {"% hadir", 70}}, rows);
}

// A page (or more) of the headline figures of every set.
void headline_pages(Doc& d, const std::vector<SetSummary>& sets) {
    d.page_break();
    d.heading("Angka utama setiap set");
    // heading() leaves its large bold font selected.
    d.font(8);
    d.text(LEFT, d.y + 2, "Peratus daripada calon yang hadir. Calon tanpa mata pelajaran tidak dikira "
                          "dalam mana-mana bilangan.");
    d.y += 12;
    if (!one_scheme(sets)) {
        d.text(LEFT, d.y + 2, SCALES_DIFFER);
        d.y += 12;
    }
    for (const SetSummary& s : sets) headline_table(d, s);
}

// ------------------------------------------------------------------ pages

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // Fills the local t instead of the C library's shared buffer; the date is in the machine's
    // local time zone.
    localtime_r(&now, &t);
    char out[16];
    std::strftime(out, sizeof out, "%d/%m/%Y", &t);
    return out;
}

// How the grades count, as the title page says it.
std::string scale_note(const std::vector<SetSummary>& sets) {
    const std::string rest = "; GPS dan GPMP yang lebih kecil lebih baik. Ambil: bilangan gred ";
    if (!one_scheme(sets))
        return "Gred dikira 1 (1A) hingga 9 (9G) atau 0 (A+) hingga 9 (G); GPS dan GPMP yang lebih kecil lebih baik.";
    if (sets.front().figures.scheme == GradeScheme::APLUS_G) return "Gred dikira 0 (A+) hingga 9 (G)" + rest + "A+ hingga G.";
    return "Gred dikira 1 (1A) hingga 9 (9G)" + rest + "1A hingga 9G.";
}

// Places its lines at fixed distances from y = 150 and leaves y at 330, so that the table of sets
// can follow on the same page.
void title_page(Doc& d, const std::vector<SetSummary>& sets) {
    d.y = 150;
    d.font(22, true);
    d.text(PAGE_W / 2, d.y, "RINGKASAN KEPUTUSAN SPM", Align::Centre);
    d.font(11);
    d.text(PAGE_W / 2, d.y + 26, "Gred Purata Sekolah (GPS), Gred Purata Mata Pelajaran (GPMP)",
           Align::Centre);
    d.text(PAGE_W / 2, d.y + 41, "dan GPS setiap kelas", Align::Centre);
    // Different school names in the order met, blanks left out. One is printed by name, several as
    // a number.
    std::vector<std::string> schools;
    for (const SetSummary& s : sets)
        if (!s.school.empty() && std::find(schools.begin(), schools.end(), s.school) == schools.end())
            schools.push_back(s.school);
    d.font(12, true);
    d.text(PAGE_W / 2, d.y + 80,
           d.fit(schools.size() == 1 ? schools[0]
                 : schools.empty()   ? std::string("(nama sekolah tiada)")
                                     : std::to_string(schools.size()) + " sekolah",
                 RIGHT - LEFT),
           Align::Centre);
    std::string names;
    for (const SetSummary& s : sets) names += (names.empty() ? "" : ", ") + s.arg;
    d.font(10);
    d.text(PAGE_W / 2, d.y + 100,
           d.fit((sets.size() == 1 ? "Set fail: " : std::to_string(sets.size()) + " set fail: ") + names,
                 RIGHT - LEFT),
           Align::Centre);
    d.text(PAGE_W / 2, d.y + 116, "Tarikh: " + today(), Align::Centre);
    d.font(8);
    d.text(LEFT, d.y + 150, d.fit(scale_note(sets), RIGHT - LEFT));
    // Each optional note has its own place, so a missing one leaves a gap and the others do not
    // move.
    if (sets.size() > 1)
        d.text(LEFT, d.y + 162, "Beza: perbezaan daripada set yang dinamakan sebelumnya.");
    if (!one_scheme(sets)) d.text(LEFT, d.y + 174, d.fit(SCALES_DIFFER, RIGHT - LEFT));
    d.y += 180;
}

// Needs at least one set, as it reads sets.back(). Tables and headline figures cover every set,
// while the grade distribution and the passes chart show the last one named.
void draw_all(Doc& d, const std::vector<SetSummary>& sets, bool ranking) {
    title_page(d, sets);
    sets_table(d, sets, ranking);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const SetSummary* before = i ? &sets[i - 1] : nullptr;
        subjects_table(d, sets[i], before);
        classes_table(d, sets[i], before);
    }
    const SetSummary& last = sets.back();
    // A single set is charted class by class; with several, each set is one bar.
    if (sets.size() == 1) {
        std::vector<BarGroup> groups;
        for (const ClassFigure& k : last.figures.classes) groups.push_back({or_blank(utf8(k.kelas)), {k.gps}});
        grade_bars(d, "GPS setiap kelas: " + last.arg, average_scale(sets), {last.arg}, groups);
    } else {
        std::vector<BarGroup> groups;
        for (const SetSummary& s : sets) groups.push_back({s.arg, {s.figures.gps}});
        grade_bars(d, "GPS setiap set", average_scale(sets), {"GPS"}, groups);
    }
    // GPMP: every subject met in any set, in the order first met; a bar per set.
    std::vector<std::string> codes, labels, series;
    for (const SetSummary& s : sets) {
        series.push_back(s.arg);
        for (const SubjectFigure& m : s.figures.subjects)
            if (std::find(codes.begin(), codes.end(), m.code) == codes.end()) {
                // codes and labels grow together, so one index serves both. The label comes from
                // the first set that has the subject, or is the code when that set gives no name.
                codes.push_back(m.code);
                labels.push_back(utf8(m.name.empty() ? m.code : m.name));
            }
    }
    std::vector<BarGroup> groups;
    for (std::size_t c = 0; c < codes.size(); ++c) {
        BarGroup& g = groups.emplace_back(BarGroup{labels[c], {}});
        for (const SetSummary& s : sets) {
            Ratio v;
            for (const SubjectFigure& m : s.figures.subjects)
                if (m.code == codes[c]) v = m.gpmp;
            // Pushed even when the set lacks the subject; otherwise the later bars would shift to
            // another set's fill style.
            g.values.push_back(v);
        }
    }
    grade_bars(d, "GPMP setiap mata pelajaran", average_scale(sets), series, groups);
    grade_distribution(d, last);
    passed_chart(d, last);
    headline_pages(d, sets);
    d.finish();
}

}  // namespace

// Returns true only when drawing, every write and the closing of the file have all succeeded. err
// may be null where this function sets it.
bool write_summary_pdf(const std::string& path, const std::vector<SetSummary>& given, bool ranking,
                       std::string* err) {
    std::vector<SetSummary> sets = given;
    for (SetSummary& s : sets) s.arg = name_text(s.arg);  // as typed, maybe in code page 437
    // The font is checked as the report PDFs check theirs: cairo would
    // draw with whatever fontconfig offers in its place.
    NewFile file(path);
    // Tested from left to right, so the output file is not opened when there is nothing to draw or
    // the font is not there.
    if (sets.empty() || !pdf::font_family_available(FONT, err) || !file.open(err)) return false;
    struct Sink {
        NewFile* file;
        std::string error;
        // A flag and not a text, since building a message would need memory again.
        bool no_memory = false;
    } sink{&file, {}};
    // Called by cairo, which is C: nothing may be thrown through it.
    auto write = [](void* closure, const unsigned char* data, unsigned int length) {
        // The lambda captures nothing, so that it can serve as a plain C function pointer; its
        // state comes in through closure.
        auto* s = static_cast<Sink*>(closure);
        try {
            // After the first failure nothing more is written and the first message is kept. A
            // failure without a message becomes "?", because an empty error counts as success.
            if (!s->no_memory && s->error.empty() && !s->file->write(data, length, &s->error) &&
                s->error.empty())
                s->error = "?";
        } catch (const std::bad_alloc&) {
            s->no_memory = true;
        }
        return s->error.empty() && !s->no_memory ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    };
    // Cairo gives back an object in an error state, not null, and calls on it then do nothing.
    // That is why the status is not tested until the end.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write, &sink, PAGE_W, PAGE_H);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Ringkasan Keputusan SPM");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, pdf::CREATOR);
    cairo_t* cr = cairo_create(surface);
    try {
        Doc d(cr);
        draw_all(d, sets, ranking);
    } catch (const std::bad_alloc&) {
        sink.no_memory = true;  // the surface is finished and freed all the same
    }
    // Puts out the last page, whose footer Doc::finish has drawn.
    cairo_show_page(cr);
    const cairo_status_t drawn = cairo_status(cr);
    cairo_destroy(cr);
    // Finishing can still send bytes to the callback, so the sink and the surface's status are
    // read after it, and the status before the surface is destroyed.
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (sink.no_memory) sink.error = fileio::message(ENOMEM, path, "ditulis");
    // Looked at before cairo's status, which for a failed write would say no more than that
    // writing failed.
    if (!sink.error.empty()) {
        if (err) *err = sink.error;
        return false;
    }
    if (drawn != CAIRO_STATUS_SUCCESS || status != CAIRO_STATUS_SUCCESS) {
        const cairo_status_t why = drawn != CAIRO_STATUS_SUCCESS ? drawn : status;
        if (err)
            *err = "PDF " + path + " tidak dapat dilukis: " +
                   (why == CAIRO_STATUS_NO_MEMORY ? "memori tidak mencukupi" : cairo_status_to_string(why)) +
                   ".";
        return false;
    }
    return file.finish(err);
}
