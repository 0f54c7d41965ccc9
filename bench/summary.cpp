// The two subcommands at state scale, each against a floor measured in
// the same run:
//   eksport of a 100 000-candidate set (its seven tables and the summary
//   sheet) against libxlsxwriter in constant-memory mode writing the same
//   sheets, formats and cells from arrays already in memory;
//   ringkasan --tsv of 500 sets of 200 candidates (a state's schools, one
//   directory each) against reading the files it reads (result, subject
//   and class tables, RAPORIX.CFG) with plain buffered reads.
// Times are the best of three runs (eksport) or five; peak memory is the kernel's high-water
// mark (VmHWM), reset before each measurement. The sets are made first,
// not timed, in a temporary directory.
// Usage: [BENCH_KEEP=1] bench_summary [candidates] [schools] [per school]
// (BENCH_KEEP=1 leaves the directory with the sets, for a look)
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "analysis/grade.h"
#include "analysis/processing.h"
#include "export/eksport.h"
#include "export/table_cells.h"
#include "fileset/tables.h"
#include "platform/term/keys.h"
#include "platform/store/table.h"
#include "platform/term/term_headless.h"
#include "summary/ringkasan.h"
#include "summary/sections.h"
#include "summary/set_reader.h"

#include "memory.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The kernel gives the mark in kB, so 204800 becomes 200.0 MB.
double peak_mb() { return status_kb("VmHWM") / 1024.0; }

struct Measure {
    // The start values lose to the first run: 1e100 against min, 0 against max. The two figures
    // may come from different runs.
    double seconds = 1e100, peak = 0;
};

// Best of the runs; the peak of the runs, counted from the memory the
// process holds when the step starts (freed memory given back first).
Measure measure(const std::function<bool()>& step, int runs = 5) {
    Measure m;
    for (int run = 0; run < runs; ++run) {
        // Trimming has to come before the reset. Otherwise heap pages freed by earlier work would
        // still be resident and count towards this step's peak.
        malloc_trim(0);
        reset_peak();
        const auto t0 = Clock::now();
        // A failed step ends the whole process, so its time never enters the figures.
        if (!step()) {
            std::fprintf(stderr, "a step failed\n");
            std::exit(1);
        }
        m.seconds = std::min(m.seconds, std::chrono::duration<double>(Clock::now() - t0).count());
        // No base is subtracted: memory the process already holds when the step starts is part of
        // this peak. It is read after the time is taken, so reading it costs the step nothing.
        m.peak = std::max(m.peak, peak_mb());
    }
    return m;
}

// Standard output to /dev/null while a subcommand runs.
bool quietly(const std::function<bool()>& step) {
    // Text already buffered is flushed first, or it would follow the descriptor to /dev/null and
    // be lost.
    std::fflush(stdout);
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    const bool ok = step();
    // Flushed again while descriptor 1 still points at /dev/null; otherwise what the step left in
    // the buffer would appear on the real output. Standard error isn't redirected, so error
    // messages still show.
    std::fflush(stdout);
    dup2(saved, 1);
    // Both descriptors are closed because this runs once for each measured run and would otherwise
    // use up two more every time.
    close(saved);
    close(null);
    return ok;
}

// A complete set as the transfer and a processing run leave it: `count`
// candidates in 40 classes, 6 to 12 of the subjects each, in both the
// candidate and the result table; the analysis tables filled.
bool make_set(const std::string& name, int count, int n_subjects, std::uint32_t seed) {
    std::mt19937 rng{seed};
    std::vector<std::string> codes;
    for (int s = 0; s < n_subjects; ++s) codes.push_back(std::to_string(1103 + s));
    std::uniform_int_distribution<int> race{1, 5}, sex{1, 2}, cls{1, 40}, grade{0, 9};
    std::uniform_int_distribution<int> taken{6, std::min(n_subjects, 12)};
    const auto layout = result_layout(codes), tm = candidate_layout();
    std::map<std::string, std::size_t> at, tm_at;
    for (std::size_t i = 0; i < layout.size(); ++i) at[layout[i].name] = i;
    for (std::size_t i = 0; i < tm.size(); ++i) tm_at[tm[i].name] = i;
    std::vector<RecordValues> results(std::size_t(count), RecordValues(layout.size()));
    std::vector<RecordValues> candidates(std::size_t(count), RecordValues(tm.size()));
    for (int n = 0; n < count; ++n) {
        RecordValues& v = results[std::size_t(n)];
        RecordValues& c = candidates[std::size_t(n)];
        auto set = [&](const std::string& field, const std::string& value) {
            v[at.at(field)] = value;
            if (tm_at.count(field)) c[tm_at.at(field)] = value;
        };
        const bool absent = rng() % 50 == 0;
        set("No_Pusat", "A" + std::to_string(1000 + n / 10000));
        set("No_Calon", std::to_string(n % 10000));
        set("No_Kelas", std::to_string(cls(rng)));
        set("NAMA_CAL", "CALON NOMBOR " + std::to_string(n + 1) + " BIN ABDULLAH");
        set("No_Kp", std::to_string(800101000000LL + n));
        set("T_Lahir", "010183");
        set("Keturunan", std::to_string(race(rng)));
        set("Jantina", std::to_string(sex(rng)));
        set("Agama", "1");
        set("Kehadiran", absent ? "X" : "H");
        const int subjects = taken(rng);
        std::string own;
        for (int s = 0; s < subjects; ++s) {
            const char g = absent ? 'T' : "123456789T"[grade(rng)];
            v[at.at("MP_" + codes[std::size_t(s)])] = std::string(1, g);
            c[tm_at.at("M_Pel_" + std::to_string(s + 1))] = codes[std::size_t(s)];
            c[tm_at.at("G_PEL_" + std::to_string(s + 1))] = std::string(1, g);
            own += g;
        }
        const CandidateResult r = candidate_result(own, subjects);
        for (const auto& [field, member] : RESULT_FIELDS) set(std::string(field), std::to_string(r.*member));
        set("Jum_MP", std::to_string(subjects));
    }
    const WorkingFileSet set = file_set_of(name);
    std::vector<RecordValues> subjects;
    for (const auto& code : codes) subjects.push_back({code, "Mata Pelajaran " + code, "1"});
    std::string err;
    bool ok = db_create_filled(name, layout, results, &err) &&
              db_create_filled(set.candidate_file, tm, candidates, &err) &&
              db_create_filled(set.subject_file, subject_layout(), subjects, &err) &&
              db_create(set.class_file, class_layout(), &err) && BINA_PANGK(set.passcount_file, &err) &&
              BINA_GRED(set.grade_file, &err) && BINA_AGREG(set.a1count_file, &err);
    OpenSet open;
    open.files = set;
    ok = ok && db_open(name, WORKFAIL, &open.results, &err) &&
         db_open(set.class_file, KELAS_NO, &open.classes, &err) &&
         db_open(set.subject_file, MP_WORKFAIL, &open.subjects, &err) &&
         db_open(set.passcount_file, PangkatFAIL, &open.pass_counts, &err) &&
         db_open(set.a1count_file, AgregatFAIL, &open.a1_counts, &err) &&
         db_open(set.grade_file, GredFAIL, &open.grades, &err);
    if (ok) {
        HeadlessTerminal term;
        set_terminal(&term);
        term.add_key(K_ENTER);  // answers "Data sudah diproses semula !"
        PROSESSEMU(open);
        set_terminal(nullptr);
    }
    open.close();
    if (!ok) std::fprintf(stderr, "%s\n", err.c_str());
    return ok;
}

// ---------------------------------------------------------------- eksport floor

// A sheet's cells side by side: a kind, a number and a text offset per
// cell, the texts NUL-ended in one block.
struct SheetData {
    std::string name;
    // Stays empty for the summary sheet, which write_from_memory takes to mean no header row,
    // widths or frozen pane.
    std::vector<std::string> names;
    std::vector<std::size_t> widths;
    // Must be set before the first add_row, which stores exactly this many cells for each row.
    // Cell c of row r is then at r * columns + c in the three arrays.
    std::size_t columns = 0;
    std::vector<char> kinds;
    std::vector<double> numbers;
    std::vector<std::uint32_t> text_at;
    std::string texts;
    void add_row(const std::vector<CellValue>& cells) {
        for (std::size_t c = 0; c < columns; ++c) {
            // A short row is filled up with default cells and a longer one is cut, so the arrays
            // stay in step with the column count.
            const CellValue cell = c < cells.size() ? cells[c] : CellValue{};
            kinds.push_back(char(cell.kind));
            numbers.push_back(cell.number);
            // The offset is taken before the text is appended. After "A1000" and its NUL the block
            // is 6 bytes long, so the next text starts at 6. Cells of other kinds get an offset
            // too, but it isn't read.
            text_at.push_back(std::uint32_t(texts.size()));
            if (cell.kind == CellValue::Text) texts.append(cell.text).push_back('\0');
        }
    }
};

// The cells of every sheet, in memory (not timed).
bool load_sheets(const std::string& name, std::vector<SheetData>* out) {
    SetOnDisk set;
    SetSummary summary;
    std::string err;
    SetReadLock lock;
    if (!find_set(name, &set, &err) || !lock.take(set, &err)) return false;
    for (const std::string& f : set_table_files(set)) {
        ExportTable t;
        if (!open_export_table(f, &t, &err)) return false;
        SheetData& s = out->emplace_back();
        s.name = t.name;
        s.names = t.names;
        for (const auto& slice : t.slices) s.widths.push_back(slice.width);
        s.columns = t.names.size();
        each_row(t, [&](const std::vector<CellValue>& cells) { s.add_row(cells); });
    }
    if (!read_figures(set, lock.results(), false, &summary.figures, &err)) return false;
    summary.arg = name;
    SheetData& s = out->emplace_back();
    s.name = "RINGKASAN";
    s.columns = 7;
    const auto sections = summary_sections({summary}, false);
    for (std::size_t at = 0; at < 3; ++at) {  // the workbook's summary sheet has the first three
        const Section& section = sections[at];
        auto text_row = [](const std::vector<std::string>& v) {
            std::vector<CellValue> cells;
            for (const std::string& t : v) cells.push_back({CellValue::Text, 0, t});
            return cells;
        };
        s.add_row(text_row(section.header));
        for (const auto& r : section.rows) {
            std::vector<CellValue> cells = text_row(r);
            for (CellValue& c : cells)
                if (char* end; !c.text.empty() && (c.number = std::strtod(c.text.c_str(), &end), *end == 0))
                    c.kind = CellValue::Number;
            s.add_row(cells);
        }
        s.add_row({});
    }
    return true;
}

bool write_from_memory(const std::vector<SheetData>& sheets, const std::string& path) {
    lxw_workbook_options options{};
    // In this mode libxlsxwriter keeps only the current row and writes it out when a later one
    // begins, so cells must come in row order. The arrays are already laid out that way.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* two = workbook_add_format(wb);
    format_set_num_format(two, "0.00");
    for (const SheetData& s : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, s.name.c_str());
        lxw_row_t row = 0;
        if (!s.names.empty()) {
            worksheet_freeze_panes(ws, 1, 0);
            for (std::size_t c = 0; c < s.names.size(); ++c) {
                // The width is at least the name's length and at most 40, plus 2 for room: a field
                // of 60 with a short name gives 42. std::clamp needs the lower bound not to exceed
                // the upper, so names may not be longer than 40.
                worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c),
                                     double(std::clamp(s.widths[c], s.names[c].size(), std::size_t(40))) + 2,
                                     nullptr);
                worksheet_write_string(ws, 0, lxw_col_t(c), s.names[c].c_str(), bold);
            }
            row = 1;
        }
        // Row and column follow from the position alone. With 7 columns, cell 9 is column 2 of the
        // second row. Cells that are neither number nor text are skipped but still counted, so
        // blank rows keep their place.
        for (std::size_t i = 0; i < s.kinds.size(); ++i) {
            const lxw_col_t c = lxw_col_t(i % s.columns);
            if (s.kinds[i] == CellValue::Number) worksheet_write_number(ws, row, c, s.numbers[i], nullptr);
            else if (s.kinds[i] == CellValue::Text) worksheet_write_string(ws, row, c, s.texts.data() + s.text_at[i], nullptr);
            if (c + 1 == lxw_col_t(s.columns)) ++row;
        }
    }
    // Closing is what finishes the workbook file and frees wb, so it belongs to the timed work and
    // its result decides success.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// ---------------------------------------------------------------- ringkasan floor

long long read_plainly(const std::vector<std::string>& files) {
    // One 64 KiB block (1 << 16 bytes) serves every file and every run, so the floor doesn't pay
    // for allocating it again.
    static std::vector<char> buffer(1 << 16);
    long long sum = 0;
    for (const std::string& f : files) {
        FILE* in = std::fopen(f.c_str(), "rb");
        if (!in) return -1;
        // Adding the last byte of each block makes the result depend on the data read. A file that
        // can't be opened gives -1 instead.
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) sum += buffer[n - 1];
        std::fclose(in);
    }
    return sum;
}

void report(const char* what, const Measure& step, const Measure& floor) {
    std::printf("%-44s %9.3f s  %7.1f MB\n", what, step.seconds, step.peak);
    std::printf("%-44s %9.3f s  %7.1f MB\n", "  floor", floor.seconds, floor.peak);
    // Only the times are compared: 1.5 s over a floor of 0.5 s prints 3.00.
    std::printf("%-44s %9.2f\n", "  x floor", step.seconds / floor.seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const int candidates = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int schools = argc > 2 ? std::atoi(argv[2]) : 500;
    const int per_school = argc > 3 ? std::atoi(argv[3]) : 200;
    char tmpl[] = "/tmp/raporix-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const auto old_dir = fs::current_path();
    fs::current_path(tmpl);

    // eksport
    if (!make_set("SPM26", candidates, 15, 2026)) return 1;
    std::vector<SheetData> sheets;
    if (!load_sheets("SPM26", &sheets)) return 1;
    // The workbook is written from sheets, which are still in memory, so the floor's peak includes
    // those arrays.
    const Measure floor_x = measure([&] { return write_from_memory(sheets, "floor.xlsx"); }, 3);
    // Assigning {} frees the sheets but may leave the vector its capacity, so shrink_to_fit asks
    // for that back too. This has to happen before eksport is measured, or the arrays would count
    // in its peak.
    sheets = {};
    sheets.shrink_to_fit();
    const Measure eksport = measure([] { return quietly([] { return eksport_main({"SPM26"}) == 0; }); }, 3);
    std::printf("eksport: %d candidates, workbook %.1f MB (floor's %.1f MB)\n", candidates,
                double(fs::file_size("SPM26.xlsx")) / 1e6, double(fs::file_size("floor.xlsx")) / 1e6);
    report("eksport SPM26", eksport, floor_x);

    // ringkasan --tsv
    std::vector<std::string> args{"--tsv"}, files;
    for (int s = 1; s <= schools; ++s) {
        char dir[16];
        // The number is padded to three digits, as in S001, and simply grows longer from 1000 on;
        // 16 bytes hold any int.
        std::snprintf(dir, sizeof dir, "S%03d", s);
        fs::create_directory(dir);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads it.
        std::ofstream(std::string(dir) + "/RAPORIX.CFG") << "SEKOLAH = SMK Contoh " << s << "\n";
        const std::string name = std::string(dir) + "/SPM26";
        if (!make_set(name, per_school, 15, std::uint32_t(s))) return 1;
        args.push_back(name);
        const WorkingFileSet set = file_set_of(name);
        // The floor has to read the same files as the subcommand for the ratio to mean anything; a
        // change in what ringkasan reads belongs here too.
        files.insert(files.end(), {name + ".DBF", set.subject_file, set.class_file, std::string(dir) + "/RAPORIX.CFG"});
    }
    read_plainly(files);  // the page cache as warm for both
    const Measure floor_r = measure([&] { return read_plainly(files) >= 0; });
    const Measure ringkasan = measure([&] { return quietly([&] { return ringkasan_main(args) == 0; }); });
    std::printf("ringkasan --tsv: %d sets of %d candidates\n", schools, per_school);
    report("ringkasan --tsv", ringkasan, floor_r);

    // The process leaves the temporary directory before it is removed. BENCH_KEEP counts as soon
    // as it is set, whatever its value.
    fs::current_path(old_dir);
    if (!std::getenv("BENCH_KEEP")) fs::remove_all(tmpl); else std::printf("kept %s\n", tmpl);
    return 0;
}
